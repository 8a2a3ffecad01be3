#include "coverage/Coverage.h"

#include <cmath>

namespace coverage {

int32_t BlurRadius(float blur, int32_t fileFit, float viewportWidth, float viewportHeight,
                   int32_t imageWidth, int32_t imageHeight) {
    // Image pixels per output pixel; "Einpassen" takes the smaller ratio, the horizontal one
    // on a tie, every other fit the horizontal ratio alone.
    float scale = viewportWidth / static_cast<float>(imageWidth);
    if (fileFit == render::FitContain) {
        const float scaleY = viewportHeight / static_cast<float>(imageHeight);
        if (scaleY < scale) {
            scale = scaleY;
        }
    }
    if (!(scale > 0.0f)) {  // also catches NaN from a zero or NaN side
        scale = 1.0f;
    }
    const float radius = (blur / scale) / 2.56f;
    // The parameter is stored unclamped, so the quotient can be anything. NaN and negative
    // amounts mean no blur; anything past the largest radius the declared ranges can produce
    // (+inf included) is held there, which keeps the window sum inside 32 bits.
    if (!(radius >= 0.0f)) {
        return 0;
    }
    if (radius >= static_cast<float>(kMaxBlurRadius)) {
        return kMaxBlurRadius;
    }
    return static_cast<int32_t>(std::lroundf(radius));
}

}  // namespace coverage

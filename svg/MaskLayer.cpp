/*
 * Scales a coverage buffer in place by a mask's alpha or luminance, pixel by pixel.
 */
#include "MaskLayer.h"

#include <algorithm>

namespace svg {

float MaskValue(const uint8_t* premultiplied, bool alpha) {
    if (alpha) return premultiplied[3] / 255.0f;
    // Premultiplied channels already are the straight colour times alpha.
    const float l =
        0.2125f * premultiplied[0] + 0.7154f * premultiplied[1] + 0.0721f * premultiplied[2];
    // The weights sum to 1, but float rounding may land just above that for white; the cap keeps a
    // mask from raising coverage.
    return std::min(1.0f, l / 255.0f);
}

void MultiplyByMaskLayer(const uint8_t* rgba, size_t stride, int w, int h, bool alpha,
                         float* coverage) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = rgba + size_t(y) * stride;
        float* c = coverage + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) c[x] *= MaskValue(row + size_t(x) * 4, alpha);
    }
}

}  // namespace svg

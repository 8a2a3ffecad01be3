/*
 * Settles the source without changing pixels: the scan stops at the first alpha below 250, while a
 * null or empty picture counts as brightness.
 */
#include "coverage/Coverage.h"

namespace coverage {

int32_t ResolveCoverageSource(int32_t source, const uint8_t* rgba, uint64_t pixelCount) {
    if (source != render::SourceAutomatic) {
        return source;
    }
    if (rgba != nullptr) {
        for (uint64_t i = 0; i < pixelCount; ++i) {
            if (rgba[i * 4 + 3] < 250) {
                return render::SourceTransparency;
            }
        }
    }
    return render::SourceBrightness;
}

}  // namespace coverage

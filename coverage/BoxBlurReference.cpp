// The box-blur pass in its plainest form: one line at a time, the window filled by walking every
// clamped position, one lroundf per output. Slow for large radii and column passes; it is the
// definition the fast pass is proven against, so it stays this simple.
#include "BoxBlurReference.h"

#include <algorithm>
#include <cmath>

#include "BoxBlurLimits.h"

namespace coverage::detail {

void BoxBlurPassReference(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                          int32_t width, int32_t height, int32_t radius, bool horizontal) {
    destination.resize(source.size());
    if (!DescribesMap(source.size(), width, height)) {
        return;
    }
    radius = ClampRadius(radius);
    const int64_t lineCount = horizontal ? height : width;
    const int64_t n = horizontal ? width : height;
    const int64_t lineStep = horizontal ? width : 1;
    const int64_t sampleStep = horizontal ? 1 : width;
    const float factor = 1.0f / static_cast<float>(2 * radius + 1);
    for (int64_t line = 0; line < lineCount; ++line) {
        const uint8_t* in = source.data() + line * lineStep;
        uint8_t* out = destination.data() + line * lineStep;
        int32_t sum = 0;
        for (int64_t p = -static_cast<int64_t>(radius); p <= radius; ++p) {
            sum += in[std::clamp<int64_t>(p, 0, n - 1) * sampleStep];
        }
        for (int64_t k = 0; k < n; ++k) {
            out[k * sampleStep] =
                static_cast<uint8_t>(std::lroundf(static_cast<float>(sum) * factor));
            sum += in[std::min<int64_t>(k + radius + 1, n - 1) * sampleStep] -
                   in[std::max<int64_t>(k - radius, 0) * sampleStep];
        }
    }
}

}  // namespace coverage::detail

// The box-blur pass in its plainest form, kept as the definition the fast pass is proven against.
// Not part of the plug-in API: tests and benchmarks only.
#pragma once

#include <cstdint>
#include <vector>

namespace coverage::detail {

// Same contract and guards as BoxBlurPass, except that it may throw std::bad_alloc and is slow
// (one lroundf per output, the window filled by walking every clamped position).
void BoxBlurPassReference(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                          int32_t width, int32_t height, int32_t radius, bool horizontal);

}  // namespace coverage::detail

// 32-bit float TIFF samples reduced to 8 bits: clamped to 0..1, then lroundf(v * 255); NaN is 0.
#pragma once

#include <cmath>
#include <cstdint>

namespace maskfile {

// The plain form, through the library's rounding: the reference the fast form is tested against.
inline uint8_t FloatSampleTo8Reference(float value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lroundf(value * 255.0f));
}

// The same bytes without a library call per sample (which took a third of decoding a float
// picture): below 255 the fraction scaled - trunc(scaled) is exact in single precision, so
// rounding half away from zero is a comparison.
inline uint8_t FloatSampleTo8(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    const float scaled = value * 255.0f;
    const int whole = static_cast<int>(scaled);
    return static_cast<uint8_t>(whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

}  // namespace maskfile

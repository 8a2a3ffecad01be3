// How every part of the plug-in reads option and boolean values. Values are stored exactly as the
// host sent them, so these readers also see NaN, infinities and numbers far outside any range.
#pragma once

#include <cmath>
#include <cstdint>

namespace plugin {

// An option value rounded to the nearest integer, halves away from zero. A value that no integer
// represents (NaN, infinities, beyond 32 bits) gives -1, which matches no element.
inline int32_t OptionIndex(float value) {
    if (!(std::fabs(value) < 2147483520.0f)) return -1;
    return static_cast<int32_t>(std::lroundf(value));
}

// A boolean is on above one half; 0.5 itself and NaN are off.
inline bool IsOn(float value) {
    return value > 0.5f;
}

}  // namespace plugin

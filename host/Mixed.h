// Building and reading FFMixed values the way hosts do: numbers and float bit patterns sit in the
// low 32 bits of a zeroed 8-byte value; pointers use all 64 bits.
#pragma once

#include <cstdint>
#include <cstring>

#include "ffgl/FFGLTypes.h"

namespace host {

inline FFMixed MixedFromUInt(uint32_t value) {
    FFMixed mixed;
    std::memset(&mixed, 0, sizeof mixed);
    mixed.UIntValue = value;
    return mixed;
}

inline FFMixed MixedFromFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return MixedFromUInt(bits);
}

inline FFMixed MixedFromPointer(const void* pointer) {
    FFMixed mixed;
    std::memset(&mixed, 0, sizeof mixed);
    mixed.PointerValue = const_cast<void*>(pointer);
    return mixed;
}

inline float FloatFromMixed(FFMixed mixed) {
    float value;
    std::memcpy(&value, &mixed.UIntValue, sizeof value);
    return value;
}

inline uint64_t BitsOfMixed(FFMixed mixed) {
    uint64_t bits = 0;
    std::memcpy(&bits, &mixed, sizeof mixed < sizeof bits ? sizeof mixed : sizeof bits);
    return bits;
}

// A pointer result counts as failed when it is null or the failure pattern.
inline bool IsFailedPointer(FFMixed mixed) {
    return mixed.PointerValue == nullptr || BitsOfMixed(mixed) == FF_FAIL_POINTER_PATTERN;
}

}  // namespace host

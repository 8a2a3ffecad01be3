// Which vector kernels the blur and the coverage build run: the widest this build has and this
// processor runs, or one named by a test or benchmark to compare the paths with each other. What
// a build has comes from simd/Simd.h, shared with the other libraries' vector code.
#pragma once

#include "simd/Simd.h"

namespace coverage::detail {

enum class SimdPath { kPortable, kSse2, kAvx2 };

// Whether this build has the SSE2 kernels (x86-64 always does).
#ifdef SIMD_SSE2
constexpr bool kHasSse2Path = true;
#else
constexpr bool kHasSse2Path = false;
#endif

// Whether this build has the AVX2 kernels and this processor and system can run them.
inline bool HasAvx2Path() {
    return simd::HasAvx2();
}

// The path the plug-in takes: the widest this machine runs.
inline SimdPath FastestPath() {
    if (HasAvx2Path()) {
        return SimdPath::kAvx2;
    }
    return kHasSse2Path ? SimdPath::kSse2 : SimdPath::kPortable;
}

// A path this machine can run: the one asked for, or the next narrower one.
inline SimdPath RunnablePath(SimdPath path) {
    if (path == SimdPath::kAvx2 && !HasAvx2Path()) {
        path = SimdPath::kSse2;
    }
    if (path == SimdPath::kSse2 && !kHasSse2Path) {
        path = SimdPath::kPortable;
    }
    return path;
}

}  // namespace coverage::detail

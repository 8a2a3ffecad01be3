// Which vector instructions the blur and coverage kernels use: the widest this build has and this
// processor runs, or one named by a test or benchmark to compare the paths with each other.
#pragma once

#include "svg/Sse2.h"

namespace maskfile::detail {

enum class SimdPath { kPortable, kSse2, kAvx2 };

// Whether this build has the SSE2 kernels (x86-64 always does). The guard is the one the SVG
// library uses, so both libraries take their SSE2 paths on the same targets.
#ifdef SVG_SSE2
constexpr bool kHasSse2Path = true;
#else
constexpr bool kHasSse2Path = false;
#endif

// The AVX2 kernels are built where the compiler can target AVX2 in single functions (GCC and
// Clang on x86-64), so the rest of the build stays SSE2; they run only where HasAvx2Path(). A
// function carrying AVX2_TARGET may use AVX2 and must not run before that check.
#if defined(SVG_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MASKFILE_AVX2 1
#define AVX2_TARGET __attribute__((target("avx2")))
#endif

// Whether this build has the AVX2 kernels and this processor and system can run them. Checked
// once; no allocation, cannot fail.
bool HasAvx2Path();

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

}  // namespace maskfile::detail

// Which vector instructions a build has, decided once for every library with vector code: the
// SVG rasteriser (svg/Sse2.h), the PNG unfilter and the coverage map and blur. It sits in a folder
// of its own, an interface library with nothing to compile, so that each of those libraries can
// take it without depending on another: none of them owns the decision, and a target that changes
// it changes it for all of them at once.
#pragma once

// SSE2 is part of every x86-64 processor; other targets take the portable paths.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SIMD_SSE2 1
#endif

// AVX2 kernels are built where the compiler can target AVX2 in single functions (GCC and Clang on
// x86-64), so that the rest of the build stays SSE2. A function carrying SIMD_AVX2_TARGET may use
// AVX2 and must not run before simd::HasAvx2() has said yes.
#if defined(SIMD_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SIMD_AVX2 1
#define SIMD_AVX2_TARGET __attribute__((target("avx2")))
#endif

namespace simd {

// Whether this build has AVX2 kernels and this processor and system can run them (false also
// where the system does not save the 256-bit registers: the check reads XCR0). The processor is
// asked once per program; no allocation, cannot fail, safe on any thread.
inline bool HasAvx2() {
#ifdef SIMD_AVX2
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace simd

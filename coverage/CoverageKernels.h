// The kernels behind BuildCoverage and BuildCoverageFor, exposed so that tests and benchmarks can
// run each path (portable, SSE2 and AVX2) against the formula. Not part of the plug-in API.
#pragma once

#include <cstdint>

#include "SimdPath.h"

namespace coverage::detail {

// The brightness coverage of `pixelCount` RGBA pixels on the calling thread, with the given path
// (one this machine cannot run gives way to the next narrower one). Every path gives the bytes of
// the per-pixel formula. No allocation, cannot fail.
void BuildFromBrightness(SimdPath path, const uint8_t* rgba, uint64_t pixelCount,
                         uint8_t* coverage);

// BuildCoverage with the given path for the brightness.
void BuildCoverageUsing(SimdPath path, int32_t mode, const uint8_t* rgba, uint64_t pixelCount,
                        uint8_t* coverage);

#ifdef SIMD_AVX2
// The brightness of the first pixelCount / 32 * 32 pixels, 32 at a time; returns how many it did.
uint64_t BrightnessAvx2(const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage);
#endif

}  // namespace coverage::detail

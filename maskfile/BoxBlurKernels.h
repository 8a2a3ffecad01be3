// The line kernels behind BoxBlurPass, exposed so that tests and benchmarks can run each path
// (portable and SSE2) and each worker count against the reference. Not part of the plug-in API.
#pragma once

#include <cstdint>
#include <vector>

#include "svg/Sse2.h"

namespace maskfile::detail {

enum class BlurPath { kPortable, kSse2 };

// Whether this build has the SSE2 kernels (x86-64 always does). The guard is the one the SVG
// library uses, so both libraries take their SSE2 paths on the same targets.
#ifdef SVG_SSE2
constexpr bool kHasSse2Path = true;
#else
constexpr bool kHasSse2Path = false;
#endif

// Rows [firstRow, lastRow) of a width-wide map, blurred along each row. `table`, when not null,
// maps every window sum 0..255*(2r+1) to its rounded mean.
void BlurRowsPortable(const uint8_t* source, uint8_t* destination, int32_t width,
                      int32_t firstRow, int32_t lastRow, int32_t radius, float factor,
                      const uint8_t* table);

// Columns [firstColumn, lastColumn) of a width x height map, blurred along each column. Columns
// are processed in blocks with their running sums side by side, so every step reads two
// contiguous row segments and writes one.
void BlurColumnsPortable(const uint8_t* source, uint8_t* destination, int32_t width,
                         int32_t height, int32_t firstColumn, int32_t lastColumn, int32_t radius,
                         float factor);

#ifdef SVG_SSE2
// Row blur sixteen rows at a time: the band is transposed into `band` (width * 16 bytes), so
// that the sixteen rows run side by side in the lanes of one vector, and transposed back.
void BlurRowsSse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t firstRow,
                  int32_t lastRow, int32_t radius, float factor, uint8_t* band);

// Column blur with sixteen columns a vector, blocks of columns as in the portable form.
void BlurColumnsSse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                     int32_t firstColumn, int32_t lastColumn, int32_t radius, float factor);
#endif

// A whole pass with the given path and at most `workers` threads. Same contract as BoxBlurPass
// except that std::bad_alloc from resizing `destination` propagates; work memory that cannot be
// had only makes it fall back to the portable path or to fewer threads. Asking for the SSE2 path
// in a build without it runs the portable one.
void BoxBlurPassUsing(BlurPath path, int workers, const std::vector<uint8_t>& source,
                      std::vector<uint8_t>& destination, int32_t width, int32_t height,
                      int32_t radius, bool horizontal);

}  // namespace maskfile::detail

namespace maskfile::detail {

#ifdef SVG_SSE2
// The SSE2 rounding of the kernels applied to `count` window sums (sixteen at a time, the rest
// one by one), so tests can compare it with lroundf sum by sum.
void RoundWindowSumsSse2(const int32_t* sums, int32_t count, float factor, uint8_t* out);
#endif

}  // namespace maskfile::detail

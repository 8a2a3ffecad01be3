// The line kernels behind BoxBlurPass and BlurCoverage, exposed so that tests and benchmarks can
// run each path (portable, SSE2 and AVX2), each worker count and the fused pass pair against the
// reference. Not part of the plug-in API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BoxBlurLimits.h"
#include "SimdPath.h"

namespace coverage::detail {

// How the window sums of one (clamped) radius are rounded: the factor of RoundWindowSum, the
// checked 16-bit division of small windows and the checked carried form of wider ones (at most
// one of the two is usable). Each search walks every window sum, so they are done once per pass
// (or pass pair), never per line or worker.
struct WindowRounding {
    float factor = 1.0f;
    ShortDivision division;
    CarriedDivision carried;
};
WindowRounding RoundingFor(int32_t radius);

// Rows [firstRow, lastRow) of a width-wide map, blurred along each row. `table`, when not null,
// maps every window sum 0..255*(2r+1) to its rounded mean.
void BlurRowsPortable(const uint8_t* source, uint8_t* destination, int32_t width, int32_t firstRow,
                      int32_t lastRow, int32_t radius, float factor, const uint8_t* table);

// Columns [firstColumn, lastColumn) of a width x height map, blurred along each column. Columns
// are processed in blocks with their running sums side by side, so every step reads two
// contiguous row segments and writes one.
void BlurColumnsPortable(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                         int32_t firstColumn, int32_t lastColumn, int32_t radius, float factor);

// The running sums of `count` columns side by side. The vector column steps work in 16-bit
// lanes: `narrow` holds the sums while the rounding's short division is usable, or the carried
// quotients, whose remainders are in `remainder`, while the carried division is. `wide` holds
// them otherwise, and always while a first window is being summed.
struct ColumnSums {
    int32_t* wide;
    uint16_t* narrow;
    int16_t* remainder;
    int32_t count;
};

// sums.wide += multiplier * row, column by column.
void AddRowToSums(const uint8_t* row, int32_t multiplier, ColumnSums& sums);

// One output row of a column blur: writes every column's rounded window sum to `out`, then
// slides each window by head[i] - tail[i]. Portable form: wide sums, RoundWindowSum.
void ColumnStepPortable(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                        float factor);

// Sums of the window of output position k0 along lines of n samples: sample p of every column
// is the row rowAt(p); positions outside 0..n-1 take the nearest end, counted in closed form.
template <typename RowAt, typename AddRow>
void FirstColumnWindow(RowAt rowAt, AddRow addRow, int32_t k0, int32_t n, int32_t radius,
                       ColumnSums& sums) {
    const int32_t last = n - 1;
    const int32_t below = radius > k0 ? radius - k0 : 0;
    const int32_t above = k0 + radius > last ? k0 + radius - last : 0;
    for (int32_t i = 0; i < sums.count; ++i) {
        sums.wide[i] = 0;
    }
    if (below > 0) {
        AddRowToSums(rowAt(0), below, sums);
    }
    const int32_t lo = k0 > radius ? k0 - radius : 0;
    const int32_t hi = above > 0 ? last : k0 + radius;
    for (int32_t p = lo; p <= hi; ++p) {
        addRow(rowAt(p), sums);
    }
    if (above > 0) {
        AddRowToSums(rowAt(last), above, sums);
    }
}

// Columns [firstColumn, lastColumn) of a width x height map blurred with the SSE2 or AVX2 column
// steps (path), in blocks of 1024 columns as in the portable form.
void BlurColumnsVector(SimdPath path, const uint8_t* source, uint8_t* destination, int32_t width,
                       int32_t height, int32_t firstColumn, int32_t lastColumn, int32_t radius,
                       const WindowRounding& rounding);

#ifdef SIMD_SSE2
// Row blur sixteen rows at a time: the band is transposed into `band` (width * 16 bytes), so
// that the sixteen rows run side by side in the lanes of one vector, and transposed back.
void BlurRowsSse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t firstRow,
                  int32_t lastRow, int32_t radius, const WindowRounding& rounding, uint8_t* band);

// sums.wide += row, sixteen columns a vector.
void AddRowToSumsSse2(const uint8_t* row, ColumnSums& sums);

// ColumnStepPortable with sixteen columns a vector, in 16-bit lanes on the narrow sums when the
// short or the carried division is usable (NarrowSums first), else on the wide ones.
void ColumnStepSse2(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                    const WindowRounding& rounding);

// Turns the wide sums into the 16-bit form the vector column steps carry for this rounding:
// the sums themselves for the short division (each is below 2^16 where it holds), quotient and
// remainder for the carried one; nothing for the fraction test.
void NarrowSums(ColumnSums& sums, const WindowRounding& rounding);

// The SSE2 rounding of the kernels' 32-bit sums (the fraction test) applied to `count` window
// sums, sixteen at a time and the rest one by one, so tests can compare it with lroundf sum by
// sum.
void RoundWindowSumsSse2(const int32_t* sums, int32_t count, float factor, uint8_t* out);
#endif

// Bytes of work memory a worker's row kernel of this path needs for lines of this width: the
// SSE2 kernel's band (16 rows), the AVX2 kernel's ring of samples, none for the portable one.
size_t RowBandBytes(SimdPath path, int32_t width, int32_t radius);

// Samples in the AVX2 row kernel's ring (32 bytes each): a power of two that holds a window of
// the (clamped) radius and the 64 samples transposed ahead of it, or the whole line; at most
// 2^23 (the clamped radius bounds the window).
int32_t Avx2RowRingSamples(int32_t width, int32_t radius);

#ifdef SIMD_AVX2
// Row blur 32 rows at a time, rows j and j + 16 in the two halves of each register (a last band
// of fewer rows takes the same route without writing the missing ones). Each band is transposed
// into `ring` (RowBandBytes) 64 samples at a time just ahead of the windows.
void BlurRowsAvx2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t firstRow,
                  int32_t lastRow, int32_t radius, const WindowRounding& rounding, uint8_t* ring);

// AddRowToSumsSse2 and ColumnStepSse2 with 32 columns a step (eight for the first windows'
// sums). The sums keep column order, as for the other paths.
void AddRowToSumsAvx2(const uint8_t* row, ColumnSums& sums);
void ColumnStepAvx2(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                    const WindowRounding& rounding);

// RoundWindowSumsSse2 with the AVX2 rounding, 32 sums at a time.
void RoundWindowSumsAvx2(const int32_t* sums, int32_t count, float factor, uint8_t* out);
#endif

// A whole pass with the given path and at most `workers` threads. Same contract as BoxBlurPass
// except that std::bad_alloc from resizing `destination` propagates; work memory that cannot be
// had only makes it fall back to the portable path or to fewer threads. A path this machine cannot
// run gives way to the next narrower one (RunnablePath).
void BoxBlurPassUsing(SimdPath path, int workers, const std::vector<uint8_t>& source,
                      std::vector<uint8_t>& destination, int32_t width, int32_t height,
                      int32_t radius, bool horizontal);

// A row pass followed by a column pass, fused: each worker blurs the rows its output rows need
// into a ring of row-blurred rows (2r+33 rows, or fewer for a short map) and runs the column
// sums down that ring, so the map is read once and written once instead of twice each. Results
// are byte-identical to BoxBlurPassUsing along rows, then along columns. `destination` is
// resized to the size of `source` and must be a different vector; same input guards as the
// passes. Returns false, with `destination` resized but unwritten, when the rings cannot be
// allocated (at most workers * ((2r+136) * width + 2 KiB) bytes); std::bad_alloc from resizing
// `destination` propagates.
bool BoxBlurPairUsing(SimdPath path, int workers, const std::vector<uint8_t>& source,
                      std::vector<uint8_t>& destination, int32_t width, int32_t height,
                      int32_t radius);

// Ring rows per worker of a fused pair over output rows [firstRow, lastRow) of a map of this
// height: a multiple of 32 covering both the window with a band ahead and, when that is
// shorter, every row the worker reads.
int32_t PairRingRows(int32_t height, int32_t firstRow, int32_t lastRow, int32_t radius);

}  // namespace coverage::detail

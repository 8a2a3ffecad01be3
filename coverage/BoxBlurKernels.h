// The line kernels behind BoxBlurPass and BlurCoverage, and the pass and the fused pair with a
// chosen path and worker count, exposed so that tests and benchmarks can run each path (portable,
// SSE2 and AVX2), each worker count and the fused pass pair against the reference. Not part of the
// plug-in API.
//
// A pass decides everything once, at its entry: the radius is clamped, its rounding form chosen
// (RoundingFor) and the kernels of its path and form taken from one table (KernelsFor); below
// that, nothing looks at the radius's range, the path or the form again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BoxBlurLimits.h"
#include "SimdPath.h"

namespace coverage::detail {

// How the window sums of a pass are rounded, by what the radius allows (BoxBlurLimits.h). Every
// form gives lroundf's result; they differ in how many lanes a register carries.
enum class RoundingForm {
    kFractionTest,   // 32-bit sums, RoundWindowSum lane by lane
    kShortDivision,  // 16-bit sums, the checked multiply-high of ShortDivision
    kCarriedOnce,    // carried quotient and remainder (CarriedDivision), one correction a slide
    kCarriedTwice,   // the same for divisors below 256, two corrections a slide
};

// The rounding of one (clamped) radius: its form, the factor of RoundWindowSum and the checked
// division the form uses (at most one of the two is usable). Each search walks every window sum,
// so RoundingFor runs once per pass or pass pair, never per line or worker.
struct WindowRounding {
    RoundingForm form = RoundingForm::kFractionTest;
    float factor = 1.0f;
    ShortDivision division;
    CarriedDivision carried;
};
WindowRounding RoundingFor(int32_t radius);

// What a pass or a fused pair fixes at its entry, for every line it blurs.
struct BlurPlan {
    int32_t radius = 0;  // clamped (ClampRadius)
    WindowRounding rounding;
    // For the portable row kernel: every window sum's rounded mean (RoundingTable), or null.
    const uint8_t* table = nullptr;
};

// The running sums of `count` columns side by side. The vector column steps work in 16-bit
// lanes: `narrow` holds the sums for the short division, or the carried quotients, whose
// remainders are in `remainder`, for the carried forms. `wide` holds them for the fraction test,
// and always while a first window is being summed.
struct ColumnSums {
    int32_t* wide;
    uint16_t* narrow;
    int16_t* remainder;
    int32_t count;
};

// The kernels of one path and rounding form.
struct BlurKernels {
    // `rows` rows of a width-wide map blurred along each row, from `source` into `destination`;
    // `work` is the kernel's work memory, rowWorkBytes(width, radius) bytes.
    void (*blurRows)(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows,
                     const BlurPlan& plan, uint8_t* work);
    // sums.wide += row, column by column.
    void (*addRow)(const uint8_t* row, ColumnSums& sums);
    // Turns the first windows' wide sums into what columnStep carries for the form.
    void (*startColumns)(ColumnSums& sums, const WindowRounding& rounding);
    // One output row of a column blur: writes every column's rounded window sum to `out`, then
    // slides each window by head[i] - tail[i].
    void (*columnStep)(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                       const WindowRounding& rounding);
    // Bytes of work memory one worker's row kernel needs for lines of this width and radius.
    size_t (*rowWorkBytes)(int32_t width, int32_t radius);
    // Whether blurRows rounds through BlurPlan::table (the portable kernel), which the pass then
    // fills where it is small.
    bool roundsByTable;
};

// The kernels of a path this machine runs for a rounding form, from a table filled once on first
// use (thread-safe; no allocation). The portable kernels round every form by the fraction test.
const BlurKernels& KernelsFor(SimdPath path, RoundingForm form);

// Each kernel file's part of the table: the one place in it where the rounding form becomes its
// kernels' template argument.
BlurKernels PortableKernels();
#ifdef SIMD_SSE2
BlurKernels Sse2Kernels(RoundingForm form);
#endif
#ifdef SIMD_AVX2
BlurKernels Avx2Kernels(RoundingForm form);
#endif

// The portable row kernel, which the SSE2 one leaves its last rows (fewer than sixteen) to.
void BlurRowsPortable(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows,
                      const BlurPlan& plan, uint8_t* work);

// The plan as the kernels' blurRows runs it: with the table of every window sum's rounded mean
// (RoundingTable, kept in `table`, which must outlive the plan) for the kernels that round by it.
BlurPlan PlanForRows(const BlurPlan& plan, const BlurKernels& kernels, std::vector<uint8_t>& table);

// sums.wide += multiplier * row, column by column.
void AddRowToSums(const uint8_t* row, int32_t multiplier, ColumnSums& sums);

// startColumns of the three kinds of form, shared by the vector kernels.
void KeepWideSums(ColumnSums& sums, const WindowRounding& rounding);
void NarrowToShortSums(ColumnSums& sums, const WindowRounding& rounding);
void CarryColumnSums(ColumnSums& sums, const WindowRounding& rounding);

// Sums of the window of output position k0 along lines of n samples: sample p of every column
// is the row rowAt(p); positions outside 0..n-1 take the nearest end, counted in closed form.
template <typename RowAt>
void FirstColumnWindow(RowAt rowAt, const BlurKernels& kernels, int32_t k0, int32_t n,
                       int32_t radius, ColumnSums& sums) {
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
        kernels.addRow(rowAt(p), sums);
    }
    if (above > 0) {
        AddRowToSums(rowAt(last), above, sums);
    }
}

#ifdef SIMD_SSE2
// The SSE2 column step of one form, sixteen columns a vector and the rest one by one; the AVX2
// step leaves its last columns (fewer than 32) to it.
template <RoundingForm kForm>
void ColumnStepSse2(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                    const WindowRounding& rounding);

// The SSE2 fraction test on `count` window sums, sixteen at a time and the rest one by one, so
// tests can compare it with lroundf sum by sum.
void RoundWindowSumsSse2(const int32_t* sums, int32_t count, float factor, uint8_t* out);
#endif

#ifdef SIMD_AVX2
// Samples in the AVX2 row kernel's ring (32 bytes each) for a clamped radius: a power of two that
// holds a window and the 64 samples transposed ahead of it, or the whole line; at most 2^23.
int32_t Avx2RowRingSamples(int32_t width, int32_t radius);

// RoundWindowSumsSse2 with the AVX2 fraction test, 32 sums at a time.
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
// into a ring of row-blurred rows (2r+33 rows rounded up to 32, or fewer for a short map) and runs
// the column sums down that ring, so the map is read once and written once instead of twice each.
// Results are byte-identical to BoxBlurPassUsing along rows, then along columns. `destination` is
// resized to the size of `source` and must be a different vector; same input guards as the
// passes. Returns false, with `destination` resized but unwritten, when the rings cannot be
// allocated (at most workers * ((2r+136) * width + 4 KiB) bytes); std::bad_alloc from resizing
// `destination` propagates.
bool BoxBlurPairUsing(SimdPath path, int workers, const std::vector<uint8_t>& source,
                      std::vector<uint8_t>& destination, int32_t width, int32_t height,
                      int32_t radius);

// The same two, for a map that DescribesMap and a plan made at the caller's entry (BlurCoverage
// makes one for its six passes). `destination` must already have the size of `source`; nothing
// here allocates beyond the work memory named above.
void RunPass(SimdPath path, int workers, const BlurPlan& plan, const uint8_t* source,
             uint8_t* destination, int32_t width, int32_t height, bool horizontal);
bool RunPair(SimdPath path, int workers, const BlurPlan& plan, const uint8_t* source,
             uint8_t* destination, int32_t width, int32_t height);

// Ring rows per worker of a fused pair over output rows [firstRow, lastRow) of a map of this
// height, for a clamped radius: a multiple of 32 covering both the window with a band ahead and,
// when that is shorter, every row the worker reads.
int32_t PairRingRows(int32_t height, int32_t firstRow, int32_t lastRow, int32_t radius);

}  // namespace coverage::detail

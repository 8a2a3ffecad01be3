// The fast box blur: picks the kernels, splits the lines over the cores, fuses the pass pairs of
// BlurCoverage and keeps every allocation failure inside (see BoxBlurPass and BlurCoverage in
// Coverage.h).
#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "BoxBlurKernels.h"
#include "BoxBlurLimits.h"
#include "maskfile/MaskFile.h"
#include "maskfile/Workers.h"
#include "coverage/Coverage.h"

namespace coverage {
namespace detail {

WindowRounding RoundingFor(int32_t radius) {
    WindowRounding rounding;
    rounding.factor = 1.0f / static_cast<float>(2 * radius + 1);
    rounding.division = FindShortDivision(radius);
    if (!rounding.division.usable) {
        rounding.carried = FindCarriedDivision(radius, rounding.factor);
    }
    return rounding;
}

void BlurColumnsVector(SimdPath path, const uint8_t* source, uint8_t* destination, int32_t width,
                       int32_t height, int32_t firstColumn, int32_t lastColumn, int32_t radius,
                       const WindowRounding& rounding) {
#ifdef SIMD_SSE2
    using AddRow = void (*)(const uint8_t*, ColumnSums&);
    using Step =
        void (*)(const uint8_t*, const uint8_t*, uint8_t*, ColumnSums&, const WindowRounding&);
    AddRow addRow = AddRowToSumsSse2;
    Step step = ColumnStepSse2;
#ifdef SIMD_AVX2
    if (RunnablePath(path) == SimdPath::kAvx2) {
        addRow = AddRowToSumsAvx2;
        step = ColumnStepAvx2;
    }
#endif
    // Blocks of 1024 columns: 4 KiB of sums beside three 1 KiB row segments per step.
    constexpr int32_t kBlock = 1024;
    alignas(32) int32_t wide[kBlock];
    alignas(32) uint16_t narrow[kBlock];
    alignas(32) int16_t remainder[kBlock];
    const ptrdiff_t stride = width;
    const int32_t last = height - 1;
    for (int32_t x0 = firstColumn; x0 < lastColumn; x0 += kBlock) {
        ColumnSums sums{wide, narrow, remainder, std::min(kBlock, lastColumn - x0)};
        const uint8_t* base = source + x0;
        const auto rowAt = [base, stride](int32_t p) { return base + p * stride; };
        // First windows row by row, so the set-up streams rows like the main loop does.
        FirstColumnWindow(rowAt, addRow, 0, height, radius, sums);
        NarrowSums(sums, rounding);
        for (int32_t k = 0; k < height; ++k) {
            step(rowAt(k < last - radius ? k + radius + 1 : last),
                 rowAt(k > radius ? k - radius : 0), destination + x0 + k * stride, sums, rounding);
        }
    }
#else
    (void)path;
    BlurColumnsPortable(source, destination, width, height, firstColumn, lastColumn, radius,
                        rounding.factor);
#endif
}

void BoxBlurPassUsing(SimdPath path, int workers, const std::vector<uint8_t>& source,
                      std::vector<uint8_t>& destination, int32_t width, int32_t height,
                      int32_t radius, bool horizontal) {
    destination.resize(source.size());
    if (!DescribesMap(source.size(), width, height)) {
        return;
    }
    radius = ClampRadius(radius);
    path = RunnablePath(path);
    const int32_t lines = horizontal ? height : width;
    const int32_t grain = horizontal ? 32 : 64;  // whole bands; whole cache lines of a row
    workers = maskfile::detail::UsableWorkers(
        workers, static_cast<uint64_t>(width) * static_cast<uint64_t>(height), lines, grain);
    const WindowRounding rounding = RoundingFor(radius);

    // Work memory first, before any output is written. Whatever cannot be had only costs speed.
    std::vector<uint8_t> table;
    std::vector<uint8_t> bands;
    const size_t bandBytes = RowBandBytes(path, width, radius);
    if (horizontal && path == SimdPath::kPortable) {
        table = RoundingTable(radius, rounding.factor);
    }
    if (horizontal && path != SimdPath::kPortable) {
        try {
            bands.resize(static_cast<size_t>(workers) * bandBytes);
        } catch (const std::bad_alloc&) {
            path = SimdPath::kPortable;
        }
    }

    const uint8_t* in = source.data();
    uint8_t* out = destination.data();
    const uint8_t* tableData = table.empty() ? nullptr : table.data();
    maskfile::detail::RunOnWorkers(
        workers, lines, grain, [&](int worker, int32_t first, int32_t last) noexcept {
            if (!horizontal) {
                if (path == SimdPath::kPortable) {
                    BlurColumnsPortable(in, out, width, height, first, last, radius,
                                        rounding.factor);
                } else {
                    BlurColumnsVector(path, in, out, width, height, first, last, radius, rounding);
                }
                return;
            }
            uint8_t* band = bands.empty() ? nullptr : bands.data() + worker * bandBytes;
            switch (path) {
#ifdef SIMD_AVX2
                case SimdPath::kAvx2:
                    BlurRowsAvx2(in, out, width, first, last, radius, rounding, band);
                    return;
#endif
#ifdef SIMD_SSE2
                case SimdPath::kSse2:
                    BlurRowsSse2(in, out, width, first, last, radius, rounding, band);
                    return;
#endif
                default:
                    BlurRowsPortable(in, out, width, first, last, radius, rounding.factor,
                                     tableData);
            }
        });
}

}  // namespace detail

void BoxBlurPass(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                 int32_t width, int32_t height, int32_t radius, bool horizontal) {
    try {
        detail::BoxBlurPassUsing(detail::FastestPath(), maskfile::detail::WorkerCount(), source,
                                 destination, width, height, radius, horizontal);
    } catch (const std::bad_alloc&) {
        destination.clear();
    }
}

namespace {

// A fused pair pays for its rings with memory; past a quarter of the map per ring (radii beyond
// about an eighth of the height) the separate passes are as good and cost nothing extra.
bool PairIsWorthItsRings(int32_t height, int32_t radius) {
    return static_cast<int64_t>(detail::PairRingRows(height, 0, height, radius)) * 4 <= height;
}

}  // namespace

void BlurCoverage(std::vector<uint8_t>& coverage, std::vector<uint8_t>& scratch, int32_t width,
                  int32_t height, int32_t radius) {
    if (coverage.empty() || !detail::DescribesMap(coverage.size(), width, height)) {
        return;
    }
    try {
        maskfile::ResizeForOverwrite(scratch, coverage.size());
    } catch (const std::bad_alloc&) {
        scratch.clear();
        coverage.clear();
        return;
    }
    // With the scratch map in place no pass needs to grow a vector, so none can fail; the size
    // checks only make sure a half-blurred map can never be taken for a finished one.
    const detail::SimdPath path = detail::FastestPath();
    radius = detail::ClampRadius(radius);
    // A map with bytes past width x height keeps them where they are: separate passes only.
    bool fused = coverage.size() == static_cast<uint64_t>(width) * static_cast<uint64_t>(height) &&
                 PairIsWorthItsRings(height, radius);
    std::vector<uint8_t>* from = &coverage;
    std::vector<uint8_t>* to = &scratch;
    for (int pair = 0; pair < 3; ++pair) {
        if (fused) {
            try {
                fused = detail::BoxBlurPairUsing(path, maskfile::detail::WorkerCount(), *from, *to,
                                                 width, height, radius);
            } catch (const std::bad_alloc&) {
                fused = false;  // `to` has the map's size already, so this is not expected
            }
            if (fused) {
                std::swap(from, to);  // a fused pair leaves its result in the other map
                continue;
            }
        }
        // Without rings: the two passes separately, there through the other map and back.
        BoxBlurPass(*from, *to, width, height, radius, true);
        if (to->size() != from->size()) {
            coverage.clear();
            return;
        }
        BoxBlurPass(*to, *from, width, height, radius, false);
        if (from->size() != to->size()) {
            coverage.clear();
            return;
        }
    }
    if (from != &coverage) {
        coverage.swap(scratch);
    }
}

}  // namespace coverage

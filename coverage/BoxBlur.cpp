// The fast box blur: decides each pass once (radius, rounding, kernels), splits the lines over
// the cores, fuses the pass pairs of BlurCoverage and keeps every allocation failure inside (see
// BoxBlurPass and BlurCoverage in Coverage.h).
#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "BoxBlurKernels.h"
#include "BoxBlurLimits.h"
#include "coverage/Coverage.h"
#include "maskfile/MaskFile.h"
#include "maskfile/Workers.h"

namespace coverage {
namespace detail {
namespace {

constexpr int kPaths = 3;
constexpr int kForms = 4;

// Every path's kernels for every form, filled once. A path this build lacks holds the next
// narrower one's kernels, as RunnablePath would give way to them.
struct KernelTable {
    BlurKernels kernels[kPaths][kForms];
    KernelTable() {
        constexpr int kPortable = static_cast<int>(SimdPath::kPortable);
        constexpr int kSse2 = static_cast<int>(SimdPath::kSse2);
        constexpr int kAvx2 = static_cast<int>(SimdPath::kAvx2);
        for (int form = 0; form < kForms; ++form) {
            [[maybe_unused]] const auto rounding = static_cast<RoundingForm>(form);
            kernels[kPortable][form] = PortableKernels();
            kernels[kSse2][form] = kernels[kPortable][form];
#ifdef SIMD_SSE2
            kernels[kSse2][form] = Sse2Kernels(rounding);
#endif
            kernels[kAvx2][form] = kernels[kSse2][form];
#ifdef SIMD_AVX2
            kernels[kAvx2][form] = Avx2Kernels(rounding);
#endif
        }
    }
};

// Columns [firstColumn, lastColumn) of a width x height map blurred along each column, in blocks
// of 1024 columns: 4 KiB of wide sums beside three 1 KiB row segments per step, so that the
// block's state stays in the first-level cache while whole row segments stream past.
void BlurColumns(const BlurKernels& kernels, const BlurPlan& plan, const uint8_t* source,
                 uint8_t* destination, int32_t width, int32_t height, int32_t firstColumn,
                 int32_t lastColumn) {
    constexpr int32_t kBlock = 1024;
    alignas(32) int32_t wide[kBlock];
    alignas(32) uint16_t narrow[kBlock];
    alignas(32) int16_t remainder[kBlock];
    const ptrdiff_t stride = width;
    const int32_t radius = plan.radius;
    const int32_t last = height - 1;
    for (int32_t x0 = firstColumn; x0 < lastColumn; x0 += kBlock) {
        ColumnSums sums{wide, narrow, remainder, std::min(kBlock, lastColumn - x0)};
        const uint8_t* base = source + x0;
        const auto rowAt = [base, stride](int32_t p) { return base + p * stride; };
        // First windows row by row, so the set-up streams rows like the main loop does.
        FirstColumnWindow(rowAt, kernels, 0, height, radius, sums);
        kernels.startColumns(sums, plan.rounding);
        for (int32_t k = 0; k < height; ++k) {
            kernels.columnStep(rowAt(k < last - radius ? k + radius + 1 : last),
                               rowAt(k > radius ? k - radius : 0), destination + x0 + k * stride,
                               sums, plan.rounding);
        }
    }
}

// The plan of a pass or pair at its entry: the radius clamped, its rounding chosen.
BlurPlan PlanFor(int32_t radius) {
    BlurPlan plan;
    plan.radius = ClampRadius(radius);
    plan.rounding = RoundingFor(plan.radius);
    return plan;
}

}  // namespace

WindowRounding RoundingFor(int32_t radius) {
    WindowRounding rounding;
    rounding.factor = 1.0f / static_cast<float>(2 * radius + 1);
    rounding.division = FindShortDivision(radius);
    if (rounding.division.usable) {
        rounding.form = RoundingForm::kShortDivision;
        return rounding;
    }
    rounding.carried = FindCarriedDivision(radius, rounding.factor);
    if (rounding.carried.usable) {
        rounding.form = rounding.carried.correctsTwice ? RoundingForm::kCarriedTwice
                                                       : RoundingForm::kCarriedOnce;
    }
    return rounding;
}

const BlurKernels& KernelsFor(SimdPath path, RoundingForm form) {
    static const KernelTable table;
    return table.kernels[static_cast<int>(RunnablePath(path))][static_cast<int>(form)];
}

BlurPlan PlanForRows(const BlurPlan& plan, const BlurKernels& kernels,
                     std::vector<uint8_t>& table) {
    BlurPlan rows = plan;
    if (kernels.roundsByTable) {
        table = RoundingTable(plan.radius, plan.rounding.factor);
        rows.table = table.empty() ? nullptr : table.data();
    }
    return rows;
}

void RunPass(SimdPath path, int workers, const BlurPlan& plan, const uint8_t* source,
             uint8_t* destination, int32_t width, int32_t height, bool horizontal) {
    const int32_t lines = horizontal ? height : width;
    const int32_t grain = horizontal ? 32 : 64;  // whole bands; whole cache lines of a row
    workers = maskfile::detail::UsableWorkers(
        workers, static_cast<uint64_t>(width) * static_cast<uint64_t>(height), lines, grain);
    const BlurKernels* kernels = &KernelsFor(path, plan.rounding.form);
    if (!horizontal) {
        maskfile::detail::RunOnWorkers(
            workers, lines, grain, [&](int, int32_t first, int32_t last) noexcept {
                BlurColumns(*kernels, plan, source, destination, width, height, first, last);
            });
        return;
    }
    // Work memory first, before any output is written. Whatever cannot be had only costs speed:
    // without the row kernels' memory the portable kernels, which need none, take the rows.
    std::vector<uint8_t> work;
    const size_t workBytes = kernels->rowWorkBytes(width, plan.radius);
    try {
        work.resize(static_cast<size_t>(workers) * workBytes);
    } catch (const std::bad_alloc&) {
        kernels = &KernelsFor(SimdPath::kPortable, plan.rounding.form);
    }
    std::vector<uint8_t> table;
    const BlurPlan rows = PlanForRows(plan, *kernels, table);
    const ptrdiff_t stride = width;
    maskfile::detail::RunOnWorkers(
        workers, lines, grain, [&](int worker, int32_t first, int32_t last) noexcept {
            uint8_t* memory = work.empty() ? nullptr : work.data() + worker * workBytes;
            kernels->blurRows(source + first * stride, destination + first * stride, width,
                              last - first, rows, memory);
        });
}

void BoxBlurPassUsing(SimdPath path, int workers, const std::vector<uint8_t>& source,
                      std::vector<uint8_t>& destination, int32_t width, int32_t height,
                      int32_t radius, bool horizontal) {
    destination.resize(source.size());
    if (!DescribesMap(source.size(), width, height)) {
        return;
    }
    RunPass(path, workers, PlanFor(radius), source.data(), destination.data(), width, height,
            horizontal);
}

bool BoxBlurPairUsing(SimdPath path, int workers, const std::vector<uint8_t>& source,
                      std::vector<uint8_t>& destination, int32_t width, int32_t height,
                      int32_t radius) {
    destination.resize(source.size());
    if (!DescribesMap(source.size(), width, height)) {
        return true;
    }
    return RunPair(path, workers, PlanFor(radius), source.data(), destination.data(), width,
                   height);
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
    // With the scratch map in place nothing below allocates but work memory, whose lack only
    // costs speed, so no pass can fail.
    const detail::SimdPath path = detail::FastestPath();
    const int workers = maskfile::detail::WorkerCount();
    const detail::BlurPlan plan = detail::PlanFor(radius);
    // A map with bytes past width x height keeps them where they are: separate passes only.
    bool fused = coverage.size() == static_cast<uint64_t>(width) * static_cast<uint64_t>(height) &&
                 PairIsWorthItsRings(height, plan.radius);
    uint8_t* from = coverage.data();
    uint8_t* to = scratch.data();
    for (int pair = 0; pair < 3; ++pair) {
        fused = fused && detail::RunPair(path, workers, plan, from, to, width, height);
        if (fused) {
            std::swap(from, to);  // a fused pair leaves its result in the other map
            continue;
        }
        // Without rings: the two passes separately, there through the other map and back.
        detail::RunPass(path, workers, plan, from, to, width, height, true);
        detail::RunPass(path, workers, plan, to, from, width, height, false);
    }
    if (from != coverage.data()) {
        coverage.swap(scratch);
    }
}

}  // namespace coverage

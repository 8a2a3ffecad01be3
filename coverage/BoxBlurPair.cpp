// A row pass and the column pass after it, fused. The column pass at output row k needs the
// row-blurred rows k-r .. k+r+1; each worker blurs rows into a ring just ahead of that window
// (32 at a time, the band the AVX2 row kernel works on and two of the SSE2 kernel's) and slides its
// column sums down the ring. The row-blurred map never exists as a whole, so it never goes through
// main memory.
#include <algorithm>
#include <cstddef>
#include <new>

#include "BoxBlurKernels.h"
#include "BoxBlurLimits.h"
#include "maskfile/Workers.h"

namespace coverage::detail {
namespace {

constexpr int32_t kBand = 32;

int32_t RoundUpToBand(int64_t rows) {
    return static_cast<int32_t>((rows + kBand - 1) / kBand * kBand);
}

// Work memory of one worker, carved out of one block.
struct PairWork {
    uint8_t* ring;       // ringRows rows of the row-blurred map
    uint8_t* band;       // work memory of the row kernel (rowWorkBytes)
    int32_t* wide;       // width column sums
    uint16_t* narrow;    // width 16-bit column sums or carried quotients
    int16_t* remainder;  // width carried remainders
};

size_t RoundUpTo16(size_t bytes) {
    return (bytes + 15) / 16 * 16;
}

// Rounded up to 16 bytes, so that a second worker's block keeps the sums aligned.
size_t PairWorkBytes(int32_t width, int32_t ringRows, size_t bandBytes) {
    const size_t w = static_cast<size_t>(width);
    return RoundUpTo16(static_cast<size_t>(ringRows) * w + RoundUpTo16(bandBytes) +
                       w * sizeof(int32_t) + w * sizeof(uint16_t) + w * sizeof(int16_t));
}

PairWork CarvePairWork(uint8_t* block, int32_t width, int32_t ringRows, size_t bandBytes) {
    const size_t w = static_cast<size_t>(width);
    PairWork work;
    work.ring = block;
    work.band = work.ring + static_cast<size_t>(ringRows) * w;
    // The ring is a whole multiple of 32 rows and the band is rounded up to 16 bytes, and every
    // worker's block starts at a multiple of 16 bytes of a block from operator new: the sums are
    // aligned for their type.
    work.wide = reinterpret_cast<int32_t*>(work.band + RoundUpTo16(bandBytes));
    work.narrow = reinterpret_cast<uint16_t*>(work.wide + w);
    work.remainder = reinterpret_cast<int16_t*>(work.narrow + w);
    return work;
}

// What every worker of a pair reads: the kernels and the plan they run with, and the maps.
struct PairJob {
    const BlurKernels& kernels;
    BlurPlan plan;
    const uint8_t* source;
    uint8_t* destination;
    int32_t width;
    int32_t height;
};

// Output rows [firstRow, lastRow) of the pair.
void BlurPairRows(const PairJob& job, const PairWork& work, int32_t ringRows, int32_t firstRow,
                  int32_t lastRow) {
    const int32_t width = job.width;
    const int32_t radius = job.plan.radius;
    const int32_t last = job.height - 1;
    const ptrdiff_t stride = width;
    // Rows this worker reads: from its first window to its last head.
    const int32_t lo = firstRow > radius ? firstRow - radius : 0;
    const int32_t end =
        static_cast<int32_t>(std::min<int64_t>(job.height, int64_t{lastRow} + radius + 1));
    int32_t produced = lo;  // rows [lo, produced) are row-blurred; the ring holds the newest
    const auto ringRow = [&](int32_t row) {
        return work.ring + static_cast<ptrdiff_t>((row - lo) % ringRows) * stride;
    };
    // A band starts at a multiple of kBand past `lo` and ringRows is one too, so a band never
    // wraps around the ring.
    const auto rowAt = [&](int32_t row) {
        while (produced <= row) {
            const int32_t count = std::min(kBand, end - produced);
            job.kernels.blurRows(job.source + static_cast<ptrdiff_t>(produced) * stride,
                                 ringRow(produced), width, count, job.plan, work.band);
            produced += count;
        }
        return static_cast<const uint8_t*>(ringRow(row));
    };

    ColumnSums sums{work.wide, work.narrow, work.remainder, width};
    FirstColumnWindow(rowAt, job.kernels, firstRow, job.height, radius, sums);
    job.kernels.startColumns(sums, job.plan.rounding);
    for (int32_t k = firstRow; k < lastRow; ++k) {
        // The head first: producing it may overwrite ring rows, but only ones before the tail.
        const uint8_t* head = rowAt(k < last - radius ? k + radius + 1 : last);
        const uint8_t* tail = rowAt(k > radius ? k - radius : 0);
        uint8_t* out = job.destination + static_cast<ptrdiff_t>(k) * stride;
        job.kernels.columnStep(head, tail, out, sums, job.plan.rounding);
    }
}

}  // namespace

int32_t PairRingRows(int32_t height, int32_t firstRow, int32_t lastRow, int32_t radius) {
    const int64_t lo = std::max<int64_t>(0, int64_t{firstRow} - radius);
    const int64_t end = std::min<int64_t>(height, int64_t{lastRow} + radius + 1);
    // The tail k-r must survive while the band ahead of the head k+r+1 is written.
    const int64_t window = 2 * int64_t{radius} + kBand + 1;
    return RoundUpToBand(std::max<int64_t>(1, std::min(window, end - lo)));
}

bool RunPair(SimdPath path, int workers, const BlurPlan& plan, const uint8_t* source,
             uint8_t* destination, int32_t width, int32_t height) {
    workers = maskfile::detail::UsableWorkers(
        workers, static_cast<uint64_t>(width) * static_cast<uint64_t>(height), height, kBand);
    const BlurKernels& kernels = KernelsFor(path, plan.rounding.form);
    // Work memory first, before any output is written.
    std::vector<uint8_t> table;
    const PairJob job{kernels, PlanForRows(plan, kernels, table), source, destination, width,
                      height};
    const int32_t radius = plan.radius;
    const int32_t split = workers == 2 ? maskfile::detail::SplitPoint(height, kBand) : height;
    const int32_t ringRows[2] = {PairRingRows(height, 0, split, radius),
                                 PairRingRows(height, split, height, radius)};
    const size_t bandBytes = kernels.rowWorkBytes(width, radius);
    const size_t bytes[2] = {PairWorkBytes(width, ringRows[0], bandBytes),
                             workers == 2 ? PairWorkBytes(width, ringRows[1], bandBytes) : 0};
    std::vector<uint8_t> memory;
    try {
        memory.resize(bytes[0] + bytes[1]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    PairWork work[2] = {CarvePairWork(memory.data(), width, ringRows[0], bandBytes), {}};
    if (workers == 2) {
        work[1] = CarvePairWork(memory.data() + bytes[0], width, ringRows[1], bandBytes);
    }
    maskfile::detail::RunOnWorkers(
        workers, height, kBand, [&](int worker, int32_t first, int32_t last) noexcept {
            BlurPairRows(job, work[worker], ringRows[worker], first, last);
        });
    return true;
}

}  // namespace coverage::detail

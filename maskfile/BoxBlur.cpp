// The fast box-blur pass: picks the kernels, splits the lines over the cores and keeps every
// allocation failure inside (see BoxBlurPass and BlurCoverage in MaskFile.h).
#include <algorithm>
#include <new>
#include <exception>
#include <thread>

#include "BoxBlurKernels.h"
#include "BoxBlurLimits.h"
#include "maskfile/MaskFile.h"

namespace maskfile {
namespace detail {
namespace {

// Below this many bytes a second thread costs more to start than it saves.
constexpr uint64_t kThreadingMinBytes = 1u << 20;

// The portable row kernel looks its rounding up when the table of every window sum is small
// (radius up to 513); beyond that it rounds each product inline.
constexpr int64_t kMaxRoundingTable = 1 << 18;

int WorkerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 2 ? 2 : 1;
}

// The whole map's lines split into `parts` ranges on multiples of `grain`.
int32_t SplitPoint(int32_t lines, int parts, int part, int32_t grain) {
    if (part >= parts) {
        return lines;
    }
    const int64_t point = static_cast<int64_t>(lines) * part / parts;
    return std::min<int32_t>(lines, static_cast<int32_t>(point / grain * grain));
}

}  // namespace

void BoxBlurPassUsing(BlurPath path, int workers, const std::vector<uint8_t>& source,
                      std::vector<uint8_t>& destination, int32_t width, int32_t height,
                      int32_t radius, bool horizontal) {
    destination.resize(source.size());
    if (!DescribesMap(source.size(), width, height)) {
        return;
    }
    radius = ClampRadius(radius);
    const float factor = 1.0f / static_cast<float>(2 * radius + 1);
    if (!kHasSse2Path) {
        path = BlurPath::kPortable;
    }
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const int32_t lines = horizontal ? height : width;
    const int32_t grain = horizontal ? 16 : 64;  // whole bands; whole cache lines of a row
    if (bytes < kThreadingMinBytes || lines < 2 * grain) {
        workers = 1;
    }
    workers = std::max(1, std::min(workers, 2));

    // Work memory first, before any output is written. Whatever cannot be had only costs speed.
    std::vector<uint8_t> table;
    std::vector<uint8_t> bands;
    if (horizontal && path == BlurPath::kPortable) {
        const int64_t tableSize = 255 * (2 * static_cast<int64_t>(radius) + 1) + 1;
        if (tableSize <= kMaxRoundingTable) {
            try {
                table.resize(static_cast<size_t>(tableSize));
                for (int64_t sum = 0; sum < tableSize; ++sum) {
                    table[static_cast<size_t>(sum)] =
                        static_cast<uint8_t>(RoundWindowSum(static_cast<int32_t>(sum), factor));
                }
            } catch (const std::bad_alloc&) {
                table.clear();
            }
        }
    }
    if (horizontal && path == BlurPath::kSse2) {
        try {
            bands.resize(static_cast<size_t>(workers) * static_cast<size_t>(width) * 16u);
        } catch (const std::bad_alloc&) {
            path = BlurPath::kPortable;
        }
    }

    const uint8_t* in = source.data();
    uint8_t* out = destination.data();
    const uint8_t* tableData = table.empty() ? nullptr : table.data();
    auto blurLines = [&](int worker, int32_t first, int32_t last) noexcept {
#ifdef SVG_SSE2
        if (path == BlurPath::kSse2) {
            if (horizontal) {
                uint8_t* band = bands.data() + static_cast<size_t>(worker) * width * 16u;
                BlurRowsSse2(in, out, width, first, last, radius, factor, band);
            } else {
                BlurColumnsSse2(in, out, width, height, first, last, radius, factor);
            }
            return;
        }
#endif
        (void)worker;
        if (horizontal) {
            BlurRowsPortable(in, out, width, first, last, radius, factor, tableData);
        } else {
            BlurColumnsPortable(in, out, width, height, first, last, radius, factor);
        }
    };

    if (workers == 1) {
        blurLines(0, 0, lines);
        return;
    }
    const int32_t split = SplitPoint(lines, 2, 1, grain);
    std::thread helper;
    try {
        helper = std::thread(blurLines, 1, split, lines);
    } catch (const std::exception&) {
        // No thread to be had (std::system_error, or std::bad_alloc for its state): this one
        // does the whole pass.
        blurLines(0, 0, lines);
        return;
    }
    blurLines(0, 0, split);
    helper.join();
}

}  // namespace detail

void BoxBlurPass(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                 int32_t width, int32_t height, int32_t radius, bool horizontal) {
    try {
        detail::BoxBlurPassUsing(detail::kHasSse2Path ? detail::BlurPath::kSse2
                                                      : detail::BlurPath::kPortable,
                                 detail::WorkerCount(), source, destination, width, height,
                                 radius, horizontal);
    } catch (const std::bad_alloc&) {
        destination.clear();
    }
}

void BlurCoverage(std::vector<uint8_t>& coverage, std::vector<uint8_t>& scratch, int32_t width,
                  int32_t height, int32_t radius) {
    if (coverage.empty() || !detail::DescribesMap(coverage.size(), width, height)) {
        return;
    }
    try {
        ResizeForOverwrite(scratch, coverage.size());
    } catch (const std::bad_alloc&) {
        scratch.clear();
        coverage.clear();
        return;
    }
    // With the scratch map in place no pass needs to grow a vector, so none can fail; the size
    // checks only make sure a half-blurred map can never be taken for a finished one.
    for (int pair = 0; pair < 3; ++pair) {
        BoxBlurPass(coverage, scratch, width, height, radius, true);
        if (scratch.size() != coverage.size()) {
            coverage.clear();
            return;
        }
        BoxBlurPass(scratch, coverage, width, height, radius, false);
        if (coverage.size() != scratch.size()) {
            coverage.clear();
            return;
        }
    }
}

}  // namespace maskfile

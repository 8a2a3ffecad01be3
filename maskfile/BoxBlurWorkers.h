// How the blur drivers share a pass between the cores and find their optional work memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "BoxBlurLimits.h"

namespace maskfile::detail {

// Below this many bytes a second thread costs more to start than it saves.
constexpr uint64_t kThreadingMinBytes = 1u << 20;

inline int WorkerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 2 ? 2 : 1;
}

// At most two workers, and one for maps too small to share or too few lines to split on `grain`.
inline int UsableWorkers(int workers, int32_t width, int32_t height, int32_t lines,
                         int32_t grain) {
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (bytes < kThreadingMinBytes || lines < 2 * grain) {
        return 1;
    }
    return std::max(1, std::min(workers, 2));
}

// Where the lines are split between two workers: half way, down to a multiple of `grain`.
inline int32_t SplitPoint(int32_t lines, int32_t grain) {
    return static_cast<int32_t>(static_cast<int64_t>(lines) / 2 / grain * grain);
}

// Runs work(worker, first, last) over the lines [0, lines): on this thread alone when `workers`
// is 1, else split at SplitPoint with the second range on a helper thread (joined before
// returning). A helper that cannot be started (std::system_error, or std::bad_alloc for its
// state) costs only speed: this thread then does every line.
template <typename Work>
void RunOnWorkers(int workers, int32_t lines, int32_t grain, Work work) {
    if (workers < 2) {
        work(0, 0, lines);
        return;
    }
    const int32_t split = SplitPoint(lines, grain);
    std::thread helper;
    try {
        helper = std::thread(work, 1, split, lines);
    } catch (const std::exception&) {
        work(0, 0, lines);
        return;
    }
    work(0, 0, split);
    helper.join();
}

// The portable row kernel looks its rounding up when the table of every window sum is small
// (radius up to 513); beyond that, or without the memory, it rounds each product inline and the
// table comes back empty.
inline std::vector<uint8_t> RoundingTable(int32_t radius, float factor) {
    constexpr int64_t kMaxRoundingTable = 1 << 18;
    std::vector<uint8_t> table;
    const int64_t tableSize = 255 * (2 * static_cast<int64_t>(radius) + 1) + 1;
    if (tableSize > kMaxRoundingTable) {
        return table;
    }
    try {
        table.resize(static_cast<size_t>(tableSize));
    } catch (const std::bad_alloc&) {
        return table;
    }
    for (int64_t sum = 0; sum < tableSize; ++sum) {
        table[static_cast<size_t>(sum)] =
            static_cast<uint8_t>(RoundWindowSum(static_cast<int32_t>(sum), factor));
    }
    return table;
}

}  // namespace maskfile::detail

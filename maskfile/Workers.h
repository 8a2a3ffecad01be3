// How the PNG decoder here and the coverage library (coverage/: the coverage build and the blur)
// share their work between the cores: one rule for all of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>

namespace maskfile::detail {

// Below this many bytes a second thread costs more to start than it saves.
constexpr uint64_t kThreadingMinBytes = 1u << 20;

// Two where there are two cores or more. Asked once: the system call behind it is slower than
// the coverage of a small map.
inline int WorkerCount() {
    static const int workers = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    return workers;
}

// At most two workers, and one for work too small to share (fewer than kThreadingMinBytes map
// bytes) or too few lines to split on `grain`.
template <typename Line>
int UsableWorkers(int workers, uint64_t bytes, Line lines, Line grain) {
    if (bytes < kThreadingMinBytes || lines < 2 * grain) {
        return 1;
    }
    return std::max(1, std::min(workers, 2));
}

// Where the lines are split between two workers: half way, down to a multiple of `grain`.
template <typename Line>
Line SplitPoint(Line lines, Line grain) {
    return lines / 2 / grain * grain;
}

// Runs work(worker, first, last) over the lines [0, lines): on this thread alone when `workers`
// is 1, else split at SplitPoint with the second range on a helper thread (joined before
// returning). A helper that cannot be started (std::system_error, or std::bad_alloc for its
// state) costs only speed: this thread then does every line.
template <typename Line, typename Work>
void RunOnWorkers(int workers, Line lines, Line grain, Work work) {
    if (workers < 2) {
        work(0, Line{0}, lines);
        return;
    }
    const Line split = SplitPoint(lines, grain);
    std::thread helper;
    try {
        helper = std::thread(work, 1, split, lines);
    } catch (const std::exception&) {
        work(0, Line{0}, lines);
        return;
    }
    work(0, Line{0}, split);
    helper.join();
}

}  // namespace maskfile::detail

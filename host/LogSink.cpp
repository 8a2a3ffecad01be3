/*
 * Routes text from plug-in callbacks into per-sink storage. Claim reserves a slot of gSlots,
 * Callback gives the function bound to that slot, and Deliver appends what arrives until the
 * destructor frees the slot. The slots are shared by all sinks and threads, so each access to
 * their contents takes gMutex.
 */
#include "host/LogSink.h"

#include <array>
#include <mutex>
#include <utility>

namespace host {
namespace {

struct Slot {
    bool inUse = false;
    FILE* echo = nullptr;
    std::vector<std::string> lines;
};

std::mutex gMutex;
std::array<Slot, LogSink::kSlotCount> gSlots;

// Runs on the plug-in's call stack: nothing may throw out of it.
void Deliver(size_t slot, const char* text) noexcept {
    try {
        std::string line = text ? text : "";
        std::lock_guard<std::mutex> lock(gMutex);
        Slot& target = gSlots[slot];
        if (!target.inUse) return;  // a late line after the sink went away
        if (target.echo) {
            std::fputs(line.c_str(), target.echo);
            // Only the echo gets a missing newline; the stored line stays as sent.
            if (line.empty() || line.back() != '\n') std::fputc('\n', target.echo);
            std::fflush(target.echo);
        }
        // Moved last, as the echo above still reads line.
        target.lines.push_back(std::move(line));
    } catch (...) {
    }
}

// N is part of the function itself, so each slot has its own address to hand out: the one for N =
// 3 delivers to gSlots[3].
template <size_t N>
void Receive(char* text) {
    Deliver(N, text);
}

template <size_t... N>
constexpr std::array<FFGLLogCallbackFn, sizeof...(N)> MakeCallbacks(std::index_sequence<N...>) {
    return {&Receive<N>...};
}

constexpr auto kCallbacks = MakeCallbacks(std::make_index_sequence<LogSink::kSlotCount>());

}  // namespace

std::unique_ptr<LogSink> LogSink::Claim() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (size_t i = 0; i < gSlots.size(); ++i) {
        if (!gSlots[i].inUse) {
            gSlots[i] = Slot{};
            gSlots[i].inUse = true;
            return std::unique_ptr<LogSink>(new LogSink(i));
        }
    }
    return nullptr;
}

LogSink::~LogSink() {
    std::lock_guard<std::mutex> lock(gMutex);
    // A delivery holding the mutex finishes first; one that gets it while the slot is free finds
    // inUse false and drops its line.
    gSlots[slot_] = Slot{};
}

FFGLLogCallbackFn LogSink::Callback() const {
    return kCallbacks[slot_];
}

std::vector<std::string> LogSink::Lines() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSlots[slot_].lines;
}

std::vector<std::string> LogSink::TakeLines() {
    std::lock_guard<std::mutex> lock(gMutex);
    return std::exchange(gSlots[slot_].lines, {});
}

void LogSink::Clear() {
    std::lock_guard<std::mutex> lock(gMutex);
    gSlots[slot_].lines.clear();
}

bool LogSink::Contains(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(gMutex);
    for (const std::string& line : gSlots[slot_].lines) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void LogSink::EchoTo(FILE* stream) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSlots[slot_].echo = stream;
}

}  // namespace host

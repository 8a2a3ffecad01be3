// The working memory of one rendering: group layers, clip and mask coverage, filter working
// images, the shape pipeline's buffers and pattern tiles, all counted against kMaxWorkingBytes
// (Svg.h), so that no mix of them passes it. The renderers of a drawing's pattern tiles and feImage
// content count against their drawing's. Counting only: nothing here allocates but the reasons.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "Svg.h"

namespace svg {

class WorkingMemory {
public:
    // Counts `bytes` more; false, counting nothing, when that would pass the budget.
    bool Take(size_t bytes) {
        if (bytes > kMaxWorkingBytes - used_) return false;
        used_ += bytes;
        return true;
    }
    void Give(size_t bytes) { used_ -= bytes; }
    size_t used() const { return used_; }
    size_t left() const { return kMaxWorkingBytes - used_; }

    // Why `bytes` for `what` were refused while `left` bytes were left: "working memory: 44 MiB
    // for a layer, more than the 12 MiB left of 384 MiB".
    static std::string Refusal(const char* what, size_t bytes, size_t left) {
        return "working memory: " + Mebibytes(bytes) + " for " + what + ", more than the " +
               Mebibytes(left) + " left of " + Mebibytes(kMaxWorkingBytes);
    }
    std::string Refusal(const char* what, size_t bytes) const {
        return Refusal(what, bytes, left());
    }

private:
    static std::string Mebibytes(size_t bytes) {
        return std::to_string((bytes + (size_t(1) << 20) - 1) >> 20) + " MiB";
    }
    size_t used_ = 0;
};

// Bytes held against a WorkingMemory for the object's lifetime, grown to the largest size asked
// for (buffers that keep their capacity from one use to the next are counted at their largest).
class MemoryCharge {
public:
    MemoryCharge() = default;
    explicit MemoryCharge(WorkingMemory& memory) : memory_(&memory) {}
    MemoryCharge(MemoryCharge&& other) noexcept
        : memory_(other.memory_), bytes_(std::exchange(other.bytes_, 0)) {}
    MemoryCharge& operator=(MemoryCharge&& other) noexcept {
        if (this != &other) {
            Release();
            memory_ = other.memory_;
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;
    ~MemoryCharge() { Release(); }

    // Holds at least `bytes`; false, holding what it held, when the memory cannot give more.
    bool Cover(size_t bytes) {
        if (bytes <= bytes_) return true;
        if (!memory_ || !memory_->Take(bytes - bytes_)) return false;
        bytes_ = bytes;
        return true;
    }
    size_t bytes() const { return bytes_; }

private:
    void Release() {
        if (memory_) memory_->Give(bytes_);
        bytes_ = 0;
    }
    WorkingMemory* memory_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace svg

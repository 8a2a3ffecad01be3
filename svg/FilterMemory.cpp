/*
 * Hands out float blocks through a per-thread cache and charges them to the thread's current
 * budget. A block is charged when it comes from the system and credited when it returns there, so
 * a cached one stays charged. The credit goes to the budget set at that moment, so blocks must be
 * released before another is set.
 */
#include <memory>
#include <utility>

#include "FilterImage.h"

namespace svg {
namespace detail {

namespace {

struct Block {
    float* p = nullptr;
    size_t n = 0;
};

// Per thread: drawings rasterise on whatever thread loads them, each on its own.
struct Cache {
    Block blocks[kFilterCacheBlocks];
    ~Cache() { Release(); }
    void Release() noexcept;
};

thread_local Cache cache;
thread_local WorkingMemory* counted = nullptr;

size_t Bytes(size_t n) {
    return n * sizeof(float);
}

bool Cached(size_t n) {
    // The limit is 16384 floats, exactly a 64 x 64 image of four channels.
    return n >= kFilterCacheMinBytes / sizeof(float);
}

void ToSystem(float* p, size_t n) noexcept {
    std::allocator<float>().deallocate(p, n);
    if (counted) counted->Give(Bytes(n));
}

void Cache::Release() noexcept {
    for (Block& b : blocks) {
        if (b.p) ToSystem(b.p, b.n);
        // Emptied so that a later Release, such as the destructor's, cannot free the block twice.
        b = Block();
    }
}

}  // namespace

WorkingMemory* CountFilterMemoryIn(WorkingMemory* memory) noexcept {
    return std::exchange(counted, memory);
}

float* AllocateFilterFloats(size_t n) {
    if (Cached(n))
        for (Block& b : cache.blocks)
            if (b.p && b.n == n) {
                float* p = b.p;
                b = Block();
                return p;
            }
    if (counted && !counted->Take(Bytes(n))) throw FilterMemoryExhausted(Bytes(n), counted->left());
    try {
        return std::allocator<float>().allocate(n);
    } catch (...) {
        if (counted) counted->Give(Bytes(n));
        throw;
    }
}

void FreeFilterFloats(float* p, size_t n) noexcept {
    if (Cached(n))
        for (Block& b : cache.blocks)
            if (!b.p) {
                b = Block{p, n};
                return;
            }
    ToSystem(p, n);
}

void ReleaseFilterFloats() noexcept {
    cache.Release();
}

}  // namespace detail
}  // namespace svg

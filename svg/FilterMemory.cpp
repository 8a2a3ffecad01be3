/*
 * Recycles large float buffers: a freed one is parked in a per-thread slot and handed to the next
 * request for exactly the same count, while small ones, and those that find no free slot, go back
 * to std::allocator.
 */
#include <memory>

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
    void Release() noexcept {
        for (Block& b : blocks) {
            if (b.p) std::allocator<float>().deallocate(b.p, b.n);
            b = Block();
        }
    }
};

thread_local Cache cache;

bool Cached(size_t n) {
    return n >= kFilterCacheMinBytes / sizeof(float);
}

}  // namespace

float* AllocateFilterFloats(size_t n) {
    if (Cached(n))
        for (Block& b : cache.blocks)
            if (b.p && b.n == n) {
                float* p = b.p;
                // Emptying the slot passes ownership to the caller, so Release() cannot free a
                // buffer in use. The old values are still in it.
                b = Block();
                return p;
            }
    return std::allocator<float>().allocate(n);
}

void FreeFilterFloats(float* p, size_t n) noexcept {
    if (Cached(n))
        for (Block& b : cache.blocks)
            if (!b.p) {
                b = Block{p, n};
                return;
            }
    std::allocator<float>().deallocate(p, n);
}

void ReleaseFilterFloats() noexcept {
    cache.Release();
}

}  // namespace detail
}  // namespace svg

#include "LargeBuffer.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace maskfile {

namespace {
constexpr size_t kLargePage = size_t{2} << 20;
}  // namespace

void AdviseLargePages(void* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (data == nullptr || size < 2 * kLargePage) {
        return;
    }
    // Only whole large pages inside the block; the edges keep small pages.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
    const uintptr_t last = (begin + size) & ~(uintptr_t{kLargePage} - 1);
    if (last > first) {
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace maskfile

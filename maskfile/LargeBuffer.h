// Big work buffers (maps up to 64 MiB, images up to 256 MiB) that are written in full right
// after they are allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace maskfile {

// Asks the system to back [data, data + size) with large pages where it can (Linux transparent
// huge pages; a no-op elsewhere and for blocks below a few MiB). On virtual machines every 4 KiB
// page fault is expensive: the first touch of a fresh 64 MiB block costs a few hundred
// milliseconds with small pages and a few dozen with 2 MiB pages. Only a hint; never fails.
void AdviseLargePages(void* data, size_t size);

}  // namespace maskfile

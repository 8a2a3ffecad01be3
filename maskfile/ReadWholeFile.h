// Reading the rest of an open file into memory, for the decoders that work on bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace maskfile {

// Reads the open file from its current position to its end into `bytes` (replacing what it
// held). Fails (false) when reading fails or the file holds more than `maxBytes` bytes from that
// position: reading stops at the first byte past the cap, so a huge file costs no more memory
// than the cap, and the storage reserved up front from the file's size is never above it. On
// failure `bytes` may hold part of the file. Throws std::bad_alloc when memory runs out.
bool ReadWholeFile(FILE* file, size_t maxBytes, std::vector<uint8_t>& bytes);

}  // namespace maskfile

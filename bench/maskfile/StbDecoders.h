// stb_image as the plug-in used it before our PNG reader: the comparison for the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// stbi_load_from_memory with four channels; false on failure. The pixels are freed again.
bool StbDecodePng(const uint8_t* data, size_t size);

// stb_image's zlib decoder into a buffer of `capacity` bytes; the bytes written or -1.
int StbInflate(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);

}  // namespace bench

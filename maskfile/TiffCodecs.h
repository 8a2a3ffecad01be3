// The compressions of TIFF chunks (strips and tiles) that the TIFF reader decodes. Each decodes
// one chunk's compressed bytes into exactly `dstSize` bytes: decoding stops as soon as the
// destination is full (bytes after that are never looked at, so a chunk that would expand
// further costs no more than its expected size), and a chunk that ends, or is damaged, before
// the destination is full fails (false). None allocates (LZW keeps a 64 KiB table on the stack),
// throws or reads outside [src, src + srcSize); on failure the destination holds arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace maskfile {

// Compression 5: LZW as TIFF writes it, codes MSB first, 9 to 12 bits wide, the width growing
// one code early (when the next free code is 2^width - 1), code 256 clears the table and 257
// ends the data. A code that is neither in the table nor the next one to be added fails.
bool DecodeLzwChunk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);

// Compression 32773: PackBits runs (n in 0..127: n + 1 literal bytes; n in -127..-1: the next
// byte 1 - n times; -128: nothing).
bool DecodePackBitsChunk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);

// Compressions 8 and 32946: one zlib stream. The single place the TIFF reader inflates.
bool InflateChunk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);

}  // namespace maskfile

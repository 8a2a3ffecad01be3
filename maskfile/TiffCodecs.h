// The compressions of TIFF chunks (strips and tiles) that the TIFF reader decodes. Each decodes
// one chunk's compressed bytes into exactly `dstSize` bytes, handed to `sink` in order, in pieces
// of at most 96 KiB: decoding stops as soon as that many bytes are out (bytes after that are
// never looked at, so a chunk that would expand further costs no more than its expected size),
// and a chunk that ends, or is damaged, before then fails (false), as does a sink that refuses a
// piece. So a chunk of any size costs a piece of memory, not its decoded size. Input that yields
// nothing is bounded too: a chunk fails once it has read more than twice its output and 64 KiB
// when it meets an LZW clear code, a PackBits no-op or a Deflate block (no encoder gets there;
// a chunk of clear codes, no-ops or empty blocks would cost time for every byte). None allocates
// (they work in the caller's CodecScratch, Deflate chunks larger than a piece in the inflater's
// window), throws or reads outside [src, src + srcSize).
#pragma once

#include <cstddef>
#include <cstdint>

#include "inflater/Inflate.h"

namespace maskfile {

// A string of the LZW table: where it was written in the chunk's output, its length, and the
// code and byte it extends (so that it can also be spelled out once its bytes are gone).
struct LzwEntry {
    uint64_t start;
    uint32_t length;
    uint16_t prefix;
    uint8_t first, last;
};

// The work memory of the decoders (about 130 KiB), taken once per picture.
struct CodecScratch {
    static constexpr size_t kPiece = 65536;
    uint8_t piece[kPiece + 4096];  // a piece, and room for the longest LZW string after it
    LzwEntry table[4096];
};

// Compression 5: LZW as TIFF writes it, codes MSB first, 9 to 12 bits wide, the width growing
// one code early (when the next free code is 2^width - 1), code 256 clears the table and 257
// ends the data. A code that is neither in the table nor the next one to be added fails. Strings
// are copied from the output while it is still in the piece, and spelled out through the table
// once the piece has gone.
bool DecodeLzwChunk(const uint8_t* src, size_t srcSize, uint64_t dstSize, CodecScratch& scratch,
                    inflater::Sink& sink);

// Compression 32773: PackBits runs (n in 0..127: n + 1 literal bytes; n in -127..-1: the next
// byte 1 - n times; -128: nothing).
bool DecodePackBitsChunk(const uint8_t* src, size_t srcSize, uint64_t dstSize,
                         CodecScratch& scratch, inflater::Sink& sink);

// Compressions 8 and 32946: one zlib stream. The single place the TIFF reader inflates.
bool InflateChunk(const uint8_t* src, size_t srcSize, uint64_t dstSize, CodecScratch& scratch,
                  inflater::Sink& sink);

}  // namespace maskfile

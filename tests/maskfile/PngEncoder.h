// PNG files of every variant for the reader's tests, written with zlib: any colour type and bit
// depth (also those only stb_image takes), Adam7, a chosen filter per row, tRNS, IDAT split at any
// size, extra chunks, and the zlib stream at any level and strategy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tests::png {

struct Chunk {
    std::string type;  // four letters
    std::vector<uint8_t> data;
};

struct PngLayout {
    uint32_t width = 1, height = 1;
    int depth = 8, color = 6;
    bool interlaced = false;
    int filter = 0;       // 0..4 for every row, 5 for a different one row after row, 6 for
                          // the one with the least sum of absolute values (as libpng picks)
    int level = 6;        // zlib level
    int strategy = 0;     // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED
    size_t idatSize = 0;  // bytes an IDAT chunk at most; 0: one chunk
    std::vector<Chunk> beforeData;  // after IHDR (PLTE, tRNS, ancillary chunks...)
    std::vector<Chunk> afterData;   // between the last IDAT and IEND
    uint32_t seed = 1;              // the pixels: pseudo-random bytes from this seed
    int smooth = 0;                 // 0: random bytes; 1: soft gradients (compress like masks)
};

// Unfiltered rows of each pass, each row's packed bytes; the filter byte is added when encoding.
std::vector<uint8_t> MakeRows(const PngLayout& layout);

// The zlib stream of the filtered rows.
std::vector<uint8_t> CompressRows(const PngLayout& layout, const std::vector<uint8_t>& rows);

// A whole file around a zlib stream.
std::vector<uint8_t> Assemble(const PngLayout& layout, const std::vector<uint8_t>& stream);

// MakeRows, CompressRows and Assemble.
std::vector<uint8_t> Encode(const PngLayout& layout);
// CompressRows and Assemble of given rows.
std::vector<uint8_t> EncodeRows(const PngLayout& layout, const std::vector<uint8_t>& rows);

// Bytes of the chunk with big-endian length, type, data and CRC.
void AppendChunk(std::vector<uint8_t>* file, const std::string& type,
                 const std::vector<uint8_t>& data);

int Channels(int color);
size_t RowBytes(const PngLayout& layout, uint32_t width);

}  // namespace tests::png

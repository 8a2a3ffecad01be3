/*
 * Builds PNG files in memory: pixel rows are generated, filtered and deflated into one zlib
 * stream, then wrapped in chunks with their CRCs. MakeRows and CompressRows walk the same passes
 * with the same row sizes, which is what lets the rows lie in one flat buffer without separators;
 * a change to that walk has to be made in both. Because the stages are separate functions, a
 * caller can alter the rows or the stream in between. Layout values go into the header unchecked,
 * so files the format forbids can be written too.
 */
#include "PngEncoder.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace tests::png {

namespace {

// The first pixel of a pass and the steps between its pixels, in picture coordinates. A picture
// without interlace is a single pass from 0, 0 in steps of 1.
struct Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::vector<Pass> Passes(const PngLayout& layout) {
    if (!layout.interlaced) return {{0, 0, 1, 1}};
    return std::vector<Pass>(kAdam7, kAdam7 + 7);
}

// Counts the pixels at origin, origin + step and so on, rounding up: 13 wide from 4 in steps of 8
// gives (13 - 4 + 7) / 8 = 2, columns 4 and 12. With side 1 the unsigned difference wraps but the
// sum comes back to 4, giving 0; this holds because each origin is smaller than its step.
uint32_t Side(uint32_t side, uint32_t origin, uint32_t step) {
    return (side - origin + step - 1) / step;
}

// The order of the comparisons is part of the format: ties go to a, then b, then c. For 10, 20,
// 12, p is 18, the distances are 8, 2, 6, and b is chosen.
int PaethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

}  // namespace

// Bit 2 means three colour samples instead of one, and bit 4 adds alpha, so type 6 has 4. Type 3
// has bit 2 set as well but stores one index a pixel, so it is taken out first.
int Channels(int color) {
    return color == 3 ? 1 : (color & 2 ? 3 : 1) + (color & 4 ? 1 : 0);
}

// Rounds up to whole bytes: 13 pixels of one 1-bit sample take 2 bytes.
size_t RowBytes(const PngLayout& layout, uint32_t width) {
    return (size_t(Channels(layout.color)) * width * size_t(layout.depth) + 7) / 8;
}

std::vector<uint8_t> MakeRows(const PngLayout& layout) {
    std::vector<uint8_t> rows;
    uint32_t state = layout.seed * 2654435761u + 12345u;
    for (const Pass& pass : Passes(layout)) {
        const uint32_t w = Side(layout.width, pass.x0, pass.dx),
                       h = Side(layout.height, pass.y0, pass.dy);
        if (w == 0 || h == 0) continue;
        const size_t bytes = RowBytes(layout, w);
        for (uint32_t y = 0; y < h; ++y) {
            for (size_t i = 0; i < bytes; ++i) {
                state = state * 1664525u + 1013904223u;
                uint8_t v = uint8_t(state >> 24);
                if (layout.smooth) {
                    // The mean of a gradient along the row and one down the pass, plus one bit of
                    // noise. Both gradients stay below 255, so the sum is at most 255 and fits the
                    // byte.
                    const uint32_t gx = uint32_t(i * 255 / (bytes ? bytes : 1)), gy = y * 255 / h;
                    v = uint8_t((gx + gy) / 2 + ((state >> 30) & 1));
                }
                rows.push_back(v);
            }
        }
    }
    return rows;
}

std::vector<uint8_t> CompressRows(const PngLayout& layout, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> filtered;
    // How far back the matching byte of the pixel to the left lies: 6 for RGB at 16 bits, and 1
    // where pixels are smaller than a byte.
    const size_t bpp =
        layout.depth < 8 ? 1 : size_t(Channels(layout.color)) * size_t(layout.depth / 8);
    size_t at = 0;
    int rowNumber = 0;
    for (const Pass& pass : Passes(layout)) {
        const uint32_t w = Side(layout.width, pass.x0, pass.dx),
                       h = Side(layout.height, pass.y0, pass.dy);
        if (w == 0 || h == 0) continue;
        const size_t bytes = RowBytes(layout, w);
        std::vector<uint8_t> candidate(bytes), best(bytes);
        for (uint32_t y = 0; y < h; ++y, ++rowNumber) {
            // Rows cut short (a test's damaged picture) end the data at the last whole row.
            if (at + bytes > rows.size()) break;
            const uint8_t* row = rows.data() + at;
            // Filters restart in each pass, so its first row has no row above and reads zeros
            // there.
            const uint8_t* prior = y ? row - bytes : nullptr;
            // Filter 6 tries types 0 to 4 on each row. Filter 5 takes one type by row number,
            // counted on across passes.
            const int first = layout.filter == 6   ? 0
                              : layout.filter == 5 ? rowNumber % 5
                                                   : layout.filter;
            const int last = layout.filter == 6 ? 4 : first;
            uint64_t bestSum = ~uint64_t(0);
            int bestType = first;
            for (int type = first; type <= last; ++type) {
                uint64_t sum = 0;
                for (size_t i = 0; i < bytes; ++i) {
                    const int a = i >= bpp ? row[i - bpp] : 0, b = prior ? prior[i] : 0;
                    const int c = prior && i >= bpp ? prior[i - bpp] : 0;
                    const int predictor = type == 1   ? a
                                          : type == 2 ? b
                                          : type == 3 ? (a + b) / 2
                                          : type == 4 ? PaethPredictor(a, b, c)
                                                      : 0;
                    // Predicts from the unfiltered row, as a decoder will have it, and wraps to a
                    // byte: 5 - 10 is stored as 251, which counts as 5 in the sum.
                    candidate[i] = uint8_t(row[i] - predictor);
                    sum += uint64_t(std::abs(int(int8_t(candidate[i]))));
                }
                // Strictly less, so the lowest type wins a tie. A single type also passes, since
                // bestSum starts at the maximum, and that is how best gets filled.
                if (sum < bestSum) {
                    bestSum = sum;
                    bestType = type;
                    best.swap(candidate);
                }
            }
            filtered.push_back(uint8_t(bestType));
            filtered.insert(filtered.end(), best.begin(), best.end());
            at += bytes;
        }
    }
    z_stream z{};
    if (deflateInit2(&z, layout.level, Z_DEFLATED, 15, 9, layout.strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Room for the whole output, so a single deflate call with Z_FINISH must reach the end of the
    // stream.
    std::vector<uint8_t> stream(deflateBound(&z, uLong(filtered.size())) + 16);
    z.next_in = filtered.data();
    z.avail_in = uInt(filtered.size());
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    stream.resize(z.total_out);
    deflateEnd(&z);
    return stream;
}

void AppendChunk(std::vector<uint8_t>* file, const std::string& type,
                 const std::vector<uint8_t>& data) {
    PutBe32(file, uint32_t(data.size()));
    const size_t typeAt = file->size();
    file->insert(file->end(), type.begin(), type.end());
    file->insert(file->end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, hence the start at typeAt.
    PutBe32(file, uint32_t(crc32(0, file->data() + typeAt, uInt(file->size() - typeAt))));
}

std::vector<uint8_t> Assemble(const PngLayout& layout, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    PutBe32(&ihdr, layout.width);
    PutBe32(&ihdr, layout.height);
    ihdr.push_back(uint8_t(layout.depth));
    ihdr.push_back(uint8_t(layout.color));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(layout.interlaced ? 1 : 0);
    AppendChunk(&file, "IHDR", ihdr);
    for (const Chunk& chunk : layout.beforeData) AppendChunk(&file, chunk.type, chunk.data);
    // Never 0, or the loop below would not advance. A 20-byte stream with idatSize 7 becomes
    // chunks of 7, 7 and 6; an empty one still gets a single empty IDAT.
    const size_t step = layout.idatSize ? layout.idatSize : (stream.empty() ? 1 : stream.size());
    for (size_t at = 0; at < stream.size() || at == 0; at += step) {
        const size_t n = stream.size() - at < step ? stream.size() - at : step;
        AppendChunk(&file, "IDAT",
                    std::vector<uint8_t>(stream.begin() + long(at), stream.begin() + long(at + n)));
        if (stream.empty()) break;
    }
    for (const Chunk& chunk : layout.afterData) AppendChunk(&file, chunk.type, chunk.data);
    AppendChunk(&file, "IEND", {});
    return file;
}

std::vector<uint8_t> Encode(const PngLayout& layout) {
    return EncodeRows(layout, MakeRows(layout));
}

std::vector<uint8_t> EncodeRows(const PngLayout& layout, const std::vector<uint8_t>& rows) {
    return Assemble(layout, CompressRows(layout, rows));
}

}  // namespace tests::png

#include <cstring>

#include "TiffCodecs.h"

namespace maskfile {

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kTableSize = 4096;  // 12-bit codes
constexpr int kMinWidth = 9;
constexpr int kMaxWidth = 12;
constexpr uint64_t kInputSlack = 65536;

// A string of the table is a stretch of the output already written: the previous code's string
// followed by the first byte of the code after it, which the output holds right there. So while
// that stretch is still in the piece being filled, decoding a code is a copy from earlier output;
// once the piece has gone to the sink, the string is spelled out backwards through its prefixes.
void SpellOut(const LzwEntry* table, uint32_t code, size_t keep, uint8_t* to) {
    for (size_t i = table[code].length; i-- > 0;) {
        const uint8_t byte = code < 256 ? uint8_t(code) : table[code].last;
        if (i < keep) to[i] = byte;
        if (code >= 256) code = table[code].prefix;
    }
}

}  // namespace

bool DecodeLzwChunk(const uint8_t* src, size_t srcSize, uint64_t dstSize, CodecScratch& scratch,
                    inflater::Sink& sink) {
    LzwEntry* const table = scratch.table;
    uint8_t* const piece = scratch.piece;
    uint64_t origin = 0;  // where the piece starts in the output
    size_t fill = 0;      // bytes in the piece
    uint32_t next = kFirstFreeCode;
    int width = kMinWidth;
    bool afterClear = true;  // no previous string since the last clear code
    uint32_t previous = 0;
    uint8_t previousFirst = 0;
    uint64_t previousStart = 0;
    uint32_t previousLength = 0;
    uint64_t bits = 0;
    int bitCount = 0;
    size_t in = 0;
    while (origin + fill < dstSize) {
        while (bitCount < width) {
            if (in >= srcSize) return false;
            bits = (bits << 8) | src[in++];
            bitCount += 8;
        }
        bitCount -= width;
        const uint32_t code = static_cast<uint32_t>(bits >> bitCount) & ((1u << width) - 1u);
        if (code == kClearCode) {
            if (in > 2 * (origin + fill) + kInputSlack) return false;
            next = kFirstFreeCode;
            width = kMinWidth;
            afterClear = true;
            continue;
        }
        if (code == kEndCode) return false;  // the data ended before the chunk was full
        if (afterClear && code > 255) return false;
        if (code > next) return false;  // past the table (a full table has no next code)
        // The first byte of this code's string: for the code being defined right now
        // (code == next) that is the previous string's own first byte.
        const uint8_t first = code < 256     ? uint8_t(code)
                              : code == next ? previousFirst
                                             : table[code].first;
        if (!afterClear && next < kTableSize) {
            table[next] = LzwEntry{previousStart, previousLength + 1, uint16_t(previous),
                                   previousFirst, first};
            ++next;
            if (next >= (1u << width) - 1u && width < kMaxWidth) ++width;
        }
        const uint64_t start = origin + fill;
        const uint64_t room = dstSize - start;
        if (code < 256) {
            piece[fill++] = static_cast<uint8_t>(code);
        } else {
            const LzwEntry& entry = table[code];
            const size_t length = entry.length < room ? entry.length : size_t(room);
            uint8_t* to = piece + fill;
            if (entry.start < origin) {
                SpellOut(table, code, length, to);
            } else if (entry.start + length <= start) {
                std::memcpy(to, piece + (entry.start - origin), length);
            } else {
                // The code being defined right now: the copy writes its last byte before
                // reading it.
                const uint8_t* from = piece + (entry.start - origin);
                for (size_t i = 0; i < length; ++i) to[i] = from[i];
            }
            fill += length;
        }
        previous = code;
        previousFirst = first;
        previousStart = start;
        previousLength = uint32_t(origin + fill - start);
        afterClear = false;
        if (fill >= CodecScratch::kPiece) {
            if (!sink.Take(piece, fill)) return false;
            origin += fill;
            fill = 0;
        }
    }
    return fill == 0 || sink.Take(piece, fill);
}

}  // namespace maskfile

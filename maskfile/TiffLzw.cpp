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

// A string of the table is a stretch of the output already written: the previous code's string
// followed by the first byte of the code after it, which the output holds right there. So an
// entry is where that stretch starts and how long it is, and decoding a code is a copy from
// earlier output.
struct Entry {
    size_t start;
    size_t length;
};

}  // namespace

bool DecodeLzwChunk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
    Entry table[kTableSize];
    uint32_t next = kFirstFreeCode;
    int width = kMinWidth;
    bool afterClear = true;  // no previous string since the last clear code
    size_t previousStart = 0;
    size_t previousLength = 0;
    uint64_t bits = 0;
    int bitCount = 0;
    size_t in = 0;
    size_t out = 0;
    while (out < dstSize) {
        while (bitCount < width) {
            if (in >= srcSize) return false;
            bits = (bits << 8) | src[in++];
            bitCount += 8;
        }
        bitCount -= width;
        const uint32_t code = static_cast<uint32_t>(bits >> bitCount) & ((1u << width) - 1u);
        if (code == kClearCode) {
            next = kFirstFreeCode;
            width = kMinWidth;
            afterClear = true;
            continue;
        }
        if (code == kEndCode) return false;  // the data ended before the chunk was full
        if (afterClear && code > 255) return false;
        if (code > next) return false;  // past the table (a full table has no next code)
        if (!afterClear && next < kTableSize) {
            // The previous string and the first byte of this one: for the code being defined
            // right now (code == next) that byte is the previous string's own first byte, and
            // the copy below writes it before reading it.
            table[next] = Entry{previousStart, previousLength + 1};
            ++next;
            if (next >= (1u << width) - 1u && width < kMaxWidth) ++width;
        }
        const size_t start = out;
        if (code < 256) {
            dst[out++] = static_cast<uint8_t>(code);
        } else {
            const Entry entry = table[code];
            const size_t room = dstSize - out;
            const size_t length = entry.length < room ? entry.length : room;
            if (entry.start + length <= out) {
                std::memcpy(dst + out, dst + entry.start, length);
            } else {
                for (size_t i = 0; i < length; ++i) dst[out + i] = dst[entry.start + i];
            }
            out += length;
        }
        previousStart = start;
        previousLength = out - start;
        afterClear = false;
    }
    return true;
}

}  // namespace maskfile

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

struct Entry {
    uint16_t prefix;  // code of the string without its last byte
    uint16_t length;  // bytes in the string
    uint8_t last;     // the string's last byte
    uint8_t first;    // the string's first byte
};

// Writes the string of `code` at dst[out...], cut at dstSize. Returns the bytes written.
size_t WriteString(const Entry* table, uint32_t code, uint8_t* dst, size_t out, size_t dstSize) {
    const size_t length = table[code].length;
    const size_t room = dstSize - out;
    // The string is built from its end backwards; the bytes past the destination's end are
    // walked over without being written.
    size_t position = length;
    while (position > room) {
        code = table[code].prefix;
        --position;
    }
    const size_t written = position;
    while (position > 0) {
        dst[out + --position] = table[code].last;
        code = table[code].prefix;
    }
    return written;
}

}  // namespace

bool DecodeLzwChunk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
    Entry table[kTableSize];
    for (uint32_t code = 0; code < 256; ++code) {
        table[code] = Entry{0, 1, static_cast<uint8_t>(code), static_cast<uint8_t>(code)};
    }
    uint32_t next = kFirstFreeCode;
    int width = kMinWidth;
    uint32_t previous = kTableSize;  // none since the last clear code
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
            previous = kTableSize;
            continue;
        }
        if (code == kEndCode) return false;  // the data ended before the chunk was full
        if (previous == kTableSize) {
            if (code > 255) return false;
            dst[out++] = static_cast<uint8_t>(code);
            previous = code;
            continue;
        }
        if (code > next) return false;  // past the table (a full table has no next code)
        if (next < kTableSize) {
            // The new string is the previous one and the first byte of this one, which for the
            // code being defined right now is the previous string's own first byte.
            const uint8_t first = code < next ? table[code].first : table[previous].first;
            table[next] = Entry{static_cast<uint16_t>(previous),
                                static_cast<uint16_t>(table[previous].length + 1), first,
                                table[previous].first};
            ++next;
            if (next >= (1u << width) - 1u && width < kMaxWidth) ++width;
        }
        out += WriteString(table, code, dst, out, dstSize);
        previous = code;
    }
    return true;
}

}  // namespace maskfile

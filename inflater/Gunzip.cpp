#include "Gunzip.h"

#include <new>

#include "Inflate.h"

namespace inflater {

namespace {

constexpr size_t kFirstGuessFloor = size_t(64) << 10;
// Deflate gives at most 258 bytes for every two bits (a length and a distance code of a bit
// each), so a member never inflates past this many times its size.
constexpr size_t kMaxInflationRatio = 1032;

// Reads little-endian byte by byte, so neither the host's byte order nor alignment matters.
uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool IsGzip(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    // Built on the first call only; initialisation of a function's static is thread-safe.
    static const struct Table {
        uint32_t entries[256];
        Table() {
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[n] = c;
            }
        }
    } table;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table.entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool Gunzip(const uint8_t* data, size_t size, size_t maxOutput, std::vector<char>* out) {
    try {
        out->clear();
        // Header: magic, method 8 (deflate), flags, time, extra flags, system; then the optional
        // extra field, name, comment and header checksum the flags announce.
        if (size < 18 || !IsGzip(data, size) || data[2] != 8 || (data[3] & 0xE0) != 0) return false;
        const uint8_t flags = data[3];
        size_t pos = 10;
        if (flags & 4) {
            if (pos + 2 > size) return false;
            pos += 2 + (size_t(data[pos]) | size_t(data[pos + 1]) << 8);
        }
        for (uint8_t zeroEnded : {uint8_t(8), uint8_t(16)}) {
            if (!(flags & zeroEnded)) continue;
            while (pos < size && data[pos] != 0) ++pos;
            ++pos;
        }
        if (flags & 2) pos += 2;
        if (pos >= size) return false;

        // The trailer's length (mod 2^32) sizes the buffer of a sound member in one go; a length
        // the deflate data cannot reach is not believed.
        const size_t reachable = size - pos > maxOutput / kMaxInflationRatio
                                     ? maxOutput
                                     : (size - pos) * kMaxInflationRatio;
        if (maxOutput > reachable) maxOutput = reachable;
        const size_t announced = Word(data + size - 4);
        size_t capacity = announced > kFirstGuessFloor ? announced : kFirstGuessFloor;
        if (capacity > maxOutput) capacity = maxOutput;
        Result result;
        for (;;) {
            out->resize(capacity);
            result = Inflate(data + pos, size - pos, Wrapper::kRaw,
                             reinterpret_cast<uint8_t*>(out->data()), capacity, Excess::kFail);
            if (result.status != Status::kOutputFull || capacity == maxOutput) break;
            capacity = maxOutput;
        }
        out->resize(result.written);
        if (result.status != Status::kOk) return false;
        // Trailer: CRC-32 and length (mod 2^32) of the data, from the next whole byte.
        const size_t trailer = pos + result.end;
        if (size - trailer < 8) return false;
        return Word(data + trailer) ==
                   Crc32(reinterpret_cast<const uint8_t*>(out->data()), out->size()) &&
               Word(data + trailer + 4) == uint32_t(out->size());
    } catch (const std::bad_alloc&) {
        out->clear();
        return false;
    }
}

}  // namespace inflater

/*
 * Unpacks one gzip member held in memory. Gunzip steps over the header, runs one block after
 * another until the one marked last, then compares checksum and length with the trailer. Both
 * compressed block kinds build a literal/length code and a distance code and share one symbol
 * loop. Blocks append to the same output, since a copy may reach back into an earlier block. Read
 * errors stick in the bit reader, so several fields can be read before one test.
 */
#include "Inflate.h"

namespace svg {

namespace {

// Bits() loads a byte only while it is short of bits, so fewer than 8 stay buffered between calls.
// AlignToByte() relies on this: dropping the buffer never loses a whole byte.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}

    // `need` (at most 24) bits, first bit lowest; sets failed() when the input runs out.
    uint32_t Bits(int need) {
        uint64_t value = buffer_;
        while (count_ < need) {
            if (pos_ >= size_) {
                failed_ = true;
                return 0;
            }
            value |= uint64_t(data_[pos_++]) << count_;
            count_ += 8;
        }
        buffer_ = uint32_t(value >> need);
        count_ -= need;
        return uint32_t(value & ((uint64_t(1) << need) - 1));
    }
    // Drops the bits left in the current byte; the next read starts on a byte.
    void AlignToByte() {
        buffer_ = 0;
        count_ = 0;
    }
    bool Byte(uint8_t* out) {
        if (pos_ >= size_) return failed_ = true, false;
        *out = data_[pos_++];
        return true;
    }
    bool failed() const { return failed_; }
    size_t position() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    uint32_t buffer_ = 0;
    int count_ = 0;
    bool failed_ = false;
};

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct Huffman {
    uint16_t count[16] = {};
    uint16_t symbol[288] = {};
};

// False for lengths that describe more codes than the lengths can hold.
bool BuildHuffman(const uint8_t* lengths, int n, Huffman* h) {
    for (int len = 0; len < 16; ++len) h->count[len] = 0;
    for (int s = 0; s < n; ++s) ++h->count[lengths[s]];
    // `left` counts the codes still free at each length: one more bit doubles them, and the
    // symbols of that length use some up. Three codes of length 1 give 2 - 3 = -1 and are refused;
    // leftover codes are accepted.
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left = left * 2 - h->count[len];
        if (left < 0) return false;
    }
    // Sorts symbols by length, then by value; offsets[len] is the next slot for that length.
    // Lengths {2, 1, 3, 3} give offsets 0, 1, 2 for lengths 1 to 3 and symbol = {1, 0, 2, 3}.
    uint16_t offsets[16] = {};
    for (int len = 1; len < 15; ++len) offsets[len + 1] = uint16_t(offsets[len] + h->count[len]);
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) h->symbol[offsets[lengths[s]]++] = uint16_t(s);
    return true;
}

// The next symbol, or -1 for a code the table does not have or the end of the input.
int Decode(BitReader* in, const Huffman& h) {
    // `first` is the lowest code of the current length, `index` the place of its symbol. For the
    // lengths {2, 1, 3, 3} and bits 1, 0: code 1 is past the only one-bit code, 0, so first
    // becomes 2 and index 1; then code 2 matches and yields symbol[1] = 0.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        code |= int(in->Bits(1));
        if (in->failed()) return -1;
        const int count = h.count[len];
        if (code - count < first) return h.symbol[index + (code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

// Entry i belongs to symbol 257 + i: a base to which the extra bits are added. Symbol 266 has base
// 13 and one extra bit, so it means 13 or 14.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One compressed block's symbols, up to its end code. Every step reads input or fails, and
// the output never grows past `maxOutput`.
bool InflateCodes(BitReader* in, const Huffman& lengths, const Huffman& distances, size_t maxOutput,
                  std::vector<char>* out) {
    for (;;) {
        int symbol = Decode(in, lengths);
        if (symbol < 0) return false;
        if (symbol < 256) {
            if (out->size() >= maxOutput) return false;
            out->push_back(char(symbol));
            continue;
        }
        if (symbol == 256) return true;
        symbol -= 257;
        // The fixed code also covers symbols 286 and 287, which have no table entry.
        if (symbol >= 29) return false;
        const size_t length = kLengthBase[symbol] + in->Bits(kLengthExtra[symbol]);
        const int d = Decode(in, distances);
        if (d < 0 || d >= 30) return false;
        const size_t distance = kDistanceBase[d] + in->Bits(kDistanceExtra[d]);
        // Also catches a failed read of either group of extra bits. The subtraction cannot wrap,
        // because a check before each append keeps the size within maxOutput.
        if (in->failed() || distance > out->size() || length > maxOutput - out->size()) return false;
        const size_t from = out->size() - distance;
        // Byte by byte, since source and target may overlap: distance 1 and length 5 repeat the
        // last byte five times.
        for (size_t i = 0; i < length; ++i) out->push_back((*out)[from + i]);
    }
}

bool InflateFixed(BitReader* in, size_t maxOutput, std::vector<char>* out) {
    uint8_t lengths[288];
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    uint8_t distanceLengths[30];
    for (uint8_t& l : distanceLengths) l = 5;
    Huffman lengthCode, distanceCode;
    // Neither build can fail: these lengths fill the first code exactly, and distances take 30 of
    // the 32 five-bit codes. The two left over make Decode return -1.
    BuildHuffman(lengths, 288, &lengthCode);
    BuildHuffman(distanceLengths, 30, &distanceCode);
    return InflateCodes(in, lengthCode, distanceCode, maxOutput, out);
}

bool InflateDynamic(BitReader* in, size_t maxOutput, std::vector<char>* out) {
    const int nLengths = int(in->Bits(5)) + 257, nDistances = int(in->Bits(5)) + 1, nCodes = int(in->Bits(4)) + 4;
    if (in->failed() || nLengths > 286 || nDistances > 30) return false;
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // Used twice: first for the 19 lengths of the code length code, where those not sent stay 0,
    // then, once codeLengths is built, for at most 286 + 30 = 316 lengths that overwrite them.
    uint8_t lengths[320] = {};
    for (int i = 0; i < nCodes; ++i) lengths[kOrder[i]] = uint8_t(in->Bits(3));
    Huffman codeLengths;
    if (in->failed() || !BuildHuffman(lengths, 19, &codeLengths)) return false;
    int i = 0;
    // Both sets of lengths form one sequence, so a repeat may run from the first into the second.
    while (i < nLengths + nDistances) {
        const int symbol = Decode(in, codeLengths);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        uint8_t value = 0;
        int repeat;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + int(in->Bits(2));
        } else if (symbol == 17) {
            repeat = 3 + int(in->Bits(3));
        } else {
            repeat = 11 + int(in->Bits(7));
        }
        if (in->failed() || i + repeat > nLengths + nDistances) return false;
        while (repeat-- > 0) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // No end-of-block code.
    Huffman lengthCode, distanceCode;
    if (!BuildHuffman(lengths, nLengths, &lengthCode) || !BuildHuffman(lengths + nLengths, nDistances, &distanceCode))
        return false;
    return InflateCodes(in, lengthCode, distanceCode, maxOutput, out);
}

uint32_t Crc32(const std::vector<char>& bytes) {
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (char b : bytes) crc = table[(crc ^ uint8_t(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

bool IsGzip(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

bool Gunzip(const uint8_t* data, size_t size, size_t maxOutput, std::vector<char>* out) {
    out->clear();
    // Header: magic, method 8 (deflate), flags, time, extra flags, system; then the optional
    // extra field, name, comment and header checksum the flags announce.
    if (size < 18 || !IsGzip(data, size) || data[2] != 8 || (data[3] & 0xE0) != 0) return false;
    const uint8_t flags = data[3];
    size_t pos = 10;
    if (flags & 4) {
        if (pos + 2 > size) return false;
        // May land beyond the input; the steps below tolerate that, and the test after them
        // refuses it.
        pos += 2 + (size_t(data[pos]) | size_t(data[pos + 1]) << 8);
    }
    for (uint8_t zeroEnded : {uint8_t(8), uint8_t(16)}) {
        if (!(flags & zeroEnded)) continue;
        while (pos < size && data[pos] != 0) ++pos;
        ++pos;
    }
    if (flags & 2) pos += 2;
    if (pos >= size) return false;

    BitReader in(data, size, pos);
    bool last = false;
    while (!last) {
        last = in.Bits(1) != 0;
        const uint32_t type = in.Bits(2);
        if (in.failed()) return false;
        bool ok = false;
        if (type == 0) {
            in.AlignToByte();
            uint8_t b[4];
            for (uint8_t& byte : b)
                if (!in.Byte(&byte)) return false;
            // The length comes twice, the second time inverted: 5 is stored as 05 00 FA FF.
            const size_t length = size_t(b[0]) | size_t(b[1]) << 8;
            if ((b[0] ^ b[2]) != 0xFF || (b[1] ^ b[3]) != 0xFF || length > maxOutput - out->size()) return false;
            ok = true;
            for (size_t i = 0; i < length && ok; ++i) {
                uint8_t byte = 0;
                ok = in.Byte(&byte);
                out->push_back(char(byte));
            }
        } else if (type == 1) {
            ok = InflateFixed(&in, maxOutput, out);
        } else if (type == 2) {
            ok = InflateDynamic(&in, maxOutput, out);
        }
        if (!ok) return false;
    }
    // Trailer: CRC-32 and length (mod 2^32) of the data, from the next whole byte.
    in.AlignToByte();
    uint8_t t[8];
    for (uint8_t& byte : t)
        if (!in.Byte(&byte)) return false;
    auto word = [&](int at) {
        return uint32_t(t[at]) | uint32_t(t[at + 1]) << 8 | uint32_t(t[at + 2]) << 16 | uint32_t(t[at + 3]) << 24;
    };
    return word(0) == Crc32(*out) && word(4) == uint32_t(out->size());
}

}  // namespace svg

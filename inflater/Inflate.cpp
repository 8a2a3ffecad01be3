#include "Inflate.h"

#include <cstring>
#include <memory>
#include <new>

namespace inflater {
namespace {

// Table entries: symbol (or subtable offset) in bits 0..15, code length in bits 16..23 (0: no
// code has these bits), subtable index bits in 24..31 (0: a symbol, not a subtable).
constexpr int kLengthPrimaryBits = 10;
constexpr int kDistancePrimaryBits = 8;
constexpr int kCodeLengthPrimaryBits = 7;  // the longest code-length code: no subtables
// Every symbol longer than the primary index may open a subtable of its own at worst.
constexpr size_t kLengthTableSize = (size_t(1) << kLengthPrimaryBits) + 288 * 32;
constexpr size_t kDistanceTableSize = (size_t(1) << kDistancePrimaryBits) + 32 * 128;
constexpr size_t kCodeLengthTableSize = size_t(1) << kCodeLengthPrimaryBits;

constexpr size_t kWindow = 32768;                     // farthest a distance reaches
constexpr size_t kDiscardBuffer = 3 * kWindow;        // history plus room to decode into
constexpr size_t kProgressStep = 65536;               // output between two Progress reports
constexpr uint64_t kMaxTotal = uint64_t(0xFFFFFFFF);  // stb_image's buffer cannot grow past this
// A block may only start while the input read so far is at most twice the output plus this.
constexpr uint64_t kInputSlack = 65536;

constexpr uint16_t kLengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                      17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                      99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
constexpr uint16_t kDistanceBase[32] = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6, 6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 0, 0};

uint32_t Reverse(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    return reversed;
}

// A canonical code for `n` symbols of the given lengths (0: unused), as a primary table indexed by
// the next `primary` input bits with subtables for longer codes. False for an over-subscribed set.
// `counts`/`first`/`symbols` keep the canonical form for the bit-at-a-time reference decoder.
struct Code {
    uint32_t* table = nullptr;
    int primary = 0;
    uint16_t counts[16] = {};
    uint16_t symbols[288] = {};
};

bool BuildCode(const uint8_t* lengths, int n, Code* code) {
    uint16_t* counts = code->counts;
    std::memset(counts, 0, sizeof(code->counts));
    for (int s = 0; s < n; ++s) ++counts[lengths[s]];
    counts[0] = 0;
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left = 2 * left - counts[len];
        if (left < 0) return false;
    }
    uint16_t next[16] = {};
    uint16_t offsets[16] = {};
    for (int len = 1; len < 15; ++len) {
        next[len + 1] = uint16_t((next[len] + counts[len]) << 1);
        offsets[len + 1] = uint16_t(offsets[len] + counts[len]);
    }
    const int primary = code->primary;
    const uint32_t mask = (1u << primary) - 1;
    uint32_t* table = code->table;
    std::memset(table, 0, sizeof(uint32_t) << primary);
    uint32_t reversed[288];
    uint8_t subBits[1 << kLengthPrimaryBits] = {};
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        code->symbols[offsets[len]++] = uint16_t(s);
        reversed[s] = Reverse(next[len]++, len);
        if (len <= primary) {
            for (uint32_t i = reversed[s]; i <= mask; i += 1u << len)
                table[i] = uint32_t(s) | uint32_t(len) << 16;
        } else {
            uint8_t& bits = subBits[reversed[s] & mask];
            if (len - primary > bits) bits = uint8_t(len - primary);
        }
    }
    uint32_t offset = mask + 1;
    for (uint32_t p = 0; p <= mask; ++p) {
        if (!subBits[p]) continue;
        table[p] = offset | uint32_t(subBits[p]) << 24;
        std::memset(table + offset, 0, sizeof(uint32_t) << subBits[p]);
        offset += 1u << subBits[p];
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len <= primary) continue;
        const uint32_t entry = table[reversed[s] & mask];
        uint32_t* sub = table + (entry & 0xFFFF);
        for (uint32_t i = reversed[s] >> primary; i < (1u << (entry >> 24));
             i += 1u << (len - primary))
            sub[i] = uint32_t(s) | uint32_t(len) << 16;
    }
    return true;
}

// The codes of dynamic blocks, allocated at the first such block of a stream.
struct DynamicCodes {
    uint32_t length[kLengthTableSize];
    uint32_t distance[kDistanceTableSize];
    uint32_t codeLength[kCodeLengthTableSize];
    Code lengths, distances, codeLengths;
};

// The fixed codes of block type 1 (no code longer than the primary indexes, so no subtables),
// built once per process and only read after that.
struct FixedCodes {
    uint32_t length[size_t(1) << kLengthPrimaryBits];
    uint32_t distance[size_t(1) << kDistancePrimaryBits];
    Code lengths, distances;
    FixedCodes() {
        uint8_t sizes[288 + 32];
        for (int s = 0; s < 288; ++s) sizes[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        for (int s = 288; s < 320; ++s) sizes[s] = 5;
        lengths.table = length;
        lengths.primary = kLengthPrimaryBits;
        distances.table = distance;
        distances.primary = kDistancePrimaryBits;
        BuildCode(sizes, 288, &lengths);
        BuildCode(sizes + 288, 32, &distances);
    }
};

const FixedCodes& TheFixedCodes() {
    static const FixedCodes codes;
    return codes;
}

template <bool kFast>
class Decoder {
public:
    // Output to the buffer `out` of `capacity` bytes, or, with a sink, `capacity` bytes to it.
    Decoder(const uint8_t* in, size_t size, uint8_t* out, size_t capacity, Excess excess,
            Progress* progress, Sink* sink, uint64_t sinkCapacity)
        : in_(in),
          size_(size),
          user_(out),
          base_(out),
          pos_(out),
          end_(out + capacity),
          excess_(excess),
          progress_(progress),
          sink_(sink),
          sinkLeft_(sinkCapacity) {}

    // The sink also gets what was decoded before a failure, as a buffer would hold it.
    Status Run(Wrapper wrapper) {
        const Status status = Blocks(wrapper);
        if (!sink_ || status == Status::kStopped || Hand()) return status;
        return status == Status::kOk ? Status::kStopped : status;
    }

    size_t written() const {
        if (sink_) return size_t(handed_);
        return base_ == user_ ? size_t(pos_ - user_) : size_t(end_user_ - user_);
    }
    uint64_t total() const { return dropped_ + uint64_t(pos_ - base_); }
    size_t end() const {
        const uint64_t bitsUsed = (uint64_t(at_) + beyond_) * 8 - uint64_t(count_);
        const uint64_t bytes = (bitsUsed + 7) / 8;
        return bytes < size_ ? size_t(bytes) : size_;
    }

private:
    // The zlib header and the blocks up to the final one.
    Status Blocks(Wrapper wrapper) {
        if (wrapper == Wrapper::kZlib) {
            const uint32_t cmf = size_ > 0 ? in_[0] : 0, flg = size_ > 1 ? in_[1] : 0;
            if (size_ <= 2 || (cmf * 256 + flg) % 31 != 0 || (flg & 32) || (cmf & 15) != 8)
                return Status::kCorrupt;
            at_ = 2;
        }
        bool final = false;
        while (!final) {
            if (uint64_t(at_) > 2 * total() + kInputSlack) return Status::kCorrupt;
            final = Receive(1) != 0;
            const uint32_t type = Receive(2);
            Status status = Status::kCorrupt;
            if (type == 0) {
                status = Stored();
            } else if (type == 1) {
                status = Fixed();
            } else if (type == 2) {
                status = Dynamic();
            }
            if (status != Status::kOk) return status;
            Report();
        }
        return Status::kOk;
    }

    // The buffer holds `count_` bits, refilled to 25..32 bits whenever a code is about to be read
    // with fewer than 16, or `n` bits with fewer than `n`: the same moments and amounts as
    // stb_image, so that the end of the input is met exactly where it meets it.
    void Fill() {
        if (kFast && size_ - at_ >= 8) {
            uint64_t word;
            std::memcpy(&word, in_ + at_, 8);  // little-endian hosts only, as everything here
            bits_ |= word << count_;
            const int bytes = (32 - count_) >> 3;
            at_ += size_t(bytes);
            count_ += bytes * 8;
            return;
        }
        while (count_ <= 24) {
            uint64_t byte = 0;
            if (at_ < size_) {
                byte = in_[at_++];
            } else {
                ++beyond_;
            }
            bits_ |= byte << count_;
            count_ += 8;
        }
    }
    uint32_t Receive(int n) {
        if (count_ < n) Fill();
        const uint32_t value = uint32_t(bits_ & ((uint64_t(1) << n) - 1));
        bits_ >>= n;
        count_ -= n;
        return value;
    }
    // The next symbol of `code`, or -1 for bits that are no code of it or input that ran out.
    int DecodeSymbol(const Code& code) {
        if (count_ < 16) {
            if (at_ >= size_) return -1;
            Fill();
        }
        if (kFast) {
            uint32_t entry = code.table[bits_ & ((1u << code.primary) - 1)];
            if (entry >> 24)
                entry = code.table[(entry & 0xFFFF) +
                                   ((bits_ >> code.primary) & ((1u << (entry >> 24)) - 1))];
            const int len = int(entry >> 16) & 0xFF;
            if (len == 0) return -1;
            bits_ >>= len;
            count_ -= len;
            return int(entry & 0xFFFF);
        }
        int value = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            value |= int(bits_ & 1);
            bits_ >>= 1;
            --count_;
            const int count = code.counts[len];
            if (value - first < count) return code.symbols[index + value - first];
            index += count;
            first = (first + count) << 1;
            value <<= 1;
        }
        return -1;
    }

    // Tells the follower which bytes are done with, when there is one and the position has moved
    // on far enough since the last report. Only bytes of the caller's buffer count.
    void Report() {
        if (!progress_ || base_ != user_) return;
        const size_t at = size_t(pos_ - user_);
        if (at < nextReport_) return;
        progress_->settled.store(at - kWindow, std::memory_order_release);
        nextReport_ = at + kProgressStep;
    }

    // Makes room for one more byte when the current buffer is full: fails (Excess::kFail) or
    // moves on to the discard window, keeping the last 32 KiB as history.
    // With a sink, the window also stops where the sink's capacity ends, so that the first byte
    // past it is met here, as the end of a buffer would be.
    bool Room() {
        if (sink_) {
            if (!Hand()) return stopped_ = true, false;
            if (sinkLeft_ == 0 && excess_ == Excess::kFail) return false;
        } else if (excess_ == Excess::kFail) {
            return false;
        }
        if (!window_) {
            window_.reset(new (std::nothrow) uint8_t[kDiscardBuffer]);
            if (!window_) return noMemory_ = true, false;
            end_user_ = pos_;
        }
        const size_t have = size_t(pos_ - base_);
        const size_t keep = have < kWindow ? have : kWindow;
        if (keep > 0) std::memmove(window_.get(), pos_ - keep, keep);
        dropped_ += have - keep;
        if (dropped_ > kMaxTotal) return false;
        base_ = window_.get();
        pos_ = base_ + keep;
        end_ = base_ + kDiscardBuffer;
        handFrom_ = pos_;
        if (sinkLeft_ > 0 && sinkLeft_ < kDiscardBuffer - keep) end_ = pos_ + sinkLeft_;
        return true;
    }

    // Gives the sink the bytes decoded since the last time, up to its capacity.
    bool Hand() {
        const size_t have = size_t(pos_ - handFrom_);
        const size_t count = have < sinkLeft_ ? have : size_t(sinkLeft_);
        handFrom_ = pos_;
        if (count == 0) return true;
        sinkLeft_ -= count;
        handed_ += count;
        return sink_->Take(pos_ - have, count);
    }

    Status Stored() {
        // The rest of the current byte is dropped; the header and data follow on whole bytes.
        Receive(count_ & 7);
        // Buffered whole bytes go back to the input, zero bytes read past its end included (a
        // header that needs them fails, as in stb_image).
        const uint64_t from64 = uint64_t(at_) + beyond_ - uint64_t(count_ >> 3);
        if (from64 + 4 > size_) return Status::kCorrupt;
        const size_t from = size_t(from64);
        bits_ = 0;
        count_ = 0;
        const size_t length = size_t(in_[from]) | size_t(in_[from + 1]) << 8;
        const size_t check = size_t(in_[from + 2]) | size_t(in_[from + 3]) << 8;
        if (check != (length ^ 0xFFFF) || size_ - from - 4 < length) return Status::kCorrupt;
        const uint8_t* data = in_ + from + 4;
        at_ = from + 4 + length;
        size_t done = 0;
        while (done < length) {
            if (pos_ == end_ && !Room()) return Failed();
            size_t n = size_t(end_ - pos_);
            if (n > length - done) n = length - done;
            std::memcpy(pos_, data + done, n);
            pos_ += n;
            done += n;
        }
        return Status::kOk;
    }

    Status Fixed() {
        lengths_ = &TheFixedCodes().lengths;
        distances_ = &TheFixedCodes().distances;
        return Codes();
    }

    Status Dynamic() {
        if (!dynamic_) {
            dynamic_.reset(new (std::nothrow) DynamicCodes);
            if (!dynamic_) return noMemory_ = true, Status::kNoMemory;
            dynamic_->lengths.table = dynamic_->length;
            dynamic_->lengths.primary = kLengthPrimaryBits;
            dynamic_->distances.table = dynamic_->distance;
            dynamic_->distances.primary = kDistancePrimaryBits;
            dynamic_->codeLengths.table = dynamic_->codeLength;
            dynamic_->codeLengths.primary = kCodeLengthPrimaryBits;
        }
        Code& codeLengths = dynamic_->codeLengths;
        const int nLengths = int(Receive(5)) + 257, nDistances = int(Receive(5)) + 1;
        const int nCodes = int(Receive(4)) + 4;
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        uint8_t sizes[19] = {};
        for (int i = 0; i < nCodes; ++i) sizes[kOrder[i]] = uint8_t(Receive(3));
        if (!BuildCode(sizes, 19, &codeLengths)) return Status::kCorrupt;
        uint8_t lengths[288 + 32];
        const int total = nLengths + nDistances;
        int n = 0;
        while (n < total) {
            const int symbol = DecodeSymbol(codeLengths);
            if (symbol < 0) return Status::kCorrupt;
            if (symbol < 16) {
                lengths[n++] = uint8_t(symbol);
                continue;
            }
            uint8_t fill = 0;
            int repeat;
            if (symbol == 16) {
                repeat = int(Receive(2)) + 3;
                if (n == 0) return Status::kCorrupt;
                fill = lengths[n - 1];
            } else if (symbol == 17) {
                repeat = int(Receive(3)) + 3;
            } else {
                repeat = int(Receive(7)) + 11;
            }
            if (total - n < repeat) return Status::kCorrupt;
            std::memset(lengths + n, fill, size_t(repeat));
            n += repeat;
        }
        if (!BuildCode(lengths, nLengths, &dynamic_->lengths) ||
            !BuildCode(lengths + nLengths, nDistances, &dynamic_->distances))
            return Status::kCorrupt;
        lengths_ = &dynamic_->lengths;
        distances_ = &dynamic_->distances;
        return Codes();
    }

    Status Failed() const {
        if (noMemory_) return Status::kNoMemory;
        if (stopped_) return Status::kStopped;
        if (sink_ && sinkLeft_ == 0 && excess_ == Excess::kFail) return Status::kOutputFull;
        return excess_ == Excess::kFail ? Status::kOutputFull : Status::kCorrupt;
    }

    // One block's symbols up to its end code.
    Status Codes() {
        for (;;) {
            int symbol = DecodeSymbol(*lengths_);
            if (symbol < 0) return Status::kCorrupt;
            if (symbol < 256) {
                if (pos_ == end_ && !Room()) return Failed();
                *pos_++ = uint8_t(symbol);
                continue;
            }
            if (symbol == 256) return Status::kOk;
            symbol -= 257;
            size_t length = kLengthBase[symbol];
            if (kLengthExtra[symbol]) length += Receive(kLengthExtra[symbol]);
            const int d = DecodeSymbol(*distances_);
            if (d < 0) return Status::kCorrupt;
            size_t distance = kDistanceBase[d];
            if (kDistanceExtra[d]) distance += Receive(kDistanceExtra[d]);
            if (distance > total()) return Status::kCorrupt;
            if (kFast && size_t(end_ - pos_) >= length + 16) {
                Copy(distance, length);
                Report();
                continue;
            }
            for (size_t i = 0; i < length; ++i) {
                if (pos_ == end_ && !Room()) return Failed();
                // Distance 0 (codes 30 and 31) reads the byte about to be written: stb_image
                // leaves it as its fresh buffer held it; here it is zero.
                *pos_ = distance ? pos_[-ptrdiff_t(distance)] : 0;
                ++pos_;
            }
        }
    }

    // A copy with at least 16 bytes of room beyond it, which the wide copies may overwrite.
    void Copy(size_t distance, size_t length) {
        uint8_t* to = pos_;
        pos_ += length;
        if (distance >= 16) {
            const uint8_t* from = to - distance;
            for (size_t i = 0; i < length; i += 16) std::memcpy(to + i, from + i, 16);
        } else if (distance == 1) {
            std::memset(to, to[-1], length);
        } else if (distance == 0) {
            std::memset(to, 0, length);
        } else {
            // The bytes repeat with the distance as their period, so also with `step`, the first
            // multiple of it that is at least 8: after `step` bytes one at a time, eight-byte
            // copies from `step` back never read a byte not yet written.
            const size_t step = distance * ((8 + distance - 1) / distance);
            const uint8_t* from = to - distance;
            const size_t head = step < length ? step : length;
            for (size_t i = 0; i < head; ++i) to[i] = from[i];
            for (size_t i = head; i < length; i += 8) std::memcpy(to + i, to + i - step, 8);
        }
    }

    const uint8_t* in_;
    size_t size_;
    size_t at_ = 0;
    uint64_t beyond_ = 0;  // zero bytes taken past the end of the input
    uint64_t bits_ = 0;
    int count_ = 0;

    uint8_t* user_;
    uint8_t* end_user_ = nullptr;  // where the caller's buffer was full, once the window is in use
    uint8_t* base_;
    uint8_t* pos_;
    uint8_t* end_;
    uint64_t dropped_ = 0;
    Excess excess_;
    Progress* progress_;
    size_t nextReport_ = kWindow + kProgressStep;  // output needed before the next report
    std::unique_ptr<uint8_t[]> window_;
    bool noMemory_ = false;
    Sink* sink_;
    uint64_t sinkLeft_;            // bytes the sink takes yet
    uint64_t handed_ = 0;          // bytes the sink has taken
    uint8_t* handFrom_ = nullptr;  // the first byte of the window not yet handed over
    bool stopped_ = false;

    const Code* lengths_ = nullptr;  // the current block's codes
    const Code* distances_ = nullptr;
    std::unique_ptr<DynamicCodes> dynamic_;
};

template <bool kFast>
Result Run(const uint8_t* in, size_t inSize, Wrapper wrapper, uint8_t* out, size_t capacity,
           Excess excess, Progress* progress, Sink* sink = nullptr, uint64_t sinkCapacity = 0) {
    Result result;
    Decoder<kFast> decoder(in, inSize, out, capacity, excess, progress, sink, sinkCapacity);
    result.status = decoder.Run(wrapper);
    result.written = decoder.written();
    result.total = decoder.total();
    result.end = decoder.end();
    if (progress) {
        progress->settled.store(result.written, std::memory_order_release);
        progress->finished.store(true, std::memory_order_release);
    }
    return result;
}

}  // namespace

Result Inflate(const uint8_t* in, size_t inSize, Wrapper wrapper, uint8_t* out, size_t capacity,
               Excess excess, Progress* progress) {
    return Run<true>(in, inSize, wrapper, out, capacity, excess, progress);
}

Result InflateToSink(const uint8_t* in, size_t inSize, Wrapper wrapper, Sink& sink,
                     uint64_t capacity, Excess excess) {
    return Run<true>(in, inSize, wrapper, nullptr, 0, excess, nullptr, &sink, capacity);
}

Result InflateReference(const uint8_t* in, size_t inSize, Wrapper wrapper, uint8_t* out,
                        size_t capacity, Excess excess) {
    return Run<false>(in, inSize, wrapper, out, capacity, excess, nullptr);
}

}  // namespace inflater

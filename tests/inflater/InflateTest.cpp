// The inflater against zlib's encoder and decoder, and its fast paths against the bit-at-a-time
// reference: the same status, bytes, total and end on every stream, sound or damaged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Deflate.h"
#include "inflater/Inflate.h"

namespace {

using inflater::Excess;
using inflater::Status;
using inflater::Wrapper;

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int level, int strategy,
                              int windowBits) {
    return tests::inflater::Compress(data.data(), data.size(), level, strategy, windowBits);
}

// Text-like, run-heavy and random data, so every code length, match length and distance occurs.
std::vector<uint8_t> Sample(size_t size, int kind, uint32_t seed) {
    std::vector<uint8_t> data(size);
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        const uint8_t r = uint8_t(state >> 24);
        if (kind == 0) {
            data[i] = r;
        } else if (kind == 1) {
            data[i] = i > 40 && (r & 3) ? data[i - 1 - (r >> 3) % 40] : uint8_t('a' + r % 26);
        } else {
            data[i] = uint8_t((i / 1000) * 7 + ((r & 15) == 0 ? r : 0));
        }
    }
    return data;
}

struct Outcome {
    inflater::Result result;
    std::vector<uint8_t> bytes;
};

Outcome Decode(bool fast, const std::vector<uint8_t>& in, Wrapper wrapper, size_t capacity,
               Excess excess) {
    Outcome o;
    o.bytes.assign(capacity, 0xEE);
    o.result =
        fast ? inflater::Inflate(in.data(), in.size(), wrapper, o.bytes.data(), capacity, excess)
             : inflater::InflateReference(in.data(), in.size(), wrapper, o.bytes.data(), capacity,
                                          excess);
    o.bytes.resize(o.result.written);
    return o;
}

void ExpectSameOutcome(const Outcome& a, const Outcome& b, const std::string& what) {
    EXPECT_EQ(int(a.result.status), int(b.result.status)) << what;
    EXPECT_EQ(a.result.written, b.result.written) << what;
    EXPECT_EQ(a.result.total, b.result.total) << what;
    if (a.result.status == Status::kOk) {
        EXPECT_EQ(a.result.end, b.result.end) << what;
    }
    EXPECT_TRUE(a.bytes == b.bytes) << what;
}

TEST(Inflate, DecodesWhatZlibWritesAtEveryLevelAndStrategy) {
    for (size_t size : {size_t(0), size_t(1), size_t(300), size_t(70000), size_t(400000)}) {
        for (int kind = 0; kind < 3; ++kind) {
            const std::vector<uint8_t> data = Sample(size, kind, uint32_t(size + kind));
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                for (int level : {0, 1, 6, 9}) {
                    const std::string what =
                        "size " + std::to_string(size) + " kind " + std::to_string(kind) +
                        " strategy " + std::to_string(strategy) + " level " + std::to_string(level);
                    const std::vector<uint8_t> zlib = Compress(data, level, strategy, 15);
                    const Outcome fast = Decode(true, zlib, Wrapper::kZlib, size, Excess::kFail);
                    ASSERT_EQ(int(fast.result.status), int(Status::kOk)) << what;
                    EXPECT_TRUE(fast.bytes == data) << what;
                    EXPECT_EQ(fast.result.end, zlib.size() - 4) << what;  // the Adler-32 follows
                    ExpectSameOutcome(
                        fast, Decode(false, zlib, Wrapper::kZlib, size, Excess::kFail), what);
                    // Bare deflate data followed by a trailer, as in a gzip member.
                    std::vector<uint8_t> raw = Compress(data, level, strategy, -15);
                    const size_t rawSize = raw.size();
                    raw.insert(raw.end(), 8, 0);
                    const Outcome bare = Decode(true, raw, Wrapper::kRaw, size, Excess::kFail);
                    EXPECT_EQ(int(bare.result.status), int(Status::kOk)) << what;
                    EXPECT_TRUE(bare.bytes == data && bare.result.end == rawSize) << what;
                }
            }
        }
    }
}

TEST(Inflate, OutputBeyondTheBufferFailsOrIsCountedAndDropped) {
    const std::vector<uint8_t> data = Sample(200000, 1, 5);
    const std::vector<uint8_t> zlib = Compress(data, 6, Z_DEFAULT_STRATEGY, 15);
    for (size_t capacity : {size_t(0), size_t(1), size_t(1000), size_t(40000), size_t(199999)}) {
        const std::string what = "capacity " + std::to_string(capacity);
        const Outcome full = Decode(true, zlib, Wrapper::kZlib, capacity, Excess::kFail);
        EXPECT_EQ(int(full.result.status), int(Status::kOutputFull)) << what;
        EXPECT_LE(full.result.written, capacity) << what;
        EXPECT_GT(full.result.written + 258, capacity) << what;
        EXPECT_TRUE(std::equal(full.bytes.begin(), full.bytes.end(), data.begin())) << what;
        ExpectSameOutcome(full, Decode(false, zlib, Wrapper::kZlib, capacity, Excess::kFail), what);
        const Outcome kept = Decode(true, zlib, Wrapper::kZlib, capacity, Excess::kDiscard);
        EXPECT_EQ(int(kept.result.status), int(Status::kOk)) << what;
        EXPECT_EQ(kept.result.written, capacity) << what;
        EXPECT_EQ(kept.result.total, data.size()) << what;
        EXPECT_TRUE(std::equal(kept.bytes.begin(), kept.bytes.end(), data.begin())) << what;
        ExpectSameOutcome(kept, Decode(false, zlib, Wrapper::kZlib, capacity, Excess::kDiscard),
                          what);
    }
}

// Collects what InflateToSink hands over, optionally refusing the piece after `refuseAfter`.
class Collector : public inflater::Sink {
public:
    explicit Collector(size_t refuseAfter = SIZE_MAX) : refuseAfter_(refuseAfter) {}
    bool Take(const uint8_t* bytes, size_t count) override {
        EXPECT_GT(count, 0u);
        EXPECT_LE(count, size_t(96) << 10);
        if (pieces_++ == refuseAfter_) return false;
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }
    std::vector<uint8_t> bytes_;
    size_t pieces_ = 0;

private:
    size_t refuseAfter_;
};

// The sink gets exactly what a buffer of its capacity would hold, with the same status, counts
// and end, on sound, cut and damaged streams of stored, fixed and dynamic blocks, for capacities
// around the window's size and the output's.
TEST(Inflate, ASinkGetsWhatABufferOfItsCapacityWouldHold) {
    for (int level : {0, 1, 9}) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            const std::vector<uint8_t> data = Sample(300000, level % 3, uint32_t(level + strategy));
            const std::vector<uint8_t> zlib = Compress(data, level, strategy, 15);
            std::vector<uint8_t> damaged = zlib;
            damaged[damaged.size() / 2] ^= 0x10;
            const std::vector<uint8_t> cut(zlib.begin(), zlib.begin() + long(zlib.size() * 2 / 3));
            const std::vector<uint8_t>* streams[] = {&zlib, &damaged, &cut};
            for (const std::vector<uint8_t>* stream : streams) {
                for (size_t capacity :
                     {size_t(0), size_t(1), size_t(1000), size_t(98304), size_t(98305),
                      size_t(150001), data.size() - 1, data.size(), data.size() + 1}) {
                    for (Excess excess : {Excess::kFail, Excess::kDiscard}) {
                        const std::string what = "level " + std::to_string(level) + ", strategy " +
                                                 std::to_string(strategy) + ", stream " +
                                                 std::to_string(stream == &zlib      ? 0
                                                                : stream == &damaged ? 1
                                                                                     : 2) +
                                                 ", capacity " + std::to_string(capacity) +
                                                 ", excess " + std::to_string(int(excess));
                        Outcome sunk;
                        Collector sink;
                        sunk.result = inflater::InflateToSink(
                            stream->data(), stream->size(), Wrapper::kZlib, sink, capacity, excess);
                        sunk.bytes = sink.bytes_;
                        ExpectSameOutcome(
                            sunk, Decode(true, *stream, Wrapper::kZlib, capacity, excess), what);
                    }
                }
            }
        }
    }
}

TEST(Inflate, ASinkThatRefusesStopsTheDecoding) {
    const std::vector<uint8_t> data = Sample(500000, 1, 9);
    const std::vector<uint8_t> zlib = Compress(data, 6, Z_DEFAULT_STRATEGY, 15);
    Collector sink(2);
    const inflater::Result r = inflater::InflateToSink(zlib.data(), zlib.size(), Wrapper::kZlib,
                                                       sink, data.size(), Excess::kFail);
    EXPECT_EQ(int(r.status), int(Status::kStopped));
    EXPECT_EQ(sink.pieces_, 3u);
    EXPECT_LT(r.total, data.size());
    EXPECT_TRUE(std::equal(sink.bytes_.begin(), sink.bytes_.end(), data.begin()));
}

// A second thread takes each byte as soon as it is reported settled, checks it and overwrites it.
// Were a byte reported while the decoder could still copy from it, later output would come out
// wrong. Data with matches near the farthest distance; stored, fixed-code and dynamic blocks; a
// buffer that holds the whole output and one that holds half of it.
TEST(Inflate, SettledBytesMayBeUsedAndOverwrittenWhileDecoding) {
    std::vector<uint8_t> data = Sample(2 << 20, 0, 3);
    for (size_t i = 32768; i < data.size(); ++i) {
        if (data[i] & 7) data[i] = data[i - 32000 - (data[i] & 0xF8)];
    }
    for (int level : {0, 1, 6}) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            const std::vector<uint8_t> zlib = Compress(data, level, strategy, 15);
            for (size_t capacity : {data.size(), data.size() / 2}) {
                const std::string what = "level " + std::to_string(level) + ", strategy " +
                                         std::to_string(strategy) + ", capacity " +
                                         std::to_string(capacity);
                std::vector<uint8_t> out(capacity);
                inflater::Progress progress;
                size_t seen = 0, wrong = 0, reportsBeforeTheEnd = 0;
                std::thread follower([&] {
                    for (;;) {
                        const bool finished = progress.finished.load(std::memory_order_acquire);
                        const size_t settled = progress.settled.load(std::memory_order_acquire);
                        if (settled > seen && !finished) ++reportsBeforeTheEnd;
                        for (; seen < settled; ++seen) {
                            if (out[seen] != data[seen]) ++wrong;
                            out[seen] = 0xEE;
                        }
                        if (finished) return;
                        std::this_thread::yield();
                    }
                });
                const inflater::Result r =
                    inflater::Inflate(zlib.data(), zlib.size(), Wrapper::kZlib, out.data(),
                                      capacity, Excess::kDiscard, &progress);
                follower.join();
                EXPECT_EQ(int(r.status), int(Status::kOk)) << what;
                EXPECT_EQ(r.total, data.size()) << what;
                EXPECT_EQ(seen, capacity) << what;
                EXPECT_EQ(wrong, 0u)
                    << what << " (" << reportsBeforeTheEnd << " reports taken before the end)";
            }
        }
    }
}

// Every single-bit change and cut of a few streams, stored, fixed and dynamic blocks: zlib says
// which of them are sound; the fast decoder matches the reference on all of them.
TEST(Inflate, DamagedAndCutStreamsMatchTheReference) {
    for (int level : {0, 1, 9}) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            const std::vector<uint8_t> data = Sample(3000, 1, uint32_t(level * 10 + strategy));
            const std::vector<uint8_t> zlib = Compress(data, level, strategy, 15);
            for (size_t n = 0; n <= zlib.size(); ++n) {
                const std::vector<uint8_t> cut(zlib.begin(), zlib.begin() + long(n));
                for (Excess excess : {Excess::kFail, Excess::kDiscard}) {
                    ExpectSameOutcome(Decode(true, cut, Wrapper::kZlib, 2000, excess),
                                      Decode(false, cut, Wrapper::kZlib, 2000, excess),
                                      "cut " + std::to_string(n));
                }
            }
            for (size_t at = 0; at < zlib.size(); ++at) {
                for (int bit = 0; bit < 8; ++bit) {
                    std::vector<uint8_t> damaged = zlib;
                    damaged[at] ^= uint8_t(1 << bit);
                    const std::string what =
                        "byte " + std::to_string(at) + " bit " + std::to_string(bit);
                    const Outcome fast =
                        Decode(true, damaged, Wrapper::kZlib, 4000, Excess::kDiscard);
                    ExpectSameOutcome(
                        fast, Decode(false, damaged, Wrapper::kZlib, 4000, Excess::kDiscard), what);
                    // Whatever zlib accepts whole (Adler-32 included) we decode to the same bytes.
                    std::vector<uint8_t> expected(8000);
                    uLongf n = uLongf(expected.size());
                    if (uncompress(expected.data(), &n, damaged.data(), uLong(damaged.size())) ==
                        Z_OK) {
                        expected.resize(n);
                        EXPECT_EQ(fast.result.total, n) << what;
                        EXPECT_TRUE(
                            std::equal(fast.bytes.begin(), fast.bytes.end(), expected.begin()))
                            << what;
                    }
                }
            }
        }
    }
}

// Hand-made streams for what zlib never writes but stb_image accepts: an incomplete code, the
// length codes 286 and 287, the distance codes 30 and 31, input that ends inside the last code.
TEST(Inflate, StreamsZlibNeverWritesDecodeAsStbImageDecodesThem) {
    struct Bits {
        std::vector<uint8_t> bytes;
        int used = 0;
        void Put(uint32_t value, int count) {  // low bit first
            for (int i = 0; i < count; ++i) {
                if (used == 0) bytes.push_back(0);
                bytes.back() |= uint8_t(((value >> i) & 1) << used);
                used = (used + 1) & 7;
            }
        }
        void Code(uint32_t code, int length) {  // Huffman codes go most significant bit first
            for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1, 1);
        }
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        Status status;
        std::vector<uint8_t> output;
    };
    std::vector<Case> cases;
    {
        Bits b;  // fixed codes: 'A', length code 286 (no bytes) with distance code 30, 'B', end
        b.Put(1, 1), b.Put(1, 2);
        b.Code(0x30 + 'A', 8);
        b.Code(0xC0 + 6, 8);  // 286
        b.Code(30, 5);
        b.Code(0x30 + 'B', 8);
        b.Code(0, 7);
        b.bytes.insert(b.bytes.end(), 4, 0);
        cases.push_back({"length code 286 copies nothing", b.bytes, Status::kOk, {'A', 'B'}});
    }
    {
        Bits b;  // fixed codes: 'A', length 3 at distance code 31 (distance 0: zero bytes), end
        b.Put(1, 1), b.Put(1, 2);
        b.Code(0x30 + 'A', 8);
        b.Code(1, 7);  // 257: length 3
        b.Code(31, 5);
        b.Code(0, 7);
        b.bytes.insert(b.bytes.end(), 4, 0);
        cases.push_back({"distance code 31 writes zeros", b.bytes, Status::kOk, {'A', 0, 0, 0}});
    }
    {
        Bits b;  // fixed codes: 'A' then the end code, which lies in the zero bytes past the input
        b.Put(1, 1), b.Put(1, 2);
        b.Code(0x30 + 'A', 8);
        cases.push_back(
            {"an end code in the zero bytes past the input", b.bytes, Status::kOk, {'A'}});
    }
    {
        Bits b;  // dynamic: literal/length code with only 'A' (length 1) and end (length 1) is
                 // complete; a distance code of one length-2 code is incomplete and never used
        b.Put(1, 1), b.Put(2, 2);
        b.Put(0, 5), b.Put(0, 5), b.Put(14, 4);  // 257 lengths, 1 distance, 18 code-length codes
        // Code-length code lengths in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1:
        // 18 and 1 and 2 get length 2, 0 gets length 2.
        const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
        for (int symbol : order)
            b.Put(symbol == 18 || symbol == 1 || symbol == 2 || symbol == 0 ? 2 : 0, 3);
        // Canonical codes: 0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11.
        b.Code(3, 2), b.Put(65 - 11, 7);           // 65 zeros
        b.Code(1, 2);                              // 'A': length 1
        b.Code(3, 2), b.Put(138 - 11, 7);          // 138 zeros (66..203)
        b.Code(3, 2), b.Put(52 - 11, 7);           // 52 zeros (204..255)
        b.Code(1, 2);                              // 256: length 1
        b.Code(2, 2);                              // distance 0: length 2 (incomplete)
        b.Code(0, 1), b.Code(0, 1), b.Code(1, 1);  // 'A' 'A' end
        b.bytes.insert(b.bytes.end(), 4, 0);
        cases.push_back({"an incomplete distance code", b.bytes, Status::kOk, {'A', 'A'}});
    }
    for (const Case& c : cases) {
        for (bool fast : {true, false}) {
            const Outcome o = Decode(fast, c.stream, Wrapper::kRaw, 64, Excess::kFail);
            EXPECT_EQ(int(o.result.status), int(c.status)) << c.what;
            EXPECT_TRUE(o.bytes == c.output) << c.what;
        }
    }
}

}  // namespace

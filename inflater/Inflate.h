// Deflate decoding (RFC 1951) for the PNG reader, gzip-compressed SVG and Deflate TIFF strips:
// one decoder, reading whole input spans from memory and writing into a buffer the caller sized.
//
// Acceptance follows stb_image's zlib reader exactly, because PNG masks must decode exactly as
// they did when stb_image read them, including files that bend the format:
//  - incomplete Huffman codes are accepted (a code that is never sent is never an error);
//    over-subscribed codes are refused;
//  - up to 288 literal/length and 32 distance codes may be declared; the length codes 286 and 287
//    copy nothing and the distance codes 30 and 31 mean distance 0, which writes zero bytes;
//  - input is read as if followed by zero bytes, but a code may only start while 16 bits are
//    buffered or input remains, with the buffer refilled to 25..32 bits exactly when stb_image
//    refills it, so a stream cut short decodes, or fails, exactly as there;
//  - the zlib header is checked (method 8, no preset dictionary, check bits); the Adler-32 trailer
//    and anything after the final block are ignored;
//  - one departure: a block may only start while the input read so far is at most twice the output
//    plus 64 KiB (kCorrupt otherwise). Stored blocks, fixed codes (9 bits a byte at most) and any
//    dynamic code an encoder builds stay far below; only runs of empty or nearly empty blocks get
//    there, and they would cost the decoder time for no output (tens of nanoseconds a block, so
//    seconds for a file of a few hundred MiB).
// gzip (Gunzip.h) adds its own CRC-32 and length check on top.
//
// Allocations: one block for the tables of dynamic Huffman codes (about 60 KiB) per call, taken
// at the first dynamic block (the fixed codes are built once per process and shared, so a stream
// of fixed blocks, as a tiny TIFF tile is, costs no allocation and no table building), and a
// 96 KiB window for output past the caller's buffer (Excess::kDiscard) or going to a Sink.
// Never throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace inflater {

enum class Status {
    kOk,          // the final block was reached
    kCorrupt,     // bad header, code, distance or block, or the input ran out
    kOutputFull,  // Excess::kFail and the data does not fit the output buffer
    kNoMemory,    // the tables or the window could not be allocated
    kStopped,     // the Sink refused the output
};

// What happens to output beyond the caller's buffer.
enum class Excess {
    kFail,     // stop with kOutputFull (`written` is then the bytes that fitted)
    kDiscard,  // keep decoding to the final block, counting but not keeping the excess (up to
               // 4 GiB in all, as stb_image's growing buffer; more is kCorrupt)
};

enum class Wrapper {
    kZlib,  // two-byte zlib header first (PNG, TIFF)
    kRaw,   // bare deflate data (gzip members, CgBI PNG files)
};

struct Result {
    Status status = Status::kCorrupt;
    size_t written = 0;  // bytes stored in the output buffer
    uint64_t total = 0;  // bytes the stream decoded to, kept or not
    size_t end = 0;      // kOk: input bytes up to the end of the final block's last byte
};

// Lets another thread work on the output while it is being decoded. The decoder raises `settled`
// (release order) to a count of bytes at the start of the output buffer that it will neither
// write nor read again: every 64 KiB or so of output, its position less the 32 KiB a distance
// may still copy from; when it returns, the bytes it stored (Result::written). `finished` is then
// raised after it. A reader that loads `settled` with acquire order may read those bytes and
// change them.
struct Progress {
    std::atomic<size_t> settled{0};
    std::atomic<bool> finished{false};
};

// Takes the output of InflateToSink as it is decoded, in order, in pieces of at most 96 KiB.
class Sink {
public:
    // The next `count` (at least 1) output bytes. False stops the decoding (Status::kStopped).
    virtual bool Take(const uint8_t* bytes, size_t count) = 0;

protected:
    ~Sink() = default;
};

// Decodes `in` (`inSize` bytes) into `out` (`capacity` bytes; may be null when 0), reporting to
// `progress` when it is not null.
Result Inflate(const uint8_t* in, size_t inSize, Wrapper wrapper, uint8_t* out, size_t capacity,
               Excess excess, Progress* progress = nullptr);

// Decodes `in` as Inflate does into a buffer of `capacity` bytes, but hands the output to `sink`
// instead of keeping it, so that output of any size takes a 96 KiB window: the first `capacity`
// bytes go to the sink, and output past them is as Excess says (kFail: kOutputFull at the first
// byte past them; kDiscard: decoded to the final block and counted, never handed over). Same
// status, `written` (bytes handed over), `total` and `end` as Inflate into a buffer of that size.
Result InflateToSink(const uint8_t* in, size_t inSize, Wrapper wrapper, Sink& sink,
                     uint64_t capacity, Excess excess);

// The same decoder with every fast path switched off: each code is read and each byte copied one
// at a time. The reference the fast paths are tested against; not for production use.
Result InflateReference(const uint8_t* in, size_t inSize, Wrapper wrapper, uint8_t* out,
                        size_t capacity, Excess excess);

}  // namespace inflater

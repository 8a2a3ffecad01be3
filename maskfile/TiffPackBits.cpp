/*
 * Expands PackBits data into the scratch piece, handing it to the sink each time it holds kPiece
 * bytes or more, until exactly dstSize bytes are out; input left after that is ignored.
 */
#include <cstring>

#include "TiffCodecs.h"

namespace maskfile {

namespace {
constexpr uint64_t kInputSlack = 65536;
}  // namespace

bool DecodePackBitsChunk(const uint8_t* src, size_t srcSize, uint64_t dstSize,
                         CodecScratch& scratch, inflater::Sink& sink) {
    uint8_t* const piece = scratch.piece;
    size_t fill = 0;  // bytes in the piece
    size_t in = 0;
    uint64_t out = 0;
    while (out < dstSize) {
        if (in >= srcSize) return false;
        const int n = static_cast<int8_t>(src[in++]);
        const uint64_t room = dstSize - out;
        size_t count = 0;
        if (n >= 0) {
            count = static_cast<size_t>(n) + 1;
            // A literal must lie wholly in the input, even where the chunk's end then cuts it
            // short.
            if (count > srcSize - in) return false;
            if (count > room) count = size_t(room);
            std::memcpy(piece + fill, src + in, count);
            in += count;
        } else if (n == -128) {
            // This code writes nothing, so input used is capped against output.
            if (in > 2 * out + kInputSlack) return false;
        } else {
            if (in >= srcSize) return false;
            // -1 repeats the next byte twice, -127 repeats it 128 times.
            count = static_cast<size_t>(1 - n);
            if (count > room) count = size_t(room);
            std::memset(piece + fill, src[in++], count);
        }
        // A run can carry fill up to 127 bytes past kPiece.
        fill += count;
        out += count;
        if (fill >= CodecScratch::kPiece) {
            if (!sink.Take(piece, fill)) return false;
            fill = 0;
        }
    }
    return fill == 0 || sink.Take(piece, fill);
}

}  // namespace maskfile

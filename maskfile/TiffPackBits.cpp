/*
 * Expands PackBits runs until the chunk is exactly full; input that ends sooner fails, and input
 * left over is not looked at.
 */
#include "TiffCodecs.h"

#include <cstring>

namespace maskfile {

bool DecodePackBitsChunk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
    size_t in = 0;
    size_t out = 0;
    while (out < dstSize) {
        if (in >= srcSize) return false;
        const int n = static_cast<int8_t>(src[in++]);
        if (n >= 0) {
            size_t count = static_cast<size_t>(n) + 1;
            if (count > srcSize - in) return false;
            if (count > dstSize - out) count = dstSize - out;
            std::memcpy(dst + out, src + in, count);
            in += count;
            out += count;
        } else if (n != -128) {
            if (in >= srcSize) return false;
            // A repeat run: n = -3 gives 1 - (-3) = 4 copies of the next byte, cut to the room
            // left.
            size_t count = static_cast<size_t>(1 - n);
            if (count > dstSize - out) count = dstSize - out;
            std::memset(dst + out, src[in++], count);
            out += count;
        }
    }
    return true;
}

}  // namespace maskfile

/*
 * Makes zlib streams in memory, either from given bytes in one call or from one 64 KiB block of
 * zeros fed in repeatedly, so that a huge run of zeros costs only its compressed size. An empty
 * result means zlib failed, since even no input gives a stream with a header.
 */
#include "TinyDeflate.h"

#include <zlib.h>

namespace tests::tiff {

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
    // The worst-case size; compress2 then overwrites `size` with the length really used.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> DeflatedZeros(size_t count) {
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK) return {};
    static const uint8_t kZeros[1 << 16] = {};
    std::vector<uint8_t> out;
    uint8_t buffer[1 << 16];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const size_t take = count < sizeof(kZeros) ? count : sizeof(kZeros);
        stream.next_in = const_cast<uint8_t*>(kZeros);
        stream.avail_in = static_cast<uInt>(take);
        count -= take;
        // The last block carries Z_FINISH. 150000 zeros go in as 65536, 65536 and 18928; a count
        // of 0 finishes at once with an empty block.
        const int flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean more is pending, so deflate runs again until it leaves
        // room.
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof(buffer);
            status = deflate(&stream, flush);
            out.insert(out.end(), buffer, buffer + (sizeof(buffer) - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

}  // namespace tests::tiff

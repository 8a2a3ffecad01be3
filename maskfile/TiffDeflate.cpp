// Deflate-compressed TIFF chunks through zlib (static in the Windows DLL).
#include <zlib.h>

#include <climits>

#include "TiffCodecs.h"

namespace maskfile {

bool InflateChunk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
    // zlib counts in unsigned int; no chunk of an accepted file comes near that.
    if (srcSize > UINT_MAX || dstSize > UINT_MAX) return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(src);
    stream.avail_in = static_cast<uInt>(srcSize);
    stream.next_out = dst;
    stream.avail_out = static_cast<uInt>(dstSize);
    // With the whole chunk and the whole destination given at once, inflate returns when the
    // stream ends, the destination is full or the data is damaged: never more output than dstSize.
    const int status = inflate(&stream, Z_FINISH);
    const bool full = stream.avail_out == 0;
    inflateEnd(&stream);
    return full && (status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_OK);
}

}  // namespace maskfile

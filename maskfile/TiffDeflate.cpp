// Deflate-compressed TIFF chunks, through the project's one inflater.
#include "TiffCodecs.h"
#include "inflater/Inflate.h"

namespace maskfile {

bool InflateChunk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
    // The chunk must fill its buffer exactly; decoding stops there, so output beyond it (a
    // Deflate bomb) costs nothing more than the buffer the caller already holds.
    const inflater::Result result = inflater::Inflate(src, srcSize, inflater::Wrapper::kZlib, dst,
                                                      dstSize, inflater::Excess::kFail);
    const bool ended =
        result.status == inflater::Status::kOk || result.status == inflater::Status::kOutputFull;
    return ended && result.written == dstSize;
}

}  // namespace maskfile

// Deflate-compressed TIFF chunks, through the project's one inflater.
#include "TiffCodecs.h"

namespace maskfile {

bool InflateChunk(const uint8_t* src, size_t srcSize, uint64_t dstSize, inflater::Sink& sink) {
    // The chunk must fill its rows exactly; decoding stops there, so output beyond it (a
    // Deflate bomb) costs nothing more than the window the inflater already holds.
    const inflater::Result result = inflater::InflateToSink(src, srcSize, inflater::Wrapper::kZlib,
                                                            sink, dstSize, inflater::Excess::kFail);
    const bool ended =
        result.status == inflater::Status::kOk || result.status == inflater::Status::kOutputFull;
    return ended && result.written == dstSize;
}

}  // namespace maskfile

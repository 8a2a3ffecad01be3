// Deflate-compressed TIFF chunks, through the project's one inflater.
#include "TiffCodecs.h"

namespace maskfile {

bool InflateChunk(const uint8_t* src, size_t srcSize, uint64_t dstSize, CodecScratch& scratch,
                  inflater::Sink& sink) {
    // The chunk must fill its rows exactly; decoding stops there, so output beyond it (a
    // Deflate bomb) costs nothing more than the piece or the window the inflater holds. A chunk
    // that fits a piece is inflated into it, and small tiles by the million take no window each.
    if (dstSize <= CodecScratch::kPiece) {
        const inflater::Result result =
            inflater::Inflate(src, srcSize, inflater::Wrapper::kZlib, scratch.piece,
                              size_t(dstSize), inflater::Excess::kFail);
        const bool ended = result.status == inflater::Status::kOk ||
                           result.status == inflater::Status::kOutputFull;
        return ended && result.written == dstSize && sink.Take(scratch.piece, size_t(dstSize));
    }
    const inflater::Result result = inflater::InflateToSink(src, srcSize, inflater::Wrapper::kZlib,
                                                            sink, dstSize, inflater::Excess::kFail);
    const bool ended =
        result.status == inflater::Status::kOk || result.status == inflater::Status::kOutputFull;
    return ended && result.written == dstSize;
}

}  // namespace maskfile

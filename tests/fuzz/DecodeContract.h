// The result contract every mask decoder keeps, checked on each fuzz input: a failure leaves
// nothing behind, a success is a whole RGBA picture inside the accepted sizes. Aborts otherwise,
// which libFuzzer reports as a finding.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "maskfile/MaskFile.h"

// The decoders' limits inside the fuzz targets, the fuzz build's defaults
// (VELCORA_FUZZ_RASTER_PIXELS): a few hundred bytes can declare the largest picture, and decoding
// 64 mebipixels under the sanitizers takes most of a minute, which would leave the fuzzer a
// handful of inputs a second. Pictures of up to 256 x 256 pixels (or 8192 x 8) keep every input
// to a millisecond or so while every size check stays reachable.
inline maskfile::RasterLimits FuzzLimits() {
    static_assert(VELCORA_FUZZ_RASTER_PIXELS == 65536, "the limit the comment above describes");
    return maskfile::RasterLimits();
}

inline void CheckDecodeContract(bool loaded, const std::vector<uint8_t>& pixels, int32_t width,
                                int32_t height) {
    if (!loaded) {
        if (!pixels.empty() || width != 0 || height != 0) std::abort();
        return;
    }
    if (width < 1 || height < 1 || width > maskfile::kMaxRasterSide ||
        height > maskfile::kMaxRasterSide ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u)
        std::abort();
}

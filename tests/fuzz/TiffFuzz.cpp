// libFuzzer target for our TIFF reader on bytes in memory: directory, layout checks, every
// compression and predictor, sample reduction and alpha. Whatever the input, the result keeps
// the decoder's contract: a failure leaves nothing behind, a success is a whole RGBA picture
// inside the accepted sizes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "TiffFile.h"
#include "maskfile/MaskFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> pixels;
    int32_t width = -1;
    int32_t height = -1;
    const bool loaded = maskfile::DecodeTiff(data, size, pixels, width, height);
    if (!loaded) {
        if (!pixels.empty() || width != 0 || height != 0) std::abort();
        return 0;
    }
    if (width < 1 || height < 1 || width > maskfile::kMaxRasterSide ||
        height > maskfile::kMaxRasterSide ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u)
        std::abort();
    return 0;
}

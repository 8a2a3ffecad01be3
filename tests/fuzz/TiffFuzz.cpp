// libFuzzer target for our TIFF reader on bytes in memory: directory, layout checks, every
// compression and predictor, sample reduction and alpha, under the decoders' result contract.
#include <cstdint>
#include <vector>

#include "DecodeContract.h"
#include "TiffFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> pixels;
    int32_t width = -1;
    int32_t height = -1;
    const bool loaded =
        maskfile::DecodeTiff(data, size, pixels, width, height, nullptr, FuzzLimits());
    CheckDecodeContract(loaded, pixels, width, height);
    return 0;
}

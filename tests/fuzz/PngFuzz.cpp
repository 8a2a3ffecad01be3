// libFuzzer target for our PNG reader against the loader it replaced (stb_image behind the
// chunk-length check, tests/maskfile/StbPngReference.h): every input decodes to the same size and
// bytes in both, or fails in both, under the same pixel limit (DecodeContract.h). Any difference
// aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "DecodeContract.h"
#include "PngFile.h"
#include "StbPngReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;  // neither reads a file without the signature
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) std::abort();
    std::vector<uint8_t> ours;
    int32_t width = -1, height = -1;
    bool loaded = false;
    try {
        loaded = maskfile::DecodePngFile(file, ours, width, height, FuzzLimits());
    } catch (const std::bad_alloc&) {
        std::abort();  // the inputs are too small to take that much
    }
    std::fclose(file);
    std::vector<uint8_t> theirs;
    int stbWidth = 0, stbHeight = 0;
    const bool stbLoaded =
        tests::stb::StbLoadPng(data, size, &theirs, &stbWidth, &stbHeight, FuzzLimits().maxPixels);
    if (loaded != stbLoaded) {
        std::fprintf(stderr, "PNG reader %s where stb_image %s\n", loaded ? "decoded" : "failed",
                     stbLoaded ? "decoded" : "failed");
        std::abort();
    }
    if (loaded && (width != stbWidth || height != stbHeight || ours != theirs)) {
        std::fprintf(stderr, "PNG reader and stb_image decoded different pixels\n");
        std::abort();
    }
    if (!loaded && (!ours.empty() || width != 0 || height != 0)) std::abort();
    return 0;
}

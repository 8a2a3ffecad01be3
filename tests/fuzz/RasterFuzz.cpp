// libFuzzer target for the raster route of the mask-file loader: the input becomes a file, which
// is decoded (header size check first, under the fuzz targets' pixel limit, DecodeContract.h),
// turned into a coverage map from each source and blurred.
// The decoder reads files by path, so the bytes go through a real file, as on stage.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DecodeContract.h"
#include "coverage/Coverage.h"
#include "maskfile/MaskFile.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
               "/velcora-fuzz-raster-" + std::to_string(getpid());
    }();
    return path;
}

bool WriteScratch(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(ScratchPath().c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!WriteScratch(data, size)) std::abort();
    std::vector<uint8_t> pixels;
    int32_t width = -1;
    int32_t height = -1;
    const bool loaded =
        maskfile::DecodeRasterFile(ScratchPath(), pixels, width, height, nullptr, FuzzLimits());
    CheckDecodeContract(loaded, pixels, width, height);
    if (!loaded) return 0;

    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    std::vector<uint8_t> map(count);
    std::vector<uint8_t> scratch;
    // The blur amount and the fit come from the file's size, so the corpus reaches many radii
    // (including ones longer than the image, up to 64 pixels) without a separate input field.
    // Every source's map is built; one of them, picked by the size too, is blurred: the blur's
    // arithmetic does not depend on the source, and setting up its division for a window of
    // 2r + 1 takes 255 (2r + 1) steps a pass, which for the longest radii costs more under the
    // coverage counters than all the rest of an input (the blur's own tests go through those).
    const float blur = static_cast<float>(size % 1001);
    const int32_t fit = static_cast<int32_t>(size % 2);
    const int32_t radius =
        std::min(coverage::BlurRadius(blur, fit, 64.0f, 48.0f, width, height), int32_t(64));
    const int32_t blurred = render::SourceAutomatic + static_cast<int32_t>(size / 2 % 3);
    for (int32_t source = render::SourceAutomatic; source <= render::SourceBrightness; ++source) {
        coverage::BuildCoverageFor(source, pixels.data(), count, map.data());
        if (radius > 0 && source == blurred) {
            coverage::BlurCoverage(map, scratch, width, height, radius);
            if (map.size() != count) std::abort();
        }
    }
    return 0;
}

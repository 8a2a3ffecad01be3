// libFuzzer target for the raster route of the mask-file loader: the input becomes a file, which
// is decoded (header size check first), turned into a coverage map from each source and blurred.
// The decoder reads files by path, so the bytes go through a real file, as on stage.
#include <unistd.h>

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
    const bool loaded = maskfile::DecodeRasterFile(ScratchPath(), pixels, width, height);
    CheckDecodeContract(loaded, pixels, width, height);
    if (!loaded) return 0;

    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    std::vector<uint8_t> coverage(count);
    std::vector<uint8_t> scratch;
    // The blur amount and the fit come from the file's size, so the corpus reaches many radii
    // (including ones longer than the image) without a separate input field.
    const float blur = static_cast<float>(size % 1001);
    const int32_t fit = static_cast<int32_t>(size % 2);
    const int32_t radius = coverage::BlurRadius(blur, fit, 64.0f, 48.0f, width, height);
    // Large pictures (a few hundred bytes can declare 8192 x 8192) are decoded and built once,
    // not blurred: under the sanitizers and coverage counters the blur's six passes over tens of
    // millions of pixels take most of a minute, far past the run's time limit per input. Its
    // arithmetic does not depend on the size; the unit tests and benchmarks cover large maps.
    constexpr uint64_t kLargePicture = uint64_t(1) << 22;
    const bool large = count > kLargePicture;
    const int32_t lastSource = large ? render::SourceAutomatic : render::SourceBrightness;
    for (int32_t source = render::SourceAutomatic; source <= lastSource; ++source) {
        coverage::BuildCoverageFor(source, pixels.data(), count, coverage.data());
        if (radius > 0 && !large) {
            coverage::BlurCoverage(coverage, scratch, width, height, radius);
            if (coverage.size() != count) std::abort();
        }
    }
    return 0;
}

// Loading the largest TIFF mask: an 8192 x 8192 RGBA picture (soft shapes and gradients with
// alpha), LZW with the horizontal predictor as libtiff's tiffcp writes it, decoded through the
// loader's route, against the same picture as a PNG (written by Pillow on zlib, default level)
// through the same route. Both files are written once per run into the temporary folder; tiffcp
// (libtiff-tools) and Debian's python3-pil make them. The image vector is reused between
// iterations, as the plug-in reuses it between loads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TinyTiff.h"
#include "maskfile/MaskFile.h"

namespace {

constexpr uint32_t kSide = 8192;

struct Files {
    std::string tiff, png;
    bool made = false;
};

const Files& MadeFiles() {
    static const Files files = [] {
        Files f;
        const std::string folder = std::filesystem::temp_directory_path().string();
        const std::string plain = folder + "/velcora-bench-plain.tif";
        f.tiff = folder + "/velcora-bench-lzw.tif";
        f.png = folder + "/velcora-bench.png";
        tests::tiff::Picture picture;
        picture.width = picture.height = kSide;
        picture.photometric = 2;
        picture.samplesPerPixel = 4;
        picture.extraSamples = {2};
        picture.samples.resize(size_t(kSide) * kSide * 4);
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                const float dx = (float(x) - 4096.0f) / 4096.0f,
                            dy = (float(y) - 3000.0f) / 4096.0f;
                const float disc =
                    std::fmin(1.0f, std::fmax(0.0f, (0.6f - std::sqrt(dx * dx + dy * dy)) * 8.0f));
                uint32_t* p = &picture.samples[(size_t(y) * kSide + x) * 4];
                p[0] = x * 255 / kSide;
                p[1] = y * 255 / kSide;
                p[2] = 128;
                p[3] = static_cast<uint32_t>(disc * 255.0f);
            }
        }
        const std::vector<uint8_t> bytes = tests::tiff::Write(picture);
        picture.samples.clear();
        FILE* out = std::fopen(plain.c_str(), "wb");
        if (out == nullptr) return f;
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        f.made = std::system(("tiffcp -c lzw:2 '" + plain + "' '" + f.tiff + "'").c_str()) == 0 &&
                 std::system(("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                              "Image.open(sys.argv[1]).save(sys.argv[2])\" '" +
                              plain + "' '" + f.png + "'")
                                 .c_str()) == 0;
        std::remove(plain.c_str());
        return f;
    }();
    return files;
}

void Decode(benchmark::State& state, const std::string& path) {
    if (!MadeFiles().made) {
        state.SkipWithError("tiffcp or Pillow missing: no files");
        return;
    }
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    for (auto _ : state) {
        if (!maskfile::DecodeRasterFile(path, pixels, width, height)) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["MiB"] = double(std::filesystem::file_size(path)) / (1 << 20);
}

void LzwPredictorTiff8192(benchmark::State& state) {
    Decode(state, MadeFiles().tiff);
}
void Png8192(benchmark::State& state) {
    Decode(state, MadeFiles().png);
}
BENCHMARK(LzwPredictorTiff8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Png8192)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

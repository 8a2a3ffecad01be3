// libFuzzer target: parse arbitrary bytes and, when they make a drawing, rasterise it into a small
// buffer at a scale taken from the input, so the rasteriser sees hostile geometry too. Raster
// pictures of <image> are decoded as the plug-in decodes them (DecodeRasterBytes), so data: URIs
// reach the picture decoders and the picture budget; no linked file is ever read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "maskfile/MaskFile.h"
#include "svg/Svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    svg::ParseOptions options;
    options.decodePicture = [](const char* bytes, size_t length, size_t maxBytes,
                               svg::Picture* picture) {
        int32_t w = 0, h = 0;
        if (!maskfile::DecodeRasterBytes(bytes, length, picture->rgba, w, h, nullptr, maxBytes))
            return false;
        picture->width = w;
        picture->height = h;
        return true;
    };
    auto drawing = svg::ParseSvg(reinterpret_cast<const char*>(data), size, options, nullptr);
    if (!drawing) return 0;
    constexpr int kSide = 64;
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    float scale = kSide / (drawing->width > drawing->height ? drawing->width : drawing->height);
    if (size >= 4) {
        // Vary the scale a little with the input's last bytes.
        uint32_t tail;
        std::memcpy(&tail, data + size - 4, 4);
        scale *= 0.5f + float(tail % 1024) / 512.0f;
    }
    svg::Rasteriser rasteriser(0.25f, 0.01f);
    rasteriser.Rasterise(*drawing, 0.0f, 0.0f, scale, pixels.data(), kSide, kSide, kSide * 4);
    return 0;
}

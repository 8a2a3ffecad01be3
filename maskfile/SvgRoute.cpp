// SVG route of the mask-file loader: read the file, parse it at 96 DPI, size the raster so that it
// covers the viewport (ComputeSvgRasterSize) and rasterise the drawing into it, straight alpha.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "maskfile/MaskFile.h"
#include "maskfile/Utf8File.h"
#include "svg/Svg.h"

namespace maskfile {

namespace {

// SVG mask files larger than this are refused rather than read.
constexpr size_t kMaxSvgFileBytes = size_t(32) << 20;

bool ReadWholeFile(const std::string& path, std::vector<char>& bytes) {
    FILE* file = OpenFileForReading(path);
    if (!file) return false;
    bool ok = IsRegularFile(file);
    char buffer[65536];
    while (ok) {
        const size_t n = std::fread(buffer, 1, sizeof(buffer), file);
        if (n == 0) {
            ok = std::ferror(file) == 0;
            break;
        }
        if (bytes.size() + n > kMaxSvgFileBytes) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(file);
    return ok;
}

bool Rasterise(const std::string& path, float viewportWidth, float viewportHeight,
               std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) {
    std::vector<char> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    std::unique_ptr<svg::Drawing> drawing = svg::ParseSvg(bytes.data(), bytes.size(), 96.0f, nullptr);
    if (!drawing) return false;
    const float w = drawing->width, h = drawing->height;
    if (!(w > 0.0f) || !(h > 0.0f)) return false;
    const SvgRasterSize size = ComputeSvgRasterSize(w, h, viewportWidth, viewportHeight);
    if (size.width <= 0 || size.height <= 0) return false;
    pixels.assign(size_t(size.width) * size_t(size.height) * 4, 0);
    svg::Rasteriser rasteriser(0.25f, 0.01f);
    if (!rasteriser.Rasterise(*drawing, 0.0f, 0.0f, size.scale, pixels.data(), size.width,
                              size.height, size.width * 4))
        return false;
    width = size.width;
    height = size.height;
    return true;
}

}  // namespace

bool RasteriseSvgFile(const std::string& path, float viewportWidth, float viewportHeight,
                      std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    bool ok = false;
    try {
        ok = Rasterise(path, viewportWidth, viewportHeight, pixels, width, height);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        pixels.clear();
        width = 0;
        height = 0;
    }
    return ok;
}

}  // namespace maskfile

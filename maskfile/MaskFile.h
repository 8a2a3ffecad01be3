// The CPU side of the file mask: turning a mask file into an RGBA image and the image into an
// 8-bit coverage map, optionally blurred. Plain C++ on byte vectors; no GL, no plug-in state, so
// every function here is tested and benchmarked without a context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace maskfile {

// Raster files are accepted with 1 to this many pixels on each axis.
constexpr int32_t kMaxRasterSide = 8192;

// An SVG raster is scaled so that its larger side comes to at most this many pixels (the final
// rounding up may add one).
constexpr float kMaxSvgSide = 8192.0f;

// True when the text after the path's last "." (directory part included) is "svg" in any case.
bool HasSvgExtension(const std::string& path);

// Decodes a PNG, BMP, PSD, JPEG or TGA file (recognised by content) into straight RGBA, rows top
// to bottom. The declared size is read from the header first, and a file outside 1..kMaxRasterSide
// on either axis is rejected before any pixel is decoded. `pixels` is resized in place (its
// storage is reused). On any failure, allocation failures included, returns false with `pixels`
// empty and both sizes 0. The path is UTF-8 on Windows.
bool DecodeRasterFile(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
                      int32_t& height);

// The raster size of an SVG drawing of W x H pixels that covers a viewport, capped to
// kMaxSvgSide on its larger side. Single precision, in the documented order.
struct SvgRasterSize {
    float scale;
    int32_t width;
    int32_t height;
};
SvgRasterSize ComputeSvgRasterSize(float drawingWidth, float drawingHeight, float viewportWidth,
                                   float viewportHeight);

// Parses and rasterises an SVG file so that it covers the viewport (sizes as above). Same result
// contract as DecodeRasterFile.
bool RasteriseSvgFile(const std::string& path, float viewportWidth, float viewportHeight,
                      std::vector<uint8_t>& pixels, int32_t& width, int32_t& height);

// How the coverage is taken from the image ("Maske aus").
enum CoverageSource : int32_t {
    kSourceAutomatic = 0,
    kSourceTransparency = 1,
    kSourceBrightness = 2,
};

// The box radius in image pixels for a blur amount in output pixels.
int32_t BlurRadius(float blur, int32_t fileFit, float viewportWidth, float viewportHeight,
                   int32_t imageWidth, int32_t imageHeight);

// Resolves "Automatisch": transparency when any pixel has alpha below 250, else brightness.
// Any other source is returned unchanged.
int32_t ResolveCoverageSource(int32_t source, const uint8_t* rgba, uint64_t pixelCount);

// Writes one coverage byte per pixel: the alpha for transparency (mode 1), the inverted luma over
// white for every other mode. `coverage` must already hold pixelCount bytes.
void BuildCoverage(int32_t mode, const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage);

// One box-blur pass along rows (horizontal) or columns: each output is the mean of 2*radius+1
// samples centred on it, positions clamped to the line, rounded half away from zero. `destination`
// is resized to the size of `source`.
void BoxBlurPass(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                 int32_t width, int32_t height, int32_t radius, bool horizontal);

// The straightforward form of the pass, kept as the reference the fast one is proven against.
void BoxBlurPassReference(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                          int32_t width, int32_t height, int32_t radius, bool horizontal);

// Three row-and-column pass pairs, result in `coverage`. `scratch` is the work map.
void BlurCoverage(std::vector<uint8_t>& coverage, std::vector<uint8_t>& scratch, int32_t width,
                  int32_t height, int32_t radius);

}  // namespace maskfile

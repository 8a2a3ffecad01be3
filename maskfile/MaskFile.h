// The CPU side of the file mask: turning a mask file into an RGBA image (the coverage map and its
// blur are coverage/Coverage.h). Plain C++ on byte vectors; no GL, no plug-in state, so every
// function here is tested and benchmarked without a context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace maskfile {

// Raster files are accepted with 1 to this many pixels on each axis.
constexpr int32_t kMaxRasterSide = 8192;

// A TIFF file is read into memory whole, and refused when it is larger than this: the largest
// accepted picture stored uncompressed at 16 bits a sample, RGBA (512 MiB), with room for its
// directory. Larger files only hold larger samples (float RGBA), which a mask does not need.
constexpr size_t kMaxTiffFileBytes = (size_t(512) + 16) << 20;

// SVG mask files larger than this are refused rather than read.
constexpr size_t kMaxSvgFileBytes = size_t(32) << 20;

// An SVG raster is scaled so that its larger side comes to at most this many pixels (the final
// rounding up may add one).
constexpr float kMaxSvgSide = 8192.0f;

// True when the text after the path's last "." (directory part included) is "svg" in any case.
bool HasSvgExtension(const std::string& path);

// Decodes a PNG, BMP, PSD, JPEG, TGA or TIFF file (recognised by content) into straight RGBA, rows
// top to bottom (TIFF: what DecodeTiff in TiffFile.h reads, from a file of at most
// kMaxTiffFileBytes). The declared size is read from the header first, and a file
// outside 1..kMaxRasterSide on either axis is rejected before any pixel is decoded, so a small file
// declaring a huge picture costs no memory. `pixels` is resized in place (its storage is reused,
// and bytes it already holds are written over, not cleared first).
// On any failure (missing file, directory or other non-regular file, unknown or corrupt content,
// a limit, allocation failure) returns false with `pixels` empty and both sizes 0, and the reason
// in `*reason` when given (a short English phrase for the log: which stage or limit stopped the
// load); never throws. The path is UTF-8 on Windows.
bool DecodeRasterFile(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
                      int32_t& height, std::string* reason = nullptr);

// DecodeRasterFile for `size` bytes in memory (the pictures of SVG files), with the same formats,
// limits and failure contract; the bytes pass through an anonymous temporary file.
bool DecodeRasterBytes(const char* data, size_t size, std::vector<uint8_t>& pixels, int32_t& width,
                       int32_t& height, std::string* reason = nullptr);

// The raster size of an SVG drawing of W x H pixels that covers a viewport, capped to
// kMaxSvgSide on its larger side. Single precision, one operation at a time in this order:
// sx = vw / W, sy = vh / H, s = (sy > sx ? sy : sx), L = (H > W ? H : W) * s,
// c = (L > 8192 ? 8192 / L : 1), scale = s * c; each side is ceil(side * scale), at least 1.
// Failure is width = height = 0: a drawing side that is not greater than 0 (or NaN), or a side
// that comes out NaN or above kMaxSvgSide + 1 (only non-finite or denormal inputs get there);
// no float is ever converted to an integer outside the int range.
struct SvgRasterSize {
    float scale;
    int32_t width;
    int32_t height;
};
SvgRasterSize ComputeSvgRasterSize(float drawingWidth, float drawingHeight, float viewportWidth,
                                   float viewportHeight);

// Parses and rasterises an SVG file so that it covers the viewport (sizes as above). Same result
// contract as DecodeRasterFile. Pictures of <image> come from data: URIs, decoded as
// DecodeRasterBytes does, and from files the drawing links to as LinkedFile.h allows; others are
// left out. When `refusedLinks` is given, it receives a line ("reference: reason") for each of
// the first kMaxRefusedLinkNotes linked files left out, and one more saying that there were more.
// On failure `*reason`, when given, says why as DecodeRasterFile's does.
bool RasteriseSvgFile(const std::string& path, float viewportWidth, float viewportHeight,
                      std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                      std::vector<std::string>* refusedLinks = nullptr,
                      std::string* reason = nullptr);

// Lines about linked files left out that RasteriseSvgFile gives at most (plus one for the rest).
constexpr size_t kMaxRefusedLinkNotes = 8;

// Resizes a byte vector whose bytes are all about to be overwritten (a decoded image, and for the
// coverage library the coverage map before BuildCoverage and the blur's scratch map). Storage
// that is large enough is reused as std::vector::resize would; when the vector must grow, its old
// bytes are dropped rather than copied and the new block is prepared for a cheap first touch
// (large pages where the system offers them), which on a virtual machine saves a few hundred
// milliseconds per 64 MiB.
// Throws std::bad_alloc like resize, leaving the vector empty.
void ResizeForOverwrite(std::vector<uint8_t>& buffer, size_t size);

}  // namespace maskfile

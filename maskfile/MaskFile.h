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

// Raster files larger than their format needs for the largest accepted picture are refused by
// their size before a byte is read: reading or walking more could only cost time and memory.
// Room for the metadata a picture file may carry (profiles, previews, text) on top of its pixels.
constexpr size_t kRasterMetadataRoomBytes = size_t(16) << 20;
constexpr size_t kMaxRasterPixels = size_t(kMaxRasterSide) * kMaxRasterSide;
// PNG and TIFF: the largest picture stored uncompressed at 16 bits a sample, RGBA (512 MiB; a
// PNG's filter bytes, stored-block and chunk headers add less than a MiB). TIFF is read into
// memory whole. Larger TIFF files only hold larger samples (float RGBA), which a mask does not
// need.
constexpr size_t kMaxPngFileBytes = kMaxRasterPixels * 8 + kRasterMetadataRoomBytes;
constexpr size_t kMaxTiffFileBytes = kMaxRasterPixels * 8 + kRasterMetadataRoomBytes;
// BMP and TGA: 32-bit pixels uncompressed (256 MiB; TGA's run-length packets of 128 pixels add
// half a MiB). JPEG: as much as its samples uncompressed, four components (CMYK) of 8 bits; a
// JPEG of the largest picture at quality 100 stays far below that.
constexpr size_t kMaxBmpFileBytes = kMaxRasterPixels * 4 + kRasterMetadataRoomBytes;
constexpr size_t kMaxTgaFileBytes = kMaxRasterPixels * 4 + kRasterMetadataRoomBytes;
constexpr size_t kMaxJpegFileBytes = kMaxRasterPixels * 4 + kRasterMetadataRoomBytes;
// PSD: the format's own bound of 2 GiB (larger documents are PSB files, which are not read), which
// is also what the merged picture's 16 channels (the most the decoder takes) of 16-bit samples
// take at the largest size. The layers before the merged picture are skipped, not read.
constexpr size_t kMaxPsdFileBytes = kMaxRasterPixels * 16 * 2;

// A TIFF picture is refused when it is cut into more strips or tiles than this: the smallest
// tiles TIFF allows (16 x 16) over the largest picture, one plane per sample for four samples,
// (8192 / 16)^2 * 4. Strips of one row come to at most 8192 * 4.
constexpr uint32_t kMaxTiffChunks = uint32_t(1) << 20;

// A PNG file is refused when it has more chunks than this before IEND: the largest picture's
// data (512 MiB) in IDAT chunks of 512 bytes, far smaller than encoders write them. Walking a
// chunk costs little, but a file of the largest size could hold 46 million empty ones.
constexpr uint32_t kMaxPngChunks = uint32_t(1) << 20;

// A JPEG file is refused when it has more scans than this: progressive encoders write about ten
// (libjpeg 10 for colour, 6 for grey), while the decoder goes through every block of the picture
// for each scan (some milliseconds a scan at the largest size) and a scan takes a few bytes.
constexpr int kMaxJpegScans = 32;

// The image data (IDAT chunks) of a PNG file is refused when it holds more than the rows it
// decodes to (their filter bytes included) plus an eighth and this much: no encoder writes more
// (fixed Huffman codes spend at most 9 bits a byte, stored blocks 5 bytes per block, every block
// a few bytes at most), and the data is held in memory and inflated before it can prove itself.
constexpr size_t kPngDataRoomBytes = size_t(1) << 20;

// What the raster decoders accept at most. The loader always uses these defaults; fuzz builds
// (VELCORA_FUZZ) default to fewer pixels, so that no input (a few hundred bytes can declare the
// largest picture) takes long to decode.
struct RasterLimits {
#ifdef VELCORA_FUZZ_RASTER_PIXELS
    uint64_t maxPixels = VELCORA_FUZZ_RASTER_PIXELS;
#else
    uint64_t maxPixels = kMaxRasterPixels;
#endif
};

// SVG mask files larger than this are refused rather than read.
constexpr size_t kMaxSvgFileBytes = size_t(32) << 20;

// An SVG raster is scaled so that its larger side comes to at most this many pixels (the final
// rounding up may add one).
constexpr float kMaxSvgSide = 8192.0f;

// True when the text after the path's last "." (directory part included) is "svg" in any case.
bool HasSvgExtension(const std::string& path);

// Decodes a PNG, BMP, PSD, JPEG, TGA or TIFF file (recognised by content) into straight RGBA, rows
// top to bottom (PNG: what DecodePngFile in PngFile.h reads; TIFF: what DecodeTiff in TiffFile.h
// reads). A file larger than its format's limit above is refused by its size before it is read.
// The declared size is read from the header first, and a file outside 1..kMaxRasterSide on either
// axis, or of more than `limits.maxPixels` pixels, is rejected before any pixel is decoded, so a
// small file declaring a huge picture costs no memory. `pixels` is resized in place (its storage is
// reused, and bytes it already holds are written over, not cleared first). On any failure (missing
// file, directory or other non-regular file, unknown or corrupt content, a limit, allocation
// failure) returns false with `pixels` empty and both sizes 0, and the reason in `*reason` when
// given (a short English phrase for the log: which stage or limit stopped the load); never throws.
// The path is UTF-8 on Windows.
bool DecodeRasterFile(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
                      int32_t& height, std::string* reason = nullptr,
                      const RasterLimits& limits = RasterLimits());

// DecodeRasterFile for `size` bytes in memory (the pictures of SVG files), with the same formats,
// limits and failure contract; the bytes pass through an anonymous temporary file. A picture
// whose declared size would take more than `maxBytes` decoded (width * height * 4) is refused
// before any pixel is decoded, as one over the side limit is.
bool DecodeRasterBytes(const char* data, size_t size, std::vector<uint8_t>& pixels, int32_t& width,
                       int32_t& height, std::string* reason = nullptr, size_t maxBytes = SIZE_MAX);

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

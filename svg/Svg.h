// A small SVG reader and rasteriser: parses a static SVG drawing from memory into a render tree and
// fills an RGBA buffer with it. Self-contained: no global state, no file access, no exceptions
// across this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace svg {

struct RenderTree;     // The parsed drawing in pixel units; defined in RenderTree.h.
struct RasterScratch;  // The rasteriser's working memory; defined with it.

// A parsed drawing. Its size is given in pixels at the DPI it was parsed with.
class Drawing {
public:
    explicit Drawing(std::unique_ptr<RenderTree> tree);
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    float width = 0.0f;
    float height = 0.0f;

    const RenderTree& tree() const { return *tree_; }

private:
    std::unique_ptr<RenderTree> tree_;
};

// A decoded raster picture: straight RGBA, 8 bits a channel, rows top-down, no padding.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes.
};

// Decodes the bytes of a raster picture (PNG, JPEG, ...). Returns false when it cannot (unknown
// or damaged content, over its own size limits) or when the decoded picture would take more than
// `maxBytes` (width * height * 4), which it must tell from the declared size before it decodes
// anything: `maxBytes` is what the drawing's picture budget has left; must not throw.
using PictureDecoder =
    std::function<bool(const char* data, size_t size, size_t maxBytes, Picture* out)>;

// Reads the file that an <image> names by a relative reference (as written in the drawing,
// percent-escapes undone) into `bytes`. Returns false, the picture then left out, when the
// reference is refused or the file cannot be read; must not throw.
using LinkedFileReader =
    std::function<bool(const std::string& reference, std::vector<char>* bytes)>;

struct ParseOptions {
    // Lengths in absolute units are converted at this many dots per inch.
    float dpi = 96.0f;
    // The reader's languages as language tags ("en", "de-CH"), for the systemLanguage conditions
    // of <switch> and its kin. A condition holds when one of its tags and one of these are equal,
    // or one is the other followed by '-' and more ("en" and "en-GB"), ignoring case. Empty: the
    // reader has no language, so elements that ask for one are never chosen.
    std::vector<std::string> languages{"en"};
    // Decodes raster pictures of <image> (data: URIs and linked files). Unset: raster pictures
    // are left out. SVG pictures are read by this library itself.
    PictureDecoder decodePicture;
    // Reads files that <image> links to. Unset (a drawing read from memory with no folder of
    // its own): no linked file is ever read.
    LinkedFileReader readLinkedFile;
};

// Parses `size` bytes of SVG (UTF-8, BOM optional, no terminator needed; the input is never
// modified), or of gzip-compressed SVG, which may inflate to at most kMaxInflatedBytes. Returns
// null on failure, with a reason in `*error` when `error` is given. A drawing whose size comes out
// as zero, negative or non-finite is a failure.
std::unique_ptr<Drawing> ParseSvg(const char* data, size_t size, const ParseOptions& options,
                                  std::string* error);
// The same with the default options at `dpi`.
std::unique_ptr<Drawing> ParseSvg(const char* data, size_t size, float dpi, std::string* error);

// Compressed input inflates to at most this many bytes (an SVG picture of <image> to at most
// what is left of kMaxPictureBytes).
constexpr size_t kMaxInflatedBytes = size_t(32) << 20;

// Pictures of <image> elements take at most this many bytes per drawing: the bytes read or taken
// from data: URIs, inflated, and decoded pixels, nested SVG pictures included; a picture is
// decoded once per element (its uses share it) and refused before it is decoded when its
// declared size does not fit what is left. Further pictures are left out.
constexpr size_t kMaxPictureBytes = size_t(128) << 20;
// SVG pictures inside SVG pictures nest at most this deep; deeper ones are left out.
constexpr int kMaxPictureNesting = 4;

// Fills RGBA buffers with drawings. Holds its scratch memory between calls, so one object should
// serve a series of calls; not shareable between threads.
class Rasteriser {
public:
    // tessTol: curve flattening tolerance in output pixels, in the sense small rasterisers give it;
    // flattened curves and round joins stay within tessTol / 8 of the true curve.
    // distTol: points closer than this (output pixels) are merged.
    explicit Rasteriser(float tessTol = 0.25f, float distTol = 0.01f);
    ~Rasteriser();
    Rasteriser(const Rasteriser&) = delete;
    Rasteriser& operator=(const Rasteriser&) = delete;

    // Draws the drawing scaled by `scale` about its origin and then moved by (tx, ty) into `rgba`:
    // w x h pixels, 8 bits a channel, straight (not premultiplied) alpha, rows top-down, `stride`
    // bytes apart. Every pixel of the w x h block is overwritten; pixels the drawing does not touch
    // become 0. Returns false (buffer contents then unspecified), with the reason in `*error`
    // when given, naming the limit or stage that stopped it: bad arguments, a raster over the
    // size limits, the working memory (layers, coverage, filter working images, the shape
    // pipeline's buffers, pattern tiles: kMaxWorkingBytes), the drawing work (kMaxDrawingWork),
    // the filter work (FilterEffects.h), the points of a shape or a stroke, its dashes, pattern
    // tiles and feImage content past their nesting or pixel limits, or memory running out.
    bool Rasterise(const Drawing& drawing, float tx, float ty, float scale, uint8_t* rgba, int w,
                   int h, int stride, std::string* error = nullptr);

    float tessellationTolerance() const { return tessTol_; }
    float distanceTolerance() const { return distTol_; }

private:
    float tessTol_;
    float distTol_;
    std::unique_ptr<RasterScratch> scratch_;  // Made on first use.
};

// Raster limits: at most this many pixels on a side and in total.
constexpr int kMaxRasterSide = 32768;
constexpr int64_t kMaxRasterPixels = int64_t(1) << 28;

// One rendering's working memory: group layers, clip and mask coverage, filter working images,
// the shape pipeline's points and scan buffers and pattern tile rasters, together (the output
// raster and the drawing's pictures not included).
constexpr size_t kMaxWorkingBytes = size_t(384) << 20;

// One rendering's drawing work, pattern tiles, feImage content and filters (their filter work,
// FilterEffects.h) included, in steps of about the cost of blending one pixel of a solid colour:
// covered pixels weighted by their paint, rows crossed by shape edges, layers composited, clip and
// mask coverage. Charged before each shape, layer, coverage or filter is drawn, so the rendering
// ends, failing, at the one that would pass it (about a second of work on one core).
constexpr int64_t kMaxDrawingWork = int64_t(1) << 31;

}  // namespace svg

// Turns the XML element tree into the render tree: resolves styles, lengths, viewports,
// references (use, gradients, patterns, clip paths, markers) and shapes. The stages live in the
// Build*.cpp files around a shared BuildContext.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FilterList.h"
#include "RenderTree.h"
#include "Svg.h"
#include "Xml.h"

namespace svg {

struct BuildLimits {
    size_t maxElements = 200000;      // Elements drawn, counted after <use> expansion.
    size_t maxPathPoints = 1 << 22;   // Points in one path.
    size_t maxTotalPoints = 1 << 24;  // Points in the whole drawing.
    size_t maxUseDepth = 32;          // Nested <use> instantiations.
    size_t maxMaskDepth = 16;         // Masks applied inside the content of other masks.
    size_t maxFilterPrimitives = kMaxFilterPrimitives;  // In one element's filter chain.
    size_t maxFilterHref = 16;        // Steps of a <filter>'s `href` chain.
};

// Where the pictures of <image> come from, and what they have used so far.
struct PictureSources {
    PictureDecoder decode;            // Unset: raster pictures are left out.
    LinkedFileReader readLinkedFile;  // Unset: linked files are never read.
    int nesting = 0;                  // SVG pictures the drawing being built is inside.
    size_t* pictureBytes = nullptr;   // Bytes so far (kMaxPictureBytes), shared with nested
                                      // pictures; null: the builder keeps its own count.
};

struct BuildResult {
    std::unique_ptr<RenderTree> tree;
    float width = 0;
    float height = 0;
    size_t elements = 0;  // Drawn elements, counted after <use> expansion.
    size_t points = 0;    // Path points of its shapes.
};

// Builds the drawing from a parsed document. Returns false (reason in *error) when the document is
// not an SVG drawing, its size is not positive and finite, or a limit is exceeded.
// `languages` are the reader's, for systemLanguage conditions (see ParseOptions).
bool BuildRenderTree(const XmlElement& root, float dpi, const std::vector<std::string>& languages,
                     const BuildLimits& limits, BuildResult* out, std::string* error,
                     const PictureSources& pictures = PictureSources{});

// ParseSvg with the picture sources given (for a drawing read as a picture of another), giving
// the render tree. Same failures as ParseSvg; never throws.
bool ParseDrawing(const char* data, size_t size, const ParseOptions& options,
                  const PictureSources& pictures, BuildResult* out, std::string* error);

}  // namespace svg

// Turns the XML element tree into the render tree: resolves styles, lengths, viewports,
// references (use, gradients, patterns, clip paths, markers) and shapes. The stages live in the
// Build*.cpp files around a shared BuildContext.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RenderTree.h"
#include "Xml.h"

namespace svg {

struct BuildLimits {
    size_t maxElements = 200000;      // Elements drawn, counted after <use> expansion.
    size_t maxPathPoints = 1 << 22;   // Points in one path.
    size_t maxTotalPoints = 1 << 24;  // Points in the whole drawing.
    size_t maxUseDepth = 32;          // Nested <use> instantiations.
    size_t maxFilterPrimitives = 64;  // Primitives in one element's filter chain.
    size_t maxFilterHref = 16;        // Steps of a <filter>'s `href` chain.
};

struct BuildResult {
    std::unique_ptr<RenderTree> tree;
    float width = 0;
    float height = 0;
};

// Builds the drawing from a parsed document. Returns false (reason in *error) when the document is
// not an SVG drawing, its size is not positive and finite, or a limit is exceeded.
// `languages` are the reader's, for systemLanguage conditions (see ParseOptions).
bool BuildRenderTree(const XmlElement& root, float dpi, const std::vector<std::string>& languages,
                     const BuildLimits& limits, BuildResult* out, std::string* error);

}  // namespace svg

// Files that need what the SVG library does not draw (text, the filter primitives it leaves out)
// are counted apart by the fidelity comparison and left out of the speed comparison with librsvg.
#pragma once

#include <string>

namespace tests::fidelity {

inline bool NeedsUnsupportedFeatures(const std::string& text) {
    static const char* const kMarkers[] = {"<text",
                                           "<foreignObject",
                                           "<feTurbulence",
                                           "<feDiffuseLighting",
                                           "<feSpecularLighting",
                                           "<feDisplacementMap",
                                           "<feConvolveMatrix"};
    for (const char* m : kMarkers)
        if (text.find(m) != std::string::npos) return true;
    return false;
}

}  // namespace tests::fidelity

// Renders an SVG body for the rendering tests: the drawing at 1 px per user unit into a buffer
// first filled with garbage that must be overwritten.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "svg/Svg.h"

namespace svg::testing {

struct Raster {
    int w = 0, h = 0;
    bool parsed = false, drawn = false;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    int Alpha(int x, int y) const { return At(x, y)[3]; }
};

// `body` inside an <svg> of w x h px; `parsed` and `drawn` tell how far it got.
inline Raster RenderBody(const std::string& body, int w, int h) {
    const std::string doc =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='" +
        std::to_string(w) + "' height='" + std::to_string(h) + "'>" + body + "</svg>";
    std::string error;
    auto d = ParseSvg(doc.data(), doc.size(), 96.0f, &error);
    Raster r;
    r.w = w;
    r.h = h;
    r.rgba.assign(size_t(w) * size_t(h) * 4, 0xAB);
    r.parsed = d != nullptr;
    if (d) {
        Rasteriser rasteriser(0.25f, 0.01f);
        r.drawn = rasteriser.Rasterise(*d, 0, 0, 1.0f, r.rgba.data(), w, h, w * 4);
    }
    return r;
}

}  // namespace svg::testing

// CSS colour values as SVG uses them.
#pragma once

#include <cstdint>
#include <string>

namespace svg {

// Straight (not premultiplied) 8-bit colour.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

enum class ColorParse {
    Invalid,
    Color,         // *out holds the colour.
    CurrentColor,  // "currentColor": the caller substitutes the inherited `color`.
};

// Parses #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba(), hsl(), hsla(), a named colour or
// "transparent" (names case-insensitive). White space around the value is allowed. An ICC colour
// after a colour ("red icc-color(name, 0.1, ...)") is read and left unused: the colour stands.
ColorParse ParseColor(const std::string& text, Rgba* out);

}  // namespace svg

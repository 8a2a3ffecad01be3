/*
 * Turns the text of a colour value into 8-bit RGBA. ParseColor trims the text and then tries the
 * forms in turn: a colour with a trailing ICC part (by calling itself on what stands before it),
 * hex digits, the two keywords, a function with arguments, and last a binary search of the name
 * table. Function arguments go through ReadFunctionArgs into floats and reach bytes through
 * ClampByte, so out-of-range channels saturate rather than wrap. The code keeps no state between
 * calls.
 */
#include "Color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Values.h"

namespace svg {

namespace {

struct NamedColor {
    // Must be lower case, since ParseColor lowers its input before the search and compares
    // exactly.
    const char* name;
    // Packed as 0xRRGGBB with no alpha; ParseColor gives a named colour alpha 255.
    uint32_t rgb;
};

// The CSS named colours, sorted by name for binary search.
const NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// Gives the value 0 to 15, or -1 for anything else, which ParseColor takes as its sign to reject
// the whole colour.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint8_t ClampByte(float v) {
    // Written as a negated test so that NaN, for which every comparison is false, also ends up as
    // 0.
    if (!(v > 0.0f)) return 0;
    // Both ends are settled before the cast, because converting an out-of-range value to uint8_t
    // would wrap.
    if (v >= 255.0f) return 255;
    // Halves round away from zero: alpha 0.5 arrives as 127.5 and becomes 128.
    return uint8_t(std::lround(v));
}

// One channel of an HSL colour, with the hue h in turns. The channel climbs from m1 to m2 over the
// first sixth, stays at m2 up to one half, falls back by two thirds and rests at m1 for the
// remainder. A single wrap each way is enough because the caller passes a hue from 0 to 1 shifted
// by at most a third.
float HueToRgb(float m1, float m2, float h) {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
    if (h * 2 < 1) return m2;
    if (h * 3 < 2) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6;
    return m1;
}

// Reads the arguments of rgb()/hsl() style functions: numbers, optionally with "%" each, separated
// by commas or white space, with an optional "/ alpha".
bool ReadFunctionArgs(TextCursor& c, float* v, bool* percent, int* n) {
    *n = 0;
    c.SkipSpace();
    while (!c.Consume(')')) {
        // The caller's arrays hold four entries, so a fifth argument has to be refused before it
        // is stored.
        if (*n == 4) return false;
        if (!c.ReadNumber(&v[*n])) return false;
        percent[*n] = c.Consume('%');
        // Degrees are what the hsl() branch computes with, so the suffix is stepped over without
        // conversion. The length test keeps the comparison inside the text.
        if (!percent[*n] && size_t(c.end - c.p) >= 3 && std::strncmp(c.p, "deg", 3) == 0) c.p += 3;
        ++*n;
        c.SkipSpace();
        // Takes at most one separator and treats both kinds alike, so "1, 2, 3, 0.5" and "1 2 3 /
        // 0.5" give the same four values.
        if (!c.Consume(',')) c.Consume('/');
        c.SkipSpace();
    }
    return true;
}

}  // namespace

// *out is written only when the result is Color; for Invalid and CurrentColor it keeps what the
// caller had in it.
ColorParse ParseColor(const std::string& input, Rgba* out) {
    size_t b = 0, e = input.size();
    while (b < e && std::isspace(static_cast<unsigned char>(input[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(input[e - 1]))) --e;
    std::string text = input.substr(b, e - b);
    if (text.empty()) return ColorParse::Invalid;
    {
        // A colour may be followed by an ICC colour (SVG 1.1); without colour management the
        // colour before it stands. currentColor takes none.
        std::string lower = text;
        // Lowering works byte by byte and keeps the length, so an offset found in the lowered copy
        // is also valid in text.
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const size_t icc = lower.find("icc-color(");  // The first: the colour before holds none.
        // The ICC part must follow white space, and its first closing parenthesis must be the last
        // character, so nothing can trail it. Testing icc > 0 first keeps text[icc - 1] in range.
        if (icc != std::string::npos && icc > 0 &&
            std::isspace(static_cast<unsigned char>(text[icc - 1])) && text.back() == ')' &&
            text.find(')', icc) == text.size() - 1) {
            // The part before ends in white space, which the inner call trims. It holds no further
            // "icc-color(", so the recursion goes one level deep.
            const ColorParse r = ParseColor(text.substr(0, icc), out);
            return r == ColorParse::Color ? r : ColorParse::Invalid;
        }
    }
    if (text[0] == '#') {
        const size_t n = text.size() - 1;
        int d[8];
        // Fixing the length first also guarantees that the digits fit in d.
        if (n != 3 && n != 4 && n != 6 && n != 8) return ColorParse::Invalid;
        for (size_t i = 0; i < n; ++i)
            if ((d[i] = HexDigit(text[i + 1])) < 0) return ColorParse::Invalid;
        // A short digit stands for itself doubled, which is a multiplication by 17: "a" is 10, and
        // 10 * 17 = 170 = 0xaa.
        if (n <= 4) {
            *out = {uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17),
                    uint8_t(n == 4 ? d[3] * 17 : 255)};
        } else {
            *out = {uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5]),
                    uint8_t(n == 8 ? d[6] * 16 + d[7] : 255)};
        }
        return ColorParse::Color;
    }
    std::string lower = text;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "currentcolor") return ColorParse::CurrentColor;
    if (lower == "transparent") {
        *out = {0, 0, 0, 0};
        return ColorParse::Color;
    }
    const size_t paren = lower.find('(');
    if (paren != std::string::npos) {
        // The function name is matched without the white space before the parenthesis, so "rgb (1,
        // 2, 3)" is read too.
        std::string fn = lower.substr(0, paren);
        while (!fn.empty() && std::isspace(static_cast<unsigned char>(fn.back()))) fn.pop_back();
        // The cursor points into the buffer of lower, which must stay unchanged while the
        // arguments are read.
        TextCursor c(lower.data() + paren + 1, lower.data() + lower.size());
        float v[4];
        bool pct[4];
        int n;
        if (!ReadFunctionArgs(c, v, pct, &n)) return ColorParse::Invalid;
        c.SkipSpace();
        // Anything left after the closing parenthesis makes the value invalid, as does a count
        // other than three or four. v[3] and pct[3] are set only when n is 4.
        if (!c.AtEnd() || (n != 3 && n != 4)) return ColorParse::Invalid;
        float alpha = 255.0f;
        // A plain alpha runs from 0 to 1 and a percentage from 0 to 100; both are brought to 0 to
        // 255 here and clamped later by ClampByte.
        if (n == 4) alpha = pct[3] ? v[3] * 2.55f : v[3] * 255.0f;
        if (fn == "rgb" || fn == "rgba") {
            float ch[3];
            // The percent sign is looked at per channel, so numbers and percentages may be mixed.
            for (int i = 0; i < 3; ++i) ch[i] = pct[i] ? v[i] * 2.55f : v[i];
            *out = {ClampByte(ch[0]), ClampByte(ch[1]), ClampByte(ch[2]), ClampByte(alpha)};
            return ColorParse::Color;
        }
        if (fn == "hsl" || fn == "hsla") {
            // fmod keeps the sign of its input, hence the correction below: -90 stays -90, becomes
            // 270 and then 0.75 of a turn.
            float h = std::fmod(v[0], 360.0f);
            if (h < 0) h += 360.0f;
            h /= 360.0f;
            // The percent flag plays no part here: 50 and 50% both give 0.5.
            const float s = std::clamp(v[1] / 100.0f, 0.0f, 1.0f);
            const float l = std::clamp(v[2] / 100.0f, 0.0f, 1.0f);
            // m2 and m1 are the highest and lowest channel values and average to l. With s = 1 and
            // l = 0.5 they are 1 and 0; with s = 0 both equal l, which gives a grey. Red then
            // reads the hue curve a third of a turn ahead of green, and blue a third behind.
            const float m2 = l <= 0.5f ? l * (s + 1) : l + s - l * s;
            const float m1 = l * 2 - m2;
            *out = {ClampByte(HueToRgb(m1, m2, h + 1.0f / 3.0f) * 255.0f),
                    ClampByte(HueToRgb(m1, m2, h) * 255.0f),
                    ClampByte(HueToRgb(m1, m2, h - 1.0f / 3.0f) * 255.0f), ClampByte(alpha)};
            return ColorParse::Color;
        }
        return ColorParse::Invalid;
    }
    const auto* begin = std::begin(kNamedColors);
    const auto* end = std::end(kNamedColors);
    // The comparison is by bytes, so a new table entry must go where strcmp order puts it or the
    // search can miss names.
    const auto* it =
        std::lower_bound(begin, end, lower, [](const NamedColor& nc, const std::string& k) {
            return std::strcmp(nc.name, k.c_str()) < 0;
        });
    // lower_bound yields the first name not less than the key, which may be a different name or
    // the end, so equality still has to be checked.
    if (it == end || lower != it->name) return ColorParse::Invalid;
    *out = {uint8_t(it->rgb >> 16), uint8_t(it->rgb >> 8), uint8_t(it->rgb), 255};
    return ColorParse::Color;
}

}  // namespace svg

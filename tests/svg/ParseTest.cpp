// Drawing size rules and the inputs that must fail cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "inflater/Gunzip.h"
#include "svg/Svg.h"

namespace svg {
namespace {

std::unique_ptr<Drawing> Parse(const std::string& text, std::string* error = nullptr) {
    return ParseSvg(text.data(), text.size(), 96.0f, error);
}

TEST(DrawingSize, FollowsWidthHeightViewBoxAndBounds) {
    struct Case {
        const char* attributes;
        const char* content;
        float width, height;
    };
    const char* kRect = "<rect x='5' y='5' width='10' height='20'/>";
    const Case kCases[] = {
        {"width='100' height='50'", kRect, 100, 50},
        {"width='1in' height='72pt'", kRect, 96, 96},
        {"width='2cm' height='10mm'", kRect, 2 * 96 / 2.54f, 10 * 96 / 25.4f},
        {"width='1em' height='2ex'", kRect, 16, 16},
        {"viewBox='0 0 40 30'", kRect, 40, 30},
        {"width='80' viewBox='0 0 40 30'", kRect, 80, 60},
        {"height='60' viewBox='0 0 40 30'", kRect, 80, 60},
        {"width='100%' height='50%' viewBox='0 0 40 30'", kRect, 40, 30},
        {"viewBox='0,0,40,30' width='10' height='10'", kRect, 10, 10},
        {"", kRect, 15, 25},  // From what it draws.
        {"width='50%'", kRect, 15, 25},
        {"width='30'", kRect, 30, 25},
        {"viewBox='0 0 -1 10'", kRect, 15, 25},  // An invalid viewBox is ignored.
    };
    for (const Case& c : kCases) {
        const std::string doc = std::string("<svg xmlns='http://www.w3.org/2000/svg' ") +
                                c.attributes + ">" + c.content + "</svg>";
        std::string error;
        auto d = Parse(doc, &error);
        ASSERT_TRUE(d) << c.attributes << ": " << error;
        EXPECT_NEAR(d->width, c.width, 1e-3) << c.attributes;
        EXPECT_NEAR(d->height, c.height, 1e-3) << c.attributes;
    }
}

TEST(DrawingSize, ZeroNegativeOrInfiniteSizesFail) {
    const char* const kBad[] = {
        "<svg width='0' height='10'/>",
        "<svg width='-5' height='10'/>",
        "<svg width='1e39' height='10'/>",
        "<svg/>",  // Draws nothing: no size.
        "<svg width='10'/>",
        "<svg viewBox='0 0 0 10'/>",
    };
    for (const char* doc : kBad) {
        std::string error;
        EXPECT_FALSE(Parse(doc, &error)) << doc;
        EXPECT_FALSE(error.empty()) << doc;
    }
}

TEST(Parse, HostileInputsFailOrParseWithoutCrashing) {
    std::string deep = "<svg width='10' height='10'>";
    for (int i = 0; i < 1000; ++i) deep += "<g>";
    for (int i = 0; i < 1000; ++i) deep += "</g>";
    deep += "</svg>";

    // Each <use> layer doubles the shapes: 2^30 instances unless limited.
    std::string laughs =
        "<svg width='10' height='10' xmlns:xlink='http://www.w3.org/1999/xlink'><defs>"
        "<rect id='l0' width='1' height='1'/>";
    for (int i = 1; i <= 30; ++i)
        laughs += "<g id='l" + std::to_string(i) + "'><use xlink:href='#l" + std::to_string(i - 1) +
                  "'/><use xlink:href='#l" + std::to_string(i - 1) + "'/></g>";
    laughs += "</defs><use xlink:href='#l30'/></svg>";

    // A long descendant selector that fails at its left end, over a deep tree: trying every
    // choice of ancestors would take C(250, 12) steps.
    std::string selectors =
        "<svg width='10' height='10'><style>x g g g g g g g g g g g rect{fill:red}</style>";
    for (int i = 0; i < 250; ++i) selectors += "<g>";
    selectors += "<rect width='5' height='5'/>";
    for (int i = 0; i < 250; ++i) selectors += "</g>";
    selectors += "</svg>";

    // Patterns whose tiles are painted with the next pattern, twice each.
    std::string tiles =
        "<svg width='10' height='10'><pattern id='p0' patternUnits='userSpaceOnUse' width='1' "
        "height='1'>"
        "<rect width='1' height='1'/></pattern>";
    for (int i = 1; i <= 30; ++i)
        tiles += "<pattern id='p" + std::to_string(i) +
                 "' patternUnits='userSpaceOnUse' width='3' height='3'>"
                 "<rect width='1' height='1' fill='url(#p" +
                 std::to_string(i - 1) +
                 ")'/>"
                 "<rect x='1' width='1' height='1' fill='url(#p" +
                 std::to_string(i - 1) + ")'/></pattern>";
    const std::string nestedTiles = tiles + "<rect width='10' height='10' fill='url(#p30)'/></svg>";
    const std::string fewTiles = tiles + "<rect width='10' height='10' fill='url(#p8)'/></svg>";

    struct Case {
        std::string doc;
        bool parses;
    };
    const Case kCases[] = {
        {selectors, true},
        {nestedTiles, false},
        {fewTiles, true},
        {"<svg width='10' height='10'><pattern id='p' patternUnits='userSpaceOnUse' width='1e30' "
         "height='1e30'>"
         "<rect width='1e30' height='1e30'/></pattern><rect width='10' height='10' "
         "fill='url(#p)'/></svg>",
         true},
        {"not xml at all", false},
        {"<html/>", false},
        {std::string("<svg\0 width='1'/>", 17), false},
        {deep, false},
        {laughs, false},
        {"<svg width='10' height='10'><use id='a' href='#a'/></svg>", true},
        {"<svg width='10' height='10'><g id='a'><use href='#a'/></g></svg>", true},
        {"<svg width='10' height='10'><linearGradient id='a' href='#b'/><linearGradient id='b' "
         "href='#a'/>"
         "<rect width='5' height='5' fill='url(#a)'/></svg>",
         true},
        {"<svg width='10' height='10'><clipPath id='c' clip-path='url(#c)'><rect width='5' "
         "height='5'/></clipPath>"
         "<rect width='5' height='5' clip-path='url(#c)'/></svg>",
         true},
        {"<svg width='10' height='10'><path d='M1e38 1e38 L-1e38 -1e38 Z' stroke='red' "
         "stroke-width='1e38'/></svg>",
         true},
        {"<svg width='10' height='10'><rect width='5' height='5' stroke='red' "
         "stroke-dasharray='0.0001'/></svg>",
         true},
        // A vertical tab is white space to the C library but not to SVG: word lists must still
        // move past it.
        {"<svg width='10' height='10' viewBox='0 0 5 5' preserveAspectRatio='xMinYMin\v slice'/>",
         true},
        {"<svg width='10' height='10'><svg viewBox='0 0 5 5' preserveAspectRatio='\vnone'>"
         "<rect width='5' height='5'/></svg></svg>",
         true},
        {"<svg width='10' height='10'><rect width='5' height='5' stroke='red' "
         "paint-order='stroke\v\vfill'/></svg>",
         true},
        {"<svg width='10' height='10'><rect width='5' height='5' "
         "style='transform-origin:left\v top;transform:rotate(9deg)'/></svg>",
         true},
    };
    for (const Case& c : kCases) {
        auto d = Parse(c.doc);
        EXPECT_EQ(bool(d), c.parses) << c.doc.substr(0, 80);
        if (d) {
            std::vector<uint8_t> pixels(10 * 10 * 4);
            Rasteriser r;
            r.Rasterise(*d, 0, 0, 1, pixels.data(), 10, 10, 40);  // May fail; must not crash.
        }
    }
}

// <svg width='12' height='7'> with two rects, compressed (fixed codes, a back-reference), and
// without rects, stored uncompressed.
const std::string kCompressed(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\x95\xcd\x3d\x0a\x80\x30\x0c\x40\xe1\xab\x14\x1c\xb2"
    "\x99\x58\x07"
    "\x41\xac\x97\x51\xdb\x14\xea\x0f\x6d\x30\x1e\x5f\xdd\x5d\x9c\xdf\x07\x6f\x28\x67\x30\xd7\x9a"
    "\xb6\xe2\x80"
    "\x45\x8e\x1e\x51\x55\x6b\x6d\xeb\x3d\x07\xb4\x44\x84\x8f\x00\xa3\x71\x16\x76\xd0\x58\x30\xbc"
    "\xc4\xc0\xe2"
    "\xa0\x83\x71\xc8\xcb\x24\xdf\xcd\xf8\x98\x92\x83\x8a\xc8\x7b\x22\xc0\x7f\xf6\x9d\x8e\x37\x72"
    "\x83\xcb\xc0"
    "\x9c\x00\x00\x00",
    108);
const std::string kStored(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff\x01\x3f\x00\xc0\xff<svg "
    "xmlns='http://www.w3.org/2000/svg' "
    "width='12' height='7'/>\x7e\x91\x59\x69\x3f\x00\x00\x00",
    86);

TEST(Gzip, CompressedDrawingsParse) {
    for (const std::string* doc : {&kCompressed, &kStored}) {
        std::string error;
        auto d = Parse(*doc, &error);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(d->width, 12.0f);
        EXPECT_EQ(d->height, 7.0f);
    }
}

TEST(Gzip, DamagedDataFails) {
    struct Damage {
        const char* what;
        size_t at;    // Byte to flip (XOR 0x20), or npos.
        size_t keep;  // Bytes kept from the start.
    };
    const size_t n = kCompressed.size(), none = std::string::npos;
    const Damage kDamage[] = {
        {"method", 2, n},
        {"reserved flag", 3, n},
        {"data", 40, n},
        {"checksum", n - 6, n},
        {"length", n - 2, n},
        {"no trailer", none, n - 8},
        {"cut in the data", none, 50},
        {"header only", none, 10},
    };
    for (const Damage& d : kDamage) {
        std::string doc = kCompressed.substr(0, d.keep);
        if (d.at != none) doc[d.at] = char(doc[d.at] ^ 0x20);
        std::string error;
        EXPECT_FALSE(Parse(doc, &error)) << d.what;
        EXPECT_FALSE(error.empty()) << d.what;
    }
}

TEST(Gzip, InflatingStopsAtTheOutputLimit) {
    // One literal, then copies of 258 bytes at distance 1 in fixed codes (13 bits each), enough
    // for 40 MiB: a few hundred kilobytes that would fill more than a file may hold.
    std::string bomb("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code, int length) {  // Huffman codes go most significant bit first.
        for (int i = length - 1; i >= 0; --i) {
            bits |= ((code >> i) & 1u) << count;
            if (++count == 8) {
                bomb.push_back(char(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    put(1, 1);  // Final block...
    put(1, 1);  // ... with fixed codes (type 1, bits sent low first).
    put(0, 1);
    put(0x30 + ' ', 8);  // A space.
    for (size_t i = 0; i < (size_t(40) << 20) / 258; ++i) {
        put(0xC5, 8);  // Length 258.
        put(0, 5);     // Distance 1.
    }
    put(0, 7);  // End of block.
    put(0, 7);
    bomb.append(8, '\0');  // A trailer that cannot match.

    std::vector<char> out;
    const size_t limit = size_t(1) << 20;
    EXPECT_FALSE(
        inflater::Gunzip(reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size(), limit, &out));
    EXPECT_LE(out.size(), limit);
    EXPECT_GT(out.size(), limit - 258);
    std::string error;
    EXPECT_FALSE(Parse(bomb, &error));
    EXPECT_FALSE(error.empty());
}

// A drawing with a size but nothing in it is still a drawing.
TEST(Parse, AnEmptyDrawingWithASizeIsADrawing) {
    const auto d = Parse("<svg xmlns='http://www.w3.org/2000/svg' width='12' height='7'/>");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, 12.0f);
}

}  // namespace
}  // namespace svg

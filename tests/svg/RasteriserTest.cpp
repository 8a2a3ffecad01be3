// Rasterised pixels: coverage, straight alpha, strokes, paint servers, groups and references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "svg/Svg.h"

namespace svg {
namespace {

// Small SVG documents are written as text, parsed, rasterised and probed at single pixels for
// colour and alpha. Render carries a test from text to pixels: it wraps the body in an svg
// element, parses it and draws it into a Raster, which comes back by value, so the tests share no
// state. Raster turns a position into an offset in tightly packed rows of four-byte RGBA pixels,
// and a probe must lie inside the rendered size because nothing checks it. The tests for languages
// and for bad arguments call the parser and the rasteriser themselves, since they need other
// options or a refused call.
struct Raster {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    int Alpha(int x, int y) const { return At(x, y)[3]; }
};

// The buffer is w x h pixels, while scale turns user units into pixels. Without a size string the
// document is w x h user units, which suits a scale of 1; a caller that scales passes its own,
// such as 2 x 2 units for 8 x 8 pixels at scale 4. After a parse or draw failure the buffer is
// still returned, so the caller's pixel checks run and may fail as well.
Raster Render(const std::string& body, int w, int h, float scale = 1.0f,
              const char* size = nullptr) {
    const std::string doc =
        std::string(
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' ") +
        (size ? size : ("width='" + std::to_string(w) + "' height='" + std::to_string(h) + "'")) +
        ">" + body + "</svg>";
    std::string error;
    auto d = ParseSvg(doc.data(), doc.size(), 96.0f, &error);
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so
    // compiles only in a function returning void.
    EXPECT_TRUE(d) << error;
    Raster r;
    r.w = w;
    r.h = h;
    r.rgba.assign(size_t(w) * size_t(h) * 4, 0xAB);  // Garbage that must be overwritten.
    if (d) {
        Rasteriser rasteriser(0.25f, 0.01f);
        // The last argument is the stride in bytes; w * 4 leaves no gap between rows, which is the
        // layout At assumes.
        EXPECT_TRUE(rasteriser.Rasterise(*d, 0, 0, scale, r.rgba.data(), w, h, w * 4));
    }
    return r;
}

TEST(Raster, PixelAlignedRectIsExactAndTheRestStaysZero) {
    const Raster r = Render("<rect x='2' y='3' width='4' height='5' fill='#00ff00'/>", 10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // The ranges are half-open: x 2 and width 4 fill columns 2 to 5, y 3 and height 5 fill
            // rows 3 to 7. No edge cuts a pixel, so the values can be compared exactly.
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            const uint8_t* p = r.At(x, y);
            if (inside) {
                EXPECT_EQ(p[0], 0);
                EXPECT_EQ(p[1], 255);
                EXPECT_EQ(p[2], 0);
                EXPECT_EQ(p[3], 255);
            } else {
                // The OR is zero just when all four bytes are, and as the buffer starts non-zero,
                // this shows that the draw clears pixels no shape touches.
                EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
            }
        }
}

TEST(Raster, HalfPixelEdgesGiveHalfCoverageWithStraightColour) {
    // Half a pixel on each side, horizontally and vertically; colour stays unpremultiplied.
    const Raster r = Render("<rect x='1.5' y='1.5' width='3' height='3' fill='#ff8000'/>", 6, 6);
    // The rect spans 1.5 to 4.5 on both axes. Pixel (2, 2) is covered whole, (1, 2) and (2, 1) by
    // half, 127.5 of 255, and the corner (1, 1) by 0.5 * 0.5, which is 63.75.
    EXPECT_EQ(r.Alpha(2, 2), 255);
    EXPECT_NEAR(r.Alpha(1, 2), 128, 1);
    EXPECT_NEAR(r.Alpha(2, 1), 128, 1);
    EXPECT_NEAR(r.Alpha(1, 1), 64, 1);
    // Premultiplied colour would read about 128 and 64 here and fail both checks.
    EXPECT_NEAR(r.At(1, 2)[0], 255, 1);
    EXPECT_NEAR(r.At(1, 2)[1], 128, 2);
    EXPECT_EQ(r.Alpha(0, 0), 0);
}

TEST(Raster, AQuarterPixelSliverGivesAQuarterCoverage) {
    const Raster s = Render("<rect x='0' y='0' width='0.25' height='4' fill='black'/>", 4, 4);
    EXPECT_NEAR(s.Alpha(0, 1), 64, 1);
}

TEST(Raster, EdgesOnSampleLinesAreNotMovedByFloatRounding) {
    // A band whose top and bottom edges lie 1/32 px into a row covers the exact area of those
    // rows, whether the coordinates are exact or pick up float noise on the way (large relative
    // coordinates moved back by a transform): noise must not flip a sample line's worth of them.
    struct Case {
        const char* body;
        int top, bottom;  // Alpha of the rows holding the top and the bottom edge.
    };
    // An edge at 1 + 1/32 leaves 31/32 of row 1, 255 * 31 / 32 = 247.03, and the lower edge covers
    // 1/32 of row 3, 7.97. The two transformed paths land on the same edges after large
    // coordinates cancel, such as 9001.53125 - 9000.5. The last case uses 1/16, giving 239.06 and
    // 15.94.
    const Case cases[] = {
        {"<path d='M0 1.03125H4V3.03125H0Z'/>", 247, 8},
        {"<path transform='translate(-260.7502,-547)' d='m 260.7502,548.03129 4,0 0,2 -4,0 z'/>",
         247, 8},
        {"<path transform='translate(0,-9000.5)' d='M0 9001.53125 h4 v2 h-4 z'/>", 247, 8},
        {"<path d='M0 1.0625H4V3.0625H0Z'/>", 239, 16},
    };
    for (const Case& c : cases) {
        const Raster r = Render(c.body, 4, 5);
        EXPECT_NEAR(r.Alpha(1, 1), c.top, 1) << c.body;
        EXPECT_EQ(r.Alpha(1, 2), 255) << c.body;
        EXPECT_NEAR(r.Alpha(1, 3), c.bottom, 1) << c.body;
    }
}

TEST(Raster, ScaleIsAboutTheOriginAndRowsAreTopDown) {
    // At scale 4 the unit square at x 1 covers columns 4 to 7 and rows 0 to 3. Drawn bottom-up it
    // would sit in rows 4 to 7, where (4, 4) must be empty.
    const Raster r = Render("<rect x='1' y='0' width='1' height='1' fill='red'/>", 8, 8, 4.0f,
                            "width='2' height='2'");
    EXPECT_EQ(r.Alpha(4, 0), 255);
    EXPECT_EQ(r.Alpha(7, 3), 255);
    EXPECT_EQ(r.Alpha(3, 0), 0);
    EXPECT_EQ(r.Alpha(4, 4), 0);
}

TEST(Raster, FillRulesDecideWhetherTheInnerRingIsInside) {
    // Both rings run the same way round, so the winding at (5, 5) is 2: even, hence a hole under
    // evenodd, but not zero, hence filled under nonzero. With opposite directions it would be 0
    // and the two rules would agree.
    const char* rings = "<path fill-rule='%s' d='M0 0H10V10H0Z M2 2H8V8H2Z'/>";
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, rings, "evenodd");
    EXPECT_EQ(Render(buffer, 10, 10).Alpha(5, 5), 0);
    std::snprintf(buffer, sizeof buffer, rings, "nonzero");
    EXPECT_EQ(Render(buffer, 10, 10).Alpha(5, 5), 255);
}

TEST(Raster, GroupOpacityIsALayer) {
    // The overlap of two opaque rects is not darker.
    const Raster g = Render(
        "<g opacity='0.5'><rect width='6' height='4'/><rect x='3' width='6' height='4'/></g>", 10,
        4);
    // Column 1 lies under one rect and column 4 under both, yet each gives 0.5 * 255 = 127.5,
    // because the group is faded once as a whole.
    EXPECT_NEAR(g.Alpha(1, 1), 128, 1);
    EXPECT_NEAR(g.Alpha(4, 1), 128, 1);
}

TEST(Raster, FillOpacityAppliesPerShape) {
    // So the overlap is darker.
    const Raster f = Render(
        "<g fill-opacity='0.5'><rect width='6' height='4'/><rect x='3' width='6' height='4'/></g>",
        10, 4);
    // Each rect inherits the opacity and is blended by itself, so the overlap reaches 1 - 0.5 *
    // 0.5 = 0.75, and 0.75 * 255 = 191.25.
    EXPECT_NEAR(f.Alpha(4, 1), 191, 1);
}

TEST(Raster, VisibilityAndDisplayHideElements) {
    EXPECT_EQ(Render("<rect width='4' height='4' visibility='hidden'/>", 4, 4).Alpha(1, 1), 0);
    EXPECT_EQ(Render("<g display='none'><rect width='4' height='4'/></g>", 4, 4).Alpha(1, 1), 0);
    // Visibility is inherited but a child can set it back, so a hidden group's children still have
    // to be considered, unlike those under display='none'.
    EXPECT_EQ(
        Render("<g visibility='hidden'><rect width='4' height='4' visibility='visible'/></g>", 4, 4)
            .Alpha(1, 1),
        255);
}

// Each rect in turn adds a stronger source: the element rule, then the class rule, then the id
// rule, then its own style attribute. The third also has class b, so lime shows that an id
// outweighs a class. The id c2 does not match #c, which leaves the last rect's style to beat the
// class rule.
TEST(Raster, StylesCascadeFromAttributesSheetsAndStyle) {
    const Raster r = Render(
        "<style type='text/css'><![CDATA[ rect { fill: red } .b { fill: #00f } #c { fill: lime } "
        "]]></style>"
        "<rect width='2' height='2' fill='black'/>"
        "<rect class='b' x='2' width='2' height='2'/>"
        "<rect id='c' class='b' x='4' width='2' height='2'/>"
        "<rect id='c2' class='b' x='6' width='2' height='2' style='fill:yellow'/>",
        8, 2);
    EXPECT_EQ(r.At(0, 0)[0], 255);  // The sheet beats the presentation attribute.
    EXPECT_EQ(r.At(2, 0)[2], 255);
    EXPECT_EQ(r.At(4, 0)[1], 255);
    EXPECT_EQ(r.At(6, 0)[0], 255);
    EXPECT_EQ(r.At(6, 0)[1], 255);
}

// An element of many attributes has its presentation attributes looked up by name rather than
// all of its attributes scanned; amid a hundred others that name no property, the same ones
// count in the same order (a stop's currentColor takes the colour as it stands when the stop
// colour is read).
TEST(Raster, PresentationAttributesCountTheSameAmongManyOthers) {
    const char* const kBodies[] = {
        "<rect width='4' height='2' fill='#00f' stroke='red' stroke-width='1' opacity='0.5'/>",
        "<rect width='4' height='2' color='lime' fill='currentColor' style='color:red'/>",
        "<linearGradient id='g'><stop offset='0' color='lime' stop-color='currentColor' "
        "style='color:red'/></linearGradient><rect width='4' height='2' fill='url(#g)'/>",
        "<linearGradient id='g'><stop offset='0' stop-color='currentColor' color='lime' "
        "style='color:red'/></linearGradient><rect width='4' height='2' fill='url(#g)'/>",
        "<g fill='red' fill-opacity='0.25'><rect width='4' height='2' fill='inherit' "
        "transform='translate(1)' visibility='visible' display='inline'/></g>",
        "<rect width='4' height='2' mix-blend-mode='multiply' fill='#123456' Fill='red'/>",
    };
    for (const char* body : kBodies) {
        std::string crowded;
        int n = 0;
        for (const char* c = body; *c; ++c) {
            crowded += *c;
            if (*c == '\'' && (n++ % 2) == 1)
                for (int k = 0; k < 20; ++k)
                    crowded += " data-" + std::to_string(n * 20 + k) + "='x'";
        }
        const Raster plain = Render(body, 6, 3);
        const Raster many = Render(crowded, 6, 3);
        EXPECT_EQ(plain.rgba, many.rgba) << body;
    }
}

TEST(Raster, StrokesAreOutlinedInUserSpace) {
    // A horizontal line 2 units wide, scaled 1 x 4: 8 pixels tall, butt caps.
    const Raster r = Render(
        "<g transform='scale(1 4)'><line x1='2' y1='3' x2='8' y2='3' stroke='black' "
        "stroke-width='2'/></g>",
        10, 20);
    // The stroke spans y 2 to 4 in user units, which the scale of 4 turns into rows 8 to 15.
    // Widening the line after the transform would fill just rows 11 and 12. Column 1 stays empty
    // because a butt cap stops at x 2.
    EXPECT_EQ(r.Alpha(5, 8), 255);
    EXPECT_EQ(r.Alpha(5, 15), 255);
    EXPECT_EQ(r.Alpha(5, 7), 0);
    EXPECT_EQ(r.Alpha(5, 16), 0);
    EXPECT_EQ(r.Alpha(1, 12), 0);
}

TEST(Raster, SquareCapsExtendByHalfTheWidth) {
    const Raster s = Render(
        "<line x1='2' y1='3' x2='8' y2='3' stroke='black' stroke-width='2' "
        "stroke-linecap='square'/>",
        10, 6);
    // The line runs from x 2 to 8 and half its width is 1, so the caps reach 1 and 9. Butt caps
    // would leave both of these columns empty.
    EXPECT_EQ(s.Alpha(1, 3), 255);
    EXPECT_EQ(s.Alpha(8, 3), 255);
}

TEST(Raster, RoundCapsOnAZeroLengthPathMakeADot) {
    const Raster dot =
        Render("<path d='M5 5 z' stroke='black' stroke-width='4' stroke-linecap='round'/>", 10, 10);
    // The path has neither length nor direction, yet its round cap must give a disc of radius 2
    // about (5, 5). The centre of pixel (9, 9) is about 6.4 px away from that point.
    EXPECT_EQ(dot.Alpha(5, 5), 255);
    EXPECT_EQ(dot.Alpha(9, 9), 0);
}

TEST(Raster, DashesAlternateOnAndOff) {
    // 2 on, 2 off.
    const Raster d = Render(
        "<line x1='0' y1='1' x2='8' y2='1' stroke='black' stroke-width='2' stroke-dasharray='2'/>",
        8, 2);
    // A single dash value serves for the gap too: on over 0 to 2 and 4 to 6, off over 2 to 4 and 6
    // to 8.
    EXPECT_EQ(d.Alpha(0, 1), 255);
    EXPECT_EQ(d.Alpha(2, 1), 0);
    EXPECT_EQ(d.Alpha(5, 1), 255);
}

TEST(Raster, ClosingAPathJoinsInsteadOfCapping) {
    // No notch at the start corner of a square.
    const Raster sq =
        Render("<path d='M2 2H8V8H2Z' fill='none' stroke='black' stroke-width='2'/>", 10, 10);
    // This pixel is the outer corner, past the ends of both edges that meet at (2, 2). A join
    // fills it, here the default mitre; two butt caps would leave it empty.
    EXPECT_EQ(sq.Alpha(1, 1), 255);
}

TEST(Raster, LinearGradientsInterpolateBetweenStops) {
    const Raster r = Render(
        "<linearGradient id='g'><stop offset='0' stop-color='black'/><stop offset='1' "
        "stop-color='white'/></linearGradient>"
        "<rect width='256' height='1' fill='url(#g)'/>",
        256, 1);
    // Without coordinates the gradient runs across the shape's bounding box. A pixel is sampled at
    // its centre, so column 128 is at 128.5 / 256, which gives 128.
    EXPECT_NEAR(r.At(0, 0)[0], 0, 1);
    EXPECT_NEAR(r.At(128, 0)[0], 128, 2);
    EXPECT_NEAR(r.At(255, 0)[0], 255, 1);
}

TEST(Raster, ReflectSpreadMirrorsTheGradient) {
    // A gradient over the first quarter comes back down in the second.
    const Raster s = Render(
        "<linearGradient id='g' x2='0.25' spreadMethod='reflect'><stop offset='0' "
        "stop-color='black'/>"
        "<stop offset='1' stop-color='white'/></linearGradient><rect width='256' height='1' "
        "fill='url(#g)'/>",
        256, 1);
    // The gradient is 0.25 * 256 = 64 px long. Column 64 is at 64.5 / 64 = 1.008, mirrored to
    // 0.992, about 253; column 127 is at 1.992, mirrored to 0.008, about 2. A repeating gradient
    // would be near black at the first and a padded one white at the second.
    EXPECT_NEAR(s.At(64, 0)[0], 255, 4);
    EXPECT_NEAR(s.At(127, 0)[0], 0, 6);
}

TEST(Raster, GradientsInheritStopsThroughHref) {
    const Raster h = Render(
        "<linearGradient id='a'><stop offset='0' stop-color='red'/><stop offset='1' "
        "stop-color='red'/></linearGradient>"
        "<radialGradient id='b' xlink:href='#a'/>"
        "<rect width='2' height='2' fill='url(#b)'/>",
        2, 2);
    // The stops come from a gradient of the other kind, so the link must not depend on the kind.
    // Both stops are red, which keeps the result independent of the radial geometry.
    EXPECT_EQ(h.At(1, 1)[0], 255);
}

TEST(Raster, AnUnknownPaintReferenceUsesTheFallback) {
    const Raster h = Render("<rect x='2' width='2' height='2' fill='url(#nothing) lime'/>", 4, 2);
    EXPECT_EQ(h.At(3, 1)[1], 255);
    // A fallback colour followed by an ICC colour keeps the paint valid: the gradient draws.
    const Raster g = Render(
        "<linearGradient id='g'><stop stop-color='blue'/></linearGradient>"
        "<rect width='2' height='2' fill='url(#g) lime icc-color(p, 0.1, 0.2)'/>",
        2, 2);
    // Blue instead of lime tells that the gradient was used and not its fallback.
    EXPECT_EQ(g.At(1, 1)[2], 255);
    EXPECT_EQ(g.Alpha(1, 1), 255);
}

TEST(Raster, PatternsRepeatTheirTileOverTheShape) {
    // A 4 x 4 tile with a 2 x 2 square in its corner; probes give the alpha expected at a pixel.
    const std::string square = "<rect width='2' height='2' fill='blue'/></pattern>";
    struct Probe {
        int x, y, alpha;
    };
    struct Case {
        std::string body;
        std::vector<Probe> probes;
    };
    // With the 2.5 px period the bar starts at 0, 2.5, 5 and 7.5, so columns 5 and 6 are full and
    // clear while 2 and 3 would be half covered and are not probed. In the bounding-box case the
    // tile is 0.5 * 8 = 4 px from (2, 2), so the next one starts at (6, 6). A bounding box without
    // height falls back to the given colour, but a tile without width paints nothing even though a
    // colour is given.
    const Case kCases[] = {
        {"<pattern id='p' patternUnits='userSpaceOnUse' width='4' height='4'>" + square +
             "<rect width='8' height='8' fill='url(#p)'/>",
         {{1, 1, 255}, {3, 1, 0}, {5, 1, 255}, {5, 5, 255}, {3, 3, 0}, {9, 1, 0}}},
        // A period of 2.5 px: edges inside the tile stay where they are in every repeat.
        {"<pattern id='p' patternUnits='userSpaceOnUse' width='2.5' height='10'><rect width='1' "
         "height='10' fill='blue'/>"
         "</pattern><rect width='10' height='10' fill='url(#p)'/>",
         {{0, 1, 255}, {1, 1, 0}, {5, 1, 255}, {6, 1, 0}}},
        // Bounding-box units: the tile is half the shape and starts at its corner.
        {"<pattern id='p' width='.5' height='.5'>" + square +
             "<rect x='2' y='2' width='8' height='8' fill='url(#p)'/>",
         {{2, 2, 255}, {1, 1, 0}, {4, 2, 0}, {6, 6, 255}}},
        {"<pattern id='p' patternUnits='userSpaceOnUse' width='4' height='4' "
         "patternTransform='translate(1 0)'>" +
             square + "<rect width='8' height='8' fill='url(#p)'/>",
         {{0, 1, 0}, {1, 1, 255}, {2, 1, 255}, {3, 1, 0}}},
        // Content from an href'd pattern, geometry from the referring one.
        {"<pattern id='a'>" + square +
             "<pattern id='p' href='#a' patternUnits='userSpaceOnUse' width='4' height='4'/>"
             "<rect width='8' height='8' fill='url(#p)'/>",
         {{1, 1, 255}, {5, 1, 255}, {3, 1, 0}}},
        // Strokes of lines use it too; a zero-height bounding box still suits user-space units.
        {"<pattern id='p' patternUnits='userSpaceOnUse' width='4' height='4'>" + square +
             "<line x1='0' y1='2' x2='8' y2='2' stroke='url(#p)' stroke-width='4'/>",
         {{1, 1, 255}, {5, 1, 255}, {1, 3, 0}}},
        // ... but not bounding-box units: the fallback colour paints.
        {"<pattern id='p' width='.5' height='.5'>" + square +
             "<line x1='0' y1='2' x2='8' y2='2' stroke='url(#p) blue' stroke-width='4'/>",
         {{1, 1, 255}, {3, 3, 255}}},
        // A pattern inside its own content, and an empty tile: nothing, no hang.
        {"<pattern id='p' patternUnits='userSpaceOnUse' width='4' height='4'>"
         "<rect width='4' height='4' fill='url(#p)'/></pattern><rect width='8' height='8' "
         "fill='url(#p)'/>",
         {{1, 1, 0}}},
        {"<pattern id='p' width='0' height='.5'>" + square +
             "<rect width='8' height='8' fill='url(#p) blue'/>",
         {{1, 1, 0}}},
    };
    for (const Case& c : kCases) {
        const Raster r = Render(c.body, 10, 10);
        for (const Probe& p : c.probes) {
            EXPECT_NEAR(r.Alpha(p.x, p.y), p.alpha, 1) << c.body << " at " << p.x << "," << p.y;
            // Alpha alone would also pass for a shape filled in black, so an opaque probe must
            // show the tile's or fallback's blue as well.
            if (p.alpha == 255) {
                EXPECT_EQ(r.At(p.x, p.y)[2], 255) << c.body;
            }
        }
    }
}

TEST(Raster, PaintServerTransformsTurnAboutTheirTransformOrigin) {
    // The %s takes a transform-origin attribute or nothing. Doubling turns the tile into an 8 px
    // period with a 4 px square, so column 3 is in the gap about (2, 2) but in the square about
    // the origin.
    const char* kPattern =
        "<pattern id='p' patternUnits='userSpaceOnUse' width='4' height='4' "
        "patternTransform='scale(2)' %s>"
        "<rect width='2' height='2' fill='blue'/></pattern><rect width='8' height='8' "
        "fill='url(#p)'/>";
    const char* kGradient =
        "<linearGradient id='g' gradientUnits='userSpaceOnUse' x2='8' gradientTransform='scale(0.5 "
        "1)' %s>"
        "<stop offset='0' stop-color='black'/><stop offset='1' "
        "stop-color='white'/></linearGradient>"
        "<rect width='8' height='8' fill='url(#g)'/>";
    // Scaled by 2 about (2, 2) the square covers [-2, 2); about the origin, [0, 4).
    // Halved about (8, 0) the gradient runs over [4, 8); about the origin, over [0, 4).
    const struct {
        const char* format;
        const char* origin;
        int x, channel, expected;  // Channel value at (x, 1).
    } kCases[] = {
        {kPattern, "transform-origin='2 2'", 1, 3, 255},
        {kPattern, "transform-origin='2 2'", 3, 3, 0},
        {kPattern, "", 3, 3, 255},
        {kGradient, "transform-origin='8 0'", 2, 0, 0},
        {kGradient, "transform-origin='8 0'", 6, 0, 159},
        {kGradient, "", 2, 0, 159},
    };
    for (const auto& c : kCases) {
        // snprintf cuts off what does not fit, and cut markup would not parse, so longer formats
        // need a larger buffer.
        char body[512];
        std::snprintf(body, sizeof body, c.format, c.origin);
        const Raster r = Render(body, 8, 8);
        // The 159 is 0.625 * 255: column 2 has its centre at 2.5 / 4 of a gradient over [0, 4),
        // and column 6 at (6.5 - 4) / 4 of one over [4, 8). Column 2 lies before the latter and
        // keeps its first stop, black.
        EXPECT_NEAR(r.At(c.x, 1)[c.channel], c.expected, 3) << body << " at x " << c.x;
    }
}

TEST(Raster, ReferencedContentDrawsOnlyWhereUsed) {
    const Raster r = Render(
        "<defs><rect id='r' width='2' height='2' fill='blue'/></defs>"
        "<symbol id='s'><rect width='2' height='2'/></symbol>"
        "<clipPath id='c'><rect x='6' width='1' height='2'/></clipPath>"
        "<marker id='m'><rect width='10' height='10'/></marker>"
        "<use xlink:href='#r' x='2'/>"
        "<rect x='5' width='3' height='2' fill='red' clip-path='url(#c)'/>",
        8, 2);
    // The originals of the defs, symbol and marker rects all cover this pixel, so any of them
    // drawn in place would show here.
    EXPECT_EQ(r.Alpha(0, 0), 0);
    EXPECT_EQ(r.Alpha(2, 0), 255);
    EXPECT_EQ(r.At(3, 1)[2], 255);
    // The red rect covers columns 5 to 7 and the clip just column 6, so its neighbours must be
    // empty.
    EXPECT_EQ(r.Alpha(5, 0), 0);
    EXPECT_EQ(r.Alpha(6, 0), 255);
    EXPECT_EQ(r.Alpha(7, 0), 0);
}

TEST(Raster, MarkersSitOnVerticesScaledByStrokeWidthAndClipped) {
    // A 2x2 marker (in stroke widths) centred on each vertex of a polyline; its content is larger
    // than its box and must be clipped to it.
    const Raster r = Render(
        "<marker id='m' markerWidth='2' markerHeight='2' refX='1' refY='1'>"
        "<rect x='-5' y='-5' width='20' height='20' fill='blue'/></marker>"
        "<polyline points='4 4 14 4 14 14' fill='none' stroke='none' stroke-width='2' "
        "marker-start='url(#m)' marker-mid='url(#m)' marker-end='url(#m)'/>",
        20, 20);
    // The marker is 2 * 2 = 4 px wide with its reference point in the middle, so it reaches 2 px
    // each way. Around (4, 4) it covers 2 to 6: pixel (2, 2) is inside and (1, 1) outside. The
    // stroke width still sets this size although the stroke is none.
    for (const auto& v : {std::pair<int, int>{4, 4}, {14, 4}, {14, 14}}) {
        EXPECT_EQ(r.At(v.first, v.second)[2], 255);
        EXPECT_EQ(r.Alpha(v.first - 2, v.second - 2), 255);  // Box is 4 x 4 px around the vertex.
        EXPECT_EQ(r.Alpha(v.first - 3, v.second - 3), 0);
    }
    // Midway between the markers ending at 6 and starting at 12, this would be blue if the
    // oversized content were not clipped.
    EXPECT_EQ(r.Alpha(9, 4), 0);
}

TEST(Raster, MarkerOrientTakesEveryAngleUnit) {
    // A bar from the vertex along the marker's x axis: turned a quarter it hangs down.
    struct Case {
        const char* orient;
        bool down;
    };
    // A space before the unit or a unit of length makes the value no angle, and the marker then
    // stays unturned.
    const Case kCases[] = {
        {"90", true},           {"90deg", true}, {"100grad", true}, {"0.25turn", true},
        {"1.5707964rad", true}, {"0", false},    {"30px", false},   {"0.25 turn", false},
    };
    for (const Case& c : kCases) {
        // The bar starts above the marker's box and is longer than the default 3 units, so without
        // the visible overflow it would be cut before the probed pixels.
        const Raster r = Render(
            std::string("<marker id='m' markerUnits='userSpaceOnUse' overflow='visible' orient='") +
                c.orient +
                "'><rect y='-1' width='8' height='2'/></marker>"
                "<path d='M 10 10 L 11 10' marker-start='url(#m)'/>",
            20, 20);
        // One of the two pixels must be filled in each case, so a marker that is not drawn at all
        // fails too.
        EXPECT_EQ(r.Alpha(10, 15), c.down ? 255 : 0) << c.orient;
        EXPECT_EQ(r.Alpha(15, 10), c.down ? 0 : 255) << c.orient;
    }
}

TEST(Raster, NestedSvgTakesTheEffectsOfAGroup) {
    // Clip paths and masks work in the user space the <svg> stands in, before its x and y.
    struct Probe {
        int x, y;
        uint8_t rgba[4];
    };
    struct Case {
        const char* name;
        const char* body;  // Drawn into 40 x 20 px.
        std::vector<Probe> probes;
    };
    // The clip and the mask end at x 25 of the outer space, so of the svg at x 20 just 5 columns
    // remain. Counted from the svg's own corner they would reach x 45 and (30, 10) would be
    // painted. Multiplying red by green gives black. In the opacity case the 40 wide rect is also
    // cut to the svg's 20, and its colour stays 255 as alpha is straight.
    const Case kCases[] = {
        {"clip-path",
         "<clipPath id='c'><rect width='25' height='20'/></clipPath>"
         "<svg x='20' width='20' height='20' clip-path='url(#c)'><rect width='20' height='20'/>"
         "</svg>",
         {{22, 10, {0, 0, 0, 255}}, {30, 10, {0, 0, 0, 0}}}},
        {"mask",
         "<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='25' height='20'>"
         "<rect width='40' height='20' fill='white'/></mask>"
         "<svg x='20' width='20' height='20' mask='url(#m)'><rect width='20' height='20'/></svg>",
         {{22, 10, {0, 0, 0, 255}}, {30, 10, {0, 0, 0, 0}}}},
        {"a mask naming something else leaves it out",
         "<rect id='r' width='1' height='1' fill='none'/>"
         "<svg width='20' height='20' mask='url(#r)'><rect width='20' height='20'/></svg>",
         {{10, 10, {0, 0, 0, 0}}}},
        {"mix-blend-mode",
         "<rect width='40' height='20' fill='#00ff00'/>"
         "<svg width='20' height='20' style='mix-blend-mode: multiply'>"
         "<rect width='20' height='20' fill='red'/></svg>",
         {{10, 10, {0, 0, 0, 255}}, {30, 10, {0, 255, 0, 255}}}},
        {"opacity",
         "<svg width='20' height='20' opacity='0.5'><rect width='40' height='20' "
         "fill='red'/></svg>",
         {{10, 10, {255, 0, 0, 128}}, {30, 10, {0, 0, 0, 0}}}},
    };
    for (const Case& c : kCases) {
        const Raster r = Render(c.body, 40, 20);
        for (const Probe& p : c.probes)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(r.At(p.x, p.y)[i], p.rgba[i], 1)
                    << c.name << " at " << p.x << "," << p.y << " channel " << i;
    }
}

TEST(Raster, SwitchChoosesByTheReadersLanguages) {
    struct Case {
        std::vector<std::string> languages;
        const char* systemLanguage;
        bool chosen;  // Else the fallback after it.
    };
    // Case is ignored, and one tag may extend the other at a hyphen: en and en-GB match either way
    // round. Two dialects, en-US and en-GB, do not match, nor does eng, which merely begins with
    // en. One match between the two lists is enough.
    const Case kCases[] = {
        {{"en"}, "en", true},
        {{"en"}, "fr, en-GB", true},  // A dialect of the reader's language.
        {{"en-US"}, "en", true},      // The language of the reader's dialect.
        {{"EN-us"}, "en-US", true},
        {{"en-US"}, "en-GB", false},
        {{"en"}, "eng", false},
        {{"de", "fr"}, "it, fr", true},
        {{"de"}, "", false},
        {{}, "en", false},  // A reader without a language.
    };
    for (const Case& c : kCases) {
        const std::string doc =
            std::string("<svg xmlns='http://www.w3.org/2000/svg' width='2' height='1'><switch>") +
            "<rect width='1' height='1' systemLanguage='" + c.systemLanguage + "'/>" +
            "<rect x='1' width='1' height='1'/></switch></svg>";
        ParseOptions options;
        options.languages = c.languages;
        auto d = ParseSvg(doc.data(), doc.size(), options, nullptr);
        ASSERT_TRUE(d);
        std::vector<uint8_t> px(2 * 4);
        Rasteriser r;
        ASSERT_TRUE(r.Rasterise(*d, 0, 0, 1, px.data(), 2, 1, 8));
        // A switch draws its first fitting child. The second rect names no language and so fits
        // any reader, which means exactly one of the two pixels is opaque.
        EXPECT_EQ(px[3], c.chosen ? 255 : 0) << c.systemLanguage;
        EXPECT_EQ(px[7], c.chosen ? 0 : 255) << c.systemLanguage;
    }
}

TEST(Raster, RefusesBadArguments) {
    const std::string doc = "<svg width='4' height='4'><rect width='4' height='4'/></svg>";
    auto d = ParseSvg(doc.data(), doc.size(), 96.0f, nullptr);
    ASSERT_TRUE(d);
    std::vector<uint8_t> px(64);
    Rasteriser r;
    // Each refused call spoils the valid one at the end in one respect, such as a stride of 8
    // bytes where 4 pixels need 16. That last call also shows that refusals leave the rasteriser
    // usable.
    EXPECT_FALSE(r.Rasterise(*d, 0, 0, 1, nullptr, 4, 4, 16));
    EXPECT_FALSE(r.Rasterise(*d, 0, 0, 1, px.data(), 0, 4, 16));
    EXPECT_FALSE(r.Rasterise(*d, 0, 0, 1, px.data(), 4, 4, 8));
    EXPECT_FALSE(r.Rasterise(*d, 0, 0, NAN, px.data(), 4, 4, 16));
    // The buffer holds just 16 pixels, so the refusal has to come before anything is written.
    EXPECT_FALSE(
        r.Rasterise(*d, 0, 0, 1, px.data(), kMaxRasterSide + 1, 1, (kMaxRasterSide + 1) * 4));
    EXPECT_TRUE(r.Rasterise(*d, 0, 0, 1, px.data(), 4, 4, 16));
}

// Every failure of a rendering says which limit or stage stopped it, and a drawing one step
// inside the same limit renders. Each case fails (or passes) at once or after little work.
TEST(Raster, FailuresNameTheLimitThatStoppedThem) {
    // A zigzag of `edges` edges from top to bottom of a `side` px drawing.
    const auto zigzag = [](int edges, int side) {
        std::string d = "M0 0";
        for (int i = 1; i <= edges; ++i)
            d += " L" + std::to_string(double(side) * i / edges) + " " +
                 std::to_string(i % 2 ? side : 0);
        return "<path d='" + d + "' fill-opacity='0.5'/>";
    };
    // `depth` half-transparent groups inside one another around a square of `side`.
    const auto nested = [](int depth, int side) {
        std::string body;
        for (int i = 0; i < depth; ++i) body += "<g opacity='0.9'>";
        body +=
            "<rect width='" + std::to_string(side) + "' height='" + std::to_string(side) + "'/>";
        for (int i = 0; i < depth; ++i) body += "</g>";
        return body;
    };
    // A filter keeping `results` flood results until a merge reads them all.
    const auto keptResults = [](int results, int side) {
        std::string f = "<filter id='f' x='0' y='0' width='1' height='1'>";
        std::string merge = "<feMerge>";
        for (int i = 0; i < results; ++i) {
            f += "<feFlood flood-opacity='0.1' result='r" + std::to_string(i) + "'/>";
            merge += "<feMergeNode in='r" + std::to_string(i) + "'/>";
        }
        return f + merge + "</feMerge></filter>" + "<rect width='" + std::to_string(side) +
               "' height='" + std::to_string(side) + "' filter='url(#f)'/>";
    };
    // Clip paths each clipped by the next, `depth` of them, over a square of `side`.
    const auto clipChain = [](int depth, int side) {
        const std::string square =
            "<rect width='" + std::to_string(side) + "' height='" + std::to_string(side) + "'";
        std::string body;
        for (int i = 0; i < depth; ++i)
            body += "<clipPath id='c" + std::to_string(i) + "'" +
                    (i + 1 < depth ? " clip-path='url(#c" + std::to_string(i + 1) + ")'" : "") +
                    ">" + square + "/></clipPath>";
        return body + square + " clip-path='url(#c0)'/>";
    };
    // feImage content whose own filter's feImage draws the next, `depth` deep.
    const auto imageChain = [](int depth) {
        std::string body;
        for (int i = 0; i < depth; ++i)
            body += "<filter id='f" + std::to_string(i) + "'><feImage href='#e" +
                    std::to_string(i + 1) + "'/></filter><rect id='e" + std::to_string(i) +
                    "' width='8' height='8' filter='url(#f" + std::to_string(i) + ")'/>";
        return body + "<rect id='e" + std::to_string(depth) + "' width='8' height='8'/>";
    };
    // Round joins of a very wide stroke: up to 1024 outline points each.
    const auto roundJoins = [](int points) {
        std::string d = "M0 0";
        for (int i = 1; i < points; ++i) d += i % 2 ? " L8 8" : " L0 0";
        return "<path d='" + d + "' fill='none' stroke='#000' stroke-width='1e5' " +
               "stroke-linejoin='round'/>";
    };
    std::string morphologies = "<filter id='f'>";
    for (int i = 0; i < 16; ++i) morphologies += "<feMorphology radius='1'/>";
    morphologies += "</filter><rect width='1024' height='1024' filter='url(#f)'/>";
    struct Case {
        const char* what;
        std::string body;
        int side;            // Of the drawing and the raster.
        const char* reason;  // Empty: the drawing renders.
    } const kCases[] = {
        {"edges crossing many rows", zigzag(30000, 1000), 1000, "drawing work: a shape"},
        {"edges crossing fewer rows", zigzag(300, 1000), 1000, ""},
        // 16 MiB layers pass the working memory after 24, 4 MiB ones do not.
        {"nested large layers", nested(30, 2048), 2048, "working memory: 16 MiB for a layer"},
        {"nested smaller layers", nested(30, 1024), 2048, ""},
        {"kept large filter results", keptResults(30, 1024), 1024, "for filter working images"},
        {"kept smaller filter results", keptResults(30, 512), 1024, ""},
        {"clipped large clip paths", clipChain(32, 2048), 2048, "for clip or mask coverage"},
        {"clipped smaller clip paths", clipChain(32, 512), 2048, ""},
        {"morphologies", morphologies, 1024, "filter work: a filter of"},
        {"feImage content nested", imageChain(6), 8, "pattern tiles: nested more than 4 deep"},
        {"feImage content nested less", imageChain(4), 8, ""},
        {"dashes", "<path d='M0 0H1000' stroke='#000' stroke-dasharray='0.0005'/>", 1000,
         "dashes: a stroke has more than 1048576 dashes"},
        {"round joins", roundJoins(4200), 16, "points: a stroke's outline has more than"},
        {"fewer round joins", roundJoins(1500), 16, ""},
    };
    for (const Case& c : kCases) {
        const std::string side = std::to_string(c.side);
        const std::string doc = "<svg xmlns='http://www.w3.org/2000/svg' width='" + side +
                                "' height='" + side + "'>" + c.body + "</svg>";
        std::string error;
        auto d = ParseSvg(doc.data(), doc.size(), 96.0f, &error);
        ASSERT_TRUE(d) << c.what << ": " << error;
        std::vector<uint8_t> px(size_t(c.side) * size_t(c.side) * 4);
        Rasteriser r;
        error.clear();
        const bool drawn = r.Rasterise(*d, 0, 0, 1, px.data(), c.side, c.side, c.side * 4, &error);
        EXPECT_EQ(drawn, *c.reason == 0) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
}  // namespace svg

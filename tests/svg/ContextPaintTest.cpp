// context-fill and context-stroke: the paints of the <use> whose content is drawn, and of the
// shape a marker is drawn on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderHelper.h"

namespace svg {
namespace {

// Renders small SVG bodies and checks one pixel of each against a colour that only the right paint
// resolution gives. Both tests build a table of these cases and hand it to CheckCases, which draws
// each body at 20 x 20 and compares the four channels. The bodies set competing colours side by
// side, so a paint taken from the wrong element shows up as another colour. The first table covers
// paints that resolve, plus the case with no context at all; the second covers shapes that are
// left out or have no reachable paint.
struct ContextCase {
    const char* name;
    const char* body;  // 20 x 20 px.
    // The pixel sampled, inside the 20 x 20 raster. Where a marker is tested it is chosen clear of
    // the marked shape, so that only the marker can colour it.
    int x, y;
    uint8_t rgba[4];  // Within 2.
};

void CheckCases(const std::vector<ContextCase>& cases) {
    for (const ContextCase& c : cases) {
        const auto r = testing::RenderBody(c.body, 20, 20);
        // A fatal assertion returns from this function, so one body that fails to parse or draw
        // ends the whole table. The case name is what identifies it.
        ASSERT_TRUE(r.parsed && r.drawn) << c.name;
        // Non-fatal, so a mismatch reports every wrong channel and the remaining cases still run.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r.At(c.x, c.y)[i], c.rgba[i], 2) << c.name << " " << i;
    }
}

TEST(ContextPaint, ResolvesToTheContextElementsPaint) {
    // The nested case follows two hops: the rectangle's context-fill asks the inner <use>, whose
    // own fill is context-stroke, which asks the outer <use> and gets red. In the context-stroke
    // marker case the 10 x 10 content is centred on (10, 10) and covers 5 to 15, while the line
    // covers y 9.5 to 10.5 from x = 10 on, so pixel (8, 7) belongs to the marker alone.
    const std::vector<ContextCase> cases = {
        {"context-fill in <use> content",
         "<defs><rect id='r' width='20' height='20' fill='context-fill'/></defs>"
         "<use href='#r' fill='#00ff00'/>",
         10,
         10,
         {0, 255, 0, 255}},
        {"context-stroke in <use> content",
         "<defs><rect id='r' width='20' height='20' fill='context-stroke'/></defs>"
         "<use href='#r' fill='#00ff00' stroke='#0000ff'/>",
         10,
         10,
         {0, 0, 255, 255}},
        {"currentColor is the <use>'s colour",
         "<defs><g id='r' color='#00ff00'><rect width='20' height='20' "
         "fill='context-fill'/></g></defs>"
         "<use href='#r' color='#ff0000' fill='currentColor'/>",
         10,
         10,
         {255, 0, 0, 255}},
        {"nested <use>: the inner <use>'s own context paint is the outer one's",
         "<defs><rect id='r' width='20' height='20' fill='context-fill'/>"
         "<use id='u' href='#r' fill='context-stroke'/></defs>"
         "<use href='#u' fill='#00ff00' stroke='#ff0000'/>",
         10,
         10,
         {255, 0, 0, 255}},
        {"context-stroke in a marker is the shape's stroke",
         "<marker id='m' markerWidth='10' markerHeight='10' refX='5' refY='5' "
         "markerUnits='userSpaceOnUse'>"
         "<rect width='10' height='10' fill='context-stroke'/></marker>"
         "<line x1='10' y1='10' x2='19' y2='10' stroke='#0000ff' stroke-width='1' "
         "marker-start='url(#m)'/>",
         8,
         7,
         {0, 0, 255, 255}},
        // A gradient red on the left half of the <use>'s bounds, blue on the right: resolved on
        // each shape's own bounds, the left rectangle would end in blue.
        {"a gradient spans the <use>'s bounds, left",
         "<linearGradient id='g'><stop offset='0.5' stop-color='#ff0000'/>"
         "<stop offset='0.5' stop-color='#0000ff'/></linearGradient>"
         "<defs><g id='r'><rect width='10' height='20' fill='context-fill'/>"
         "<rect x='10' width='10' height='20' fill='context-fill'/></g></defs>"
         "<use href='#r' fill='url(#g)'/>",
         8,
         10,
         {255, 0, 0, 255}},
        {"a gradient spans the <use>'s bounds, right",
         "<linearGradient id='g'><stop offset='0.5' stop-color='#ff0000'/>"
         "<stop offset='0.5' stop-color='#0000ff'/></linearGradient>"
         "<defs><g id='r'><rect width='10' height='20' fill='context-fill'/>"
         "<rect x='10' width='10' height='20' fill='context-fill'/></g></defs>"
         "<use href='#r' fill='url(#g)'/>",
         12,
         10,
         {0, 0, 255, 255}},
        {"a gradient in the <use>'s user space, whatever the shape's transform",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='20'>"
         "<stop offset='0.5' stop-color='#ff0000'/>"
         "<stop offset='0.5' stop-color='#0000ff'/></linearGradient>"
         "<defs><rect id='r' width='10' height='20' transform='translate(10)' "
         "fill='context-fill'/></defs>"
         "<use href='#r' fill='url(#g)'/>",
         12,
         10,
         {0, 0, 255, 255}},
        // Resolved on the marker's own content the corner would be blue.
        {"a gradient on the marked shape's bounds",
         "<linearGradient id='g'><stop offset='0.5' stop-color='#ff0000'/>"
         "<stop offset='0.5' stop-color='#0000ff'/></linearGradient>"
         "<marker id='m' markerWidth='4' markerHeight='4' refX='2' refY='2' "
         "markerUnits='userSpaceOnUse'><rect width='4' height='4' fill='context-fill'/></marker>"
         "<path d='M2 2H18V18H2z' fill='url(#g)' marker-start='url(#m)' marker-mid='url(#m)'/>",
         3,
         1,
         {255, 0, 0, 255}},
        {"context-fill outside any context paints nothing",
         "<rect width='20' height='20' fill='context-fill'/>",
         10,
         10,
         {0, 0, 0, 0}},
    };
    // For the translated rectangle, x = 12 is 12/20 = 0.6 along the gradient in the <use>'s space,
    // past the stop at 0.5, hence blue; in the shape's own space it would be 2/20 and red. For the
    // marked path, pixel (3, 1) lies above the path's edge at y = 2, and its centre is 1.5/16
    // along the path's bounds, hence red.
    CheckCases(cases);
}

TEST(ContextPaint, LeftOutOrUnreachableShapesStayClean) {
    // Both stops of these gradients are the same green, so the pixel tells whether the paint
    // arrived and not where it was anchored. In the first case y = 15 falls in the second
    // rectangle (10 to 20), which the left-out one (0 to 10) can't reach.
    const std::vector<ContextCase> cases = {
        // The first rectangle is left out (its clip-path names no clip path) after its paint was
        // chosen; the second still gets the <use>'s gradient.
        {"a shape left out among those waiting for the context's paint server",
         "<linearGradient id='g'><stop offset='0' stop-color='#00ff00'/>"
         "<stop offset='1' stop-color='#00ff00'/></linearGradient>"
         "<defs><g id='r'><rect width='20' height='10' fill='context-fill' clip-path='url(#t)'/>"
         "<rect id='t' y='10' width='20' height='10' fill='context-fill'/></g></defs>"
         "<use href='#r' fill='url(#g)'/>",
         10,
         15,
         {0, 255, 0, 255}},
        // Pattern content is built before the <use>'s bounds are known: it stays transparent.
        {"a context paint inside a pattern inside <use> content",
         "<linearGradient id='g'><stop offset='0' stop-color='#00ff00'/>"
         "<stop offset='1' stop-color='#00ff00'/></linearGradient>"
         "<defs><pattern id='p' width='20' height='20' patternUnits='userSpaceOnUse'>"
         "<rect width='20' height='20' fill='context-fill'/></pattern>"
         "<rect id='r' width='20' height='20' fill='url(#p)'/></defs>"
         "<use href='#r' fill='url(#g)'/>",
         10,
         10,
         {0, 0, 0, 0}},
        {"a missing paint server on the <use> paints nothing",
         "<defs><rect id='r' width='20' height='20' fill='context-fill'/></defs>"
         "<use href='#r' fill='url(#none)'/>",
         10,
         10,
         {0, 0, 0, 0}},
    };
    // Two of these cases expect alpha 0, yet CheckCases still requires the drawing to parse and
    // draw: an unusable paint empties the shape without failing the drawing.
    CheckCases(cases);
}

}  // namespace
}  // namespace svg

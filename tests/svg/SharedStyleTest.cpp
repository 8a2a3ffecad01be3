// Values the builder shares or remembers (styles of elements styled again, transforms, dash
// patterns resolved once, what a gradient takes from its href chain) draw exactly what the same
// drawing written out without sharing draws: each pair differs only in what can be shared.
#include <gtest/gtest.h>

#include <string>

#include "RenderHelper.h"

namespace svg {
namespace {

struct SharingCase {
    const char* name;
    std::string shared;    // Reuses one element, pattern or gradient where it can.
    std::string separate;  // The same drawing with nothing to reuse.
};

// Declarations of no effect that make a style long enough to be remembered.
std::string Padding() {
    std::string s;
    for (int i = 0; i < 12; ++i) s += "stroke-width:0;";
    return s;
}

std::string Rect(const std::string& attributes) {
    return "<rect width='10' height='20' " + attributes + "/>";
}

TEST(SharedStyle, DrawsWhatTheDrawingWithoutSharingDraws) {
    const std::string heavy = "style='" + Padding() + "fill:currentColor'";
    const std::string longTransform = "transform='translate(1 1) translate(1) translate(0 1)'";
    const std::string gradient =
        "<linearGradient id='g0'><stop offset='0' stop-color='red'/>"
        "<stop offset='1' stop-color='blue'/></linearGradient>";
    const SharingCase cases[] = {
        {"a long style used under other parent styles, then the first again",
         "<defs>" + Rect("id='r' " + heavy) + "</defs><use href='#r' color='red'/>"
         "<use href='#r' x='10' color='lime'/><use href='#r' x='20' color='red'/>"
         "<use href='#r' x='30' color='red' fill-opacity='0.5'/>",
         "<g color='red'>" + Rect(heavy) + "</g><g color='lime' transform='translate(10)'>" +
             Rect(heavy) + "</g><g color='red' transform='translate(20)'>" + Rect(heavy) +
             "</g><g color='red' fill-opacity='0.5' transform='translate(30)'>" + Rect(heavy) +
             "</g>"},
        {"a long transform used twice",
         "<defs>" + Rect("id='r' " + longTransform) + "</defs><use href='#r'/>"
         "<use href='#r' x='20'/>",
         Rect(longTransform) + "<g transform='translate(20)'>" + Rect(longTransform) + "</g>"},
        {"one percentage dash pattern in viewports of two sizes",
         "<g stroke='black' stroke-width='3' stroke-dasharray='10% 5%'>"
         "<svg width='40' height='20'><path d='M0 10H40'/></svg>"
         "<svg y='20' width='40' height='20' viewBox='0 0 80 40'><path d='M0 20H80'/></svg></g>",
         "<g stroke='black' stroke-width='3'>"
         "<svg width='40' height='20'><path d='M0 10H40' stroke-dasharray='10% 5%'/></svg>"
         "<svg y='20' width='40' height='20' viewBox='0 0 80 40'>"
         "<path d='M0 20H80' stroke-dasharray='10% 5%'/></svg></g>"},
        {"a gradient at the end of a chain on boxes of two sizes",
         "<defs>" + gradient + "<linearGradient id='g1' href='#g0'/></defs>" +
             Rect("fill='url(#g1)'") + "<rect x='10' width='30' height='10' fill='url(#g1)'/>",
         "<defs>" + gradient +
             "<linearGradient id='g1' href='#g0'/><linearGradient id='g2' href='#g0'/></defs>" +
             Rect("fill='url(#g1)'") + "<rect x='10' width='30' height='10' fill='url(#g2)'/>"},
        {"a user-space gradient in viewports of two sizes",
         "<defs><linearGradient id='u' gradientUnits='userSpaceOnUse' x2='50%'>"
         "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
         "</linearGradient></defs>"
         "<svg width='40' height='20'><rect width='40' height='20' fill='url(#u)'/></svg>"
         "<svg y='20' width='40' height='20' viewBox='0 0 20 10'>"
         "<rect width='20' height='10' fill='url(#u)'/></svg>",
         "<defs><linearGradient id='u' gradientUnits='userSpaceOnUse' x2='50%'>"
         "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
         "</linearGradient><linearGradient id='v' gradientUnits='userSpaceOnUse' x2='50%'>"
         "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
         "</linearGradient></defs>"
         "<svg width='40' height='20'><rect width='40' height='20' fill='url(#u)'/></svg>"
         "<svg y='20' width='40' height='20' viewBox='0 0 20 10'>"
         "<rect width='20' height='10' fill='url(#v)'/></svg>"},
    };
    for (const SharingCase& c : cases) {
        const auto shared = testing::RenderBody(c.shared, 40, 40);
        const auto separate = testing::RenderBody(c.separate, 40, 40);
        ASSERT_TRUE(shared.drawn && separate.drawn) << c.name;
        EXPECT_EQ(shared.rgba, separate.rgba) << c.name;
        // Something is drawn, so that equal pictures say something.
        EXPECT_GT(shared.Alpha(5, 10), 0) << c.name;
    }
}

}  // namespace
}  // namespace svg

// Clip paths: where their shapes take their style from, their own transform, and references that
// close a cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderHelper.h"

namespace svg {
namespace {

using testing::RenderBody;

// A pixel and the exact alpha it must have. Shape edges lie on whole pixels, so probes see full or
// no coverage and need no tolerance.
struct Probe {
    int x, y;
    int alpha;
};

struct ClipCase {
    const char* name;
    const char* body;  // Drawn into 40 x 20 px.
    std::vector<Probe> probes;
};

// A ring: an outer square with an inner square in the same direction, so that only evenodd leaves
// a hole at (20, 10).
#define RING "d='M 10 0 H 30 V 20 H 10 Z M 15 5 H 25 V 15 H 15 Z'"

TEST(ClipPath, ShapesInheritWhereTheClipPathStands) {
    // (12, 10) lies in the ring's band, (20, 10) in its hole and (5, 10) outside. Both squares run
    // the same way, so the hole has winding number 2: filled under nonzero, empty under evenodd.
    // The alpha there tells which rule reached the path.
    const ClipCase kCases[] = {
        {"clip-rule from a group around the clip path",
         "<g clip-rule='evenodd'><clipPath id='c'><path " RING "/></clipPath></g>"
         "<rect width='40' height='20' clip-path='url(#c)'/>",
         {{12, 10, 255}, {20, 10, 0}, {5, 10, 0}}},
        {"not from the clipped element",
         "<clipPath id='c'><path " RING "/></clipPath>"
         "<g clip-rule='evenodd'><rect width='40' height='20' clip-path='url(#c)'/></g>",
         {{12, 10, 255}, {20, 10, 255}}},
        {"the shape's own clip-rule wins",
         "<g clip-rule='evenodd'><clipPath id='c'><path clip-rule='nonzero' " RING
         "/></clipPath></g>"
         "<rect width='40' height='20' clip-path='url(#c)'/>",
         {{20, 10, 255}}},
    };
    for (const ClipCase& c : kCases) {
        const auto r = RenderBody(c.body, 40, 20);
        ASSERT_TRUE(r.parsed && r.drawn) << c.name;
        for (const Probe& p : c.probes)
            EXPECT_EQ(r.Alpha(p.x, p.y), p.alpha) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(ClipPath, TheClipPathsTransformTakesItsOriginAndTheProperty) {
    // Scaling by 2 about (20, 10) takes x from 15..25 to 10..30 and y from 5..15 to 0..20; about
    // (0, 0) the clip would start at x = 30 and miss the probe at 12. In the second case the shift
    // moves the clip to 10..20, so an ignored property would swap the results at 5 and 15.
    const ClipCase kCases[] = {
        {"scaled about its transform-origin",
         "<clipPath id='c' transform='scale(2)' transform-origin='20 10'>"
         "<rect x='15' y='5' width='10' height='10'/></clipPath>"
         "<rect width='40' height='20' clip-path='url(#c)'/>",
         {{8, 10, 0}, {12, 10, 255}, {28, 10, 255}, {32, 10, 0}}},
        {"the transform property from style",
         "<clipPath id='c' style='transform: translate(10px)'><rect width='10' height='20'/>"
         "</clipPath><rect width='40' height='20' clip-path='url(#c)'/>",
         {{5, 10, 0}, {15, 10, 255}, {25, 10, 0}}},
    };
    for (const ClipCase& c : kCases) {
        const auto r = RenderBody(c.body, 40, 20);
        ASSERT_TRUE(r.parsed && r.drawn) << c.name;
        for (const Probe& p : c.probes)
            EXPECT_EQ(r.Alpha(p.x, p.y), p.alpha) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(ClipPath, AReferenceClosingACycleIsNotFollowed) {
    // Dropping the closing reference must leave the other clips in force. In the first two cases,
    // 255 at x = 5 shows the reference did not empty the clip, and 0 at x = 15 that clipping still
    // happens. In the mutual cases one shape spans 0..20 and the other 10..40, so 10..20 remains:
    // x = 5 fails the second and x = 25 the first.
    const ClipCase kCases[] = {
        {"a clip path naming itself clips once",
         "<clipPath id='c' clip-path='url(#c)'><rect width='10' height='20'/></clipPath>"
         "<rect width='40' height='20' clip-path='url(#c)'/>",
         {{5, 10, 255}, {15, 10, 0}}},
        {"a shape naming its own clip path",
         "<clipPath id='c'><rect width='10' height='20' clip-path='url(#c)'/></clipPath>"
         "<rect width='40' height='20' clip-path='url(#c)'/>",
         {{5, 10, 255}, {15, 10, 0}}},
        {"two clip paths naming each other: the chain up to the cycle intersects",
         "<clipPath id='a' clip-path='url(#b)'><rect width='20' height='20'/></clipPath>"
         "<clipPath id='b' clip-path='url(#a)'><rect x='10' width='30' height='20'/></clipPath>"
         "<rect width='40' height='20' clip-path='url(#a)'/>",
         {{5, 10, 0}, {15, 10, 255}, {25, 10, 0}}},
        {"shapes naming each other's clip paths",
         "<clipPath id='a'><rect width='20' height='20' clip-path='url(#b)'/></clipPath>"
         "<clipPath id='b'><rect x='10' width='30' height='20' clip-path='url(#a)'/></clipPath>"
         "<rect width='40' height='20' clip-path='url(#a)'/>",
         {{5, 10, 0}, {15, 10, 255}, {25, 10, 0}}},
    };
    for (const ClipCase& c : kCases) {
        const auto r = RenderBody(c.body, 40, 20);
        // A cycle must not make parsing or drawing report failure.
        ASSERT_TRUE(r.parsed && r.drawn) << c.name;
        for (const Probe& p : c.probes)
            EXPECT_EQ(r.Alpha(p.x, p.y), p.alpha) << c.name << " at " << p.x << "," << p.y;
    }
}

}  // namespace
}  // namespace svg

// Masks: region and content units, luminance and alpha, masks on masks, and references that are
// missing, wrong, circular or hostile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderHelper.h"

namespace svg {
namespace {

using testing::RenderBody;

// One pixel to read back. The masked shapes are opaque wherever they paint, apart from the one
// case with group opacity, so the alpha read is what the mask let through: 255 is fully shown, 0
// is hidden. Colour is not checked.
struct Probe {
    int x, y;
    int alpha;  // Expected alpha, within 2.
};

// One row of a test table. All the probes of a case read the same rendering, so a pair on either
// side of an edge pins down where a region or its content ends.
struct MaskCase {
    const char* name;
    // Markup without an svg root. The expected positions count one user unit as one pixel, so
    // coordinates in the markup compare directly with probe coordinates.
    const char* body;  // Drawn into 40 x 20 px.
    std::vector<Probe> probes;
};

// Renders each case once and checks its probes. Rows share no state, so ids such as 'm' can be
// reused from row to row.
void CheckCases(const std::vector<MaskCase>& cases) {
    for (const MaskCase& c : cases) {
        const auto r = RenderBody(c.body, 40, 20);
        // A fatal failure returns from this function, so the rows after a case that fails to parse
        // or draw are not run. A probe that is off by more than 2 is only recorded, and the loop
        // goes on. The name is the sole hint to which row failed.
        ASSERT_TRUE(r.parsed && r.drawn) << c.name;
        for (const Probe& p : c.probes)
            EXPECT_NEAR(r.Alpha(p.x, p.y), p.alpha, 2) << c.name << " at " << p.x << "," << p.y;
    }
}

// Probes sit just inside and outside the expected edges. In the first case the box spans x 10 to
// 30 and y 5 to 15; a tenth of 20 and of 10 gives a region of 8 to 32 by 4 to 16. The stroke
// reaches from x 6 to 34, so pixel 7 is painted but masked away while pixel 9 survives, and y 3 is
// cut the same way. With objectBoundingBox content, x 0.5 of a box at 10 and 20 wide lands at 20,
// so 15 is hidden and 25 shows.
TEST(Mask, UnitsPlaceTheRegionAndTheContent) {
    CheckCases({
        {"default region: the box (stroke not counted) grown by a tenth on each side",
         "<mask id='m'><rect x='-50' y='-50' width='200' height='200' fill='white'/></mask>"
         "<rect x='10' y='5' width='20' height='10' fill='none' stroke='black' "
         "stroke-width='8' mask='url(#m)'/>",
         {{7, 10, 0}, {9, 10, 255}, {31, 10, 255}, {33, 10, 0}, {20, 3, 0}}},
        {"objectBoundingBox region: a fraction of the box",
         "<mask id='m' x='0' y='0' width='0.5' height='1'>"
         "<rect width='40' height='20' fill='white'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 255}, {15, 5, 0}}},
        {"objectBoundingBox region in percent",
         "<mask id='m' x='0%' y='0%' width='50%' height='100%'>"
         "<rect width='40' height='20' fill='white'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 255}, {15, 5, 0}}},
        {"userSpaceOnUse region in user units",
         "<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='5' height='20'>"
         "<rect width='40' height='20' fill='white'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{2, 5, 255}, {8, 5, 0}}},
        {"userSpaceOnUse region by default covers the viewport grown by a tenth",
         "<mask id='m' maskUnits='userSpaceOnUse'>"
         "<rect width='40' height='20' fill='white'/></mask>"
         "<rect width='40' height='20' mask='url(#m)'/>",
         {{1, 1, 255}, {38, 18, 255}}},
        {"objectBoundingBox content: fractions of the box",
         "<mask id='m' maskContentUnits='objectBoundingBox'>"
         "<rect x='0.5' width='0.5' height='1' fill='white'/></mask>"
         "<rect x='10' width='20' height='20' mask='url(#m)'/>",
         {{15, 5, 0}, {25, 5, 255}}},
        {"the mask element's transform does not apply",
         "<mask id='m' transform='translate(20)'>"
         "<rect width='10' height='20' fill='white'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 255}, {15, 5, 0}}},
        {"the masked element's transform moves region and content",
         "<mask id='m'><rect width='10' height='20' fill='white'/></mask>"
         "<rect width='20' height='20' transform='translate(20)' mask='url(#m)'/>",
         {{25, 5, 255}, {35, 5, 0}, {5, 5, 0}}},
        {"a masked <use>",
         "<mask id='m'><rect width='10' height='20' fill='white'/></mask>"
         "<defs><rect id='r' width='20' height='20'/></defs>"
         "<use href='#r' mask='url(#m)'/>",
         {{5, 5, 255}, {15, 5, 0}}},
    });
}

// Every shape here covers the probe completely, so the result is the mask value itself. Red gives
// 0.2125 * 255, about 54. Grey #808080 gives 128, which holds only if the luminance is taken from
// the sRGB values as written; converting to linear light first would give about 55. Black content
// tells the two mask types apart, since its luminance is 0 but its alpha is 255.
TEST(Mask, LuminanceOrAlphaOfTheContent) {
    CheckCases({
        {"luminance by default: opaque black hides",
         "<mask id='m'><rect width='40' height='20' fill='black'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 0}}},
        {"luminance of grey",
         "<mask id='m'><rect width='40' height='20' fill='#808080'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 128}}},
        {"luminance weighs red by 0.2125",
         "<mask id='m'><rect width='40' height='20' fill='#ff0000'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 54}}},
        {"luminance times alpha",
         "<mask id='m'><rect width='40' height='20' fill='white' fill-opacity='0.5'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 128}}},
        {"alpha mask: opaque black shows",
         "<mask id='m' mask-type='alpha'><rect width='40' height='20' fill='black'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 255}}},
        {"alpha mask from a style",
         "<mask id='m' style='mask-type:alpha'>"
         "<rect width='40' height='20' fill='black' fill-opacity='0.25'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 64}}},
        {"an unknown mask-type is luminance",
         "<mask id='m' mask-type='bright'><rect width='40' height='20' fill='black'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 0}}},
        {"a mask with opacity on the masked group",
         "<mask id='m'><rect width='40' height='20' fill='white'/></mask>"
         "<rect width='20' height='20' opacity='0.5' mask='url(#m)'/>",
         {{5, 5, 128}}},
    });
}

// Mid-grey content makes the number of applications visible: one pass leaves 128, while a second
// would leave 128 * 128 / 255, about 64. The inner mask case puts the masked element at x 20 to
// 40, so half its box ends at 30; measured against the mask content's box of 0 to 40, the region
// would end at 20 and pixel 25 would be hidden. A reference to nothing and a reference to an
// element of the wrong kind differ on purpose: the first leaves the element visible, the second
// removes it.
TEST(Mask, MasksOnMasksAndReferences) {
    CheckCases({
        {"a mask on the mask element masks its content",
         "<mask id='inner'><rect width='10' height='20' fill='white'/></mask>"
         "<mask id='m' mask='url(#inner)'><rect width='40' height='20' fill='#808080'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 128}, {15, 5, 0}}},
        {"the inner mask has the masked element's box",
         "<mask id='inner' x='0' y='0' width='0.5' height='1'>"
         "<rect width='40' height='20' fill='white'/></mask>"
         "<mask id='m' mask='url(#inner)'><rect width='40' height='20' fill='white'/></mask>"
         "<rect x='20' width='20' height='20' mask='url(#m)'/>",
         {{25, 5, 255}, {35, 5, 0}}},
        {"a mask naming itself is applied once",
         "<mask id='m' mask='url(#m)'><rect width='40' height='20' fill='#808080'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 128}}},
        {"masks on masks that name each other are not followed",
         "<mask id='a' mask='url(#b)'><rect width='40' height='20' fill='white'/></mask>"
         "<mask id='b' mask='url(#a)'><rect width='40' height='20' fill='#808080'/></mask>"
         "<rect width='20' height='20' mask='url(#b)'/>",
         {{5, 5, 128}}},
        {"a mask whose content names it is applied once",
         "<mask id='m'><rect width='40' height='20' fill='#808080' mask='url(#m)'/></mask>"
         "<rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 128}}},
        {"two masks naming each other still draw",
         "<mask id='a'><rect width='40' height='20' fill='white' mask='url(#b)'/></mask>"
         "<mask id='b'><rect width='40' height='20' fill='white' mask='url(#a)'/></mask>"
         "<rect width='20' height='10' mask='url(#a)'/>"
         "<rect y='10' width='20' height='10' mask='url(#b)'/>",
         {{5, 5, 255}, {5, 15, 255}}},
        {"a missing mask leaves the element unmasked",
         "<rect width='20' height='20' mask='url(#nothing)'/>",
         {{5, 5, 255}}},
        {"a mask naming something else leaves the element out",
         "<rect id='r' width='4' height='4' fill='none'/>"
         "<rect width='20' height='20' mask='url(#r)'/>",
         {{5, 5, 0}}},
        {"an empty mask hides",
         "<mask id='m'/><rect width='20' height='20' mask='url(#m)'/>",
         {{5, 5, 0}}},
        {"a box-relative mask on a line hides it",
         "<mask id='m'><rect width='40' height='20' fill='white'/></mask>"
         "<line x1='0' y1='10' x2='20' y2='10' stroke='black' stroke-width='4' "
         "mask='url(#m)'/>",
         {{5, 10, 0}}},
        {"mask none", "<rect width='20' height='20' mask='none'/>", {{5, 5, 255}}},
    });
}

TEST(Mask, HostileMasksStayBounded) {
    // A mask region far larger than the canvas costs no more than the masked layer; one beyond
    // the device coordinate range draws nothing, cleanly.
    struct Region {
        // Pasted into the mask's start tag after maskUnits, so it may hold attributes only.
        const char* attributes;
        int alpha;
    };
    // Both regions cover the canvas on paper. The second runs from -1e30 to 9e30 and is still
    // expected to hide the element, so the 0 comes from its coordinates being out of range and not
    // from a gap in coverage.
    for (const Region& region : {Region{"x='-1e6' y='-1e6' width='2e6' height='2e6'", 255},
                                 Region{"x='-1e30' y='-1e30' width='1e31' height='1e31'", 0}}) {
        const auto huge =
            RenderBody(std::string("<mask id='m' maskUnits='userSpaceOnUse' ") + region.attributes +
                           "><rect x='-1e6' y='-1e6' width='2e6' height='2e6' fill='white'/></mask>"
                           "<rect x='-1e6' y='-1e6' width='2e6' height='2e6' mask='url(#m)'/>",
                       40, 20);
        // The out-of-range region must also parse and draw: it gives an empty result, not an
        // error.
        ASSERT_TRUE(huge.parsed && huge.drawn) << region.attributes;
        // Exact, without the tolerance used in the tables, because the pixel lies far from any
        // edge.
        EXPECT_EQ(huge.Alpha(20, 10), region.alpha) << region.attributes;
    }

    // A chain of masks, each inside the content of the next: within the depth limit it draws,
    // past it the drawing fails cleanly.
    auto chain = [](int length) {
        std::string body;
        // Mask 0 has plain content, and the content of mask i is masked by mask i-1. For length 3
        // the rect names m2, whose content names m1, whose content names m0, so the nesting depth
        // equals the length.
        for (int i = 0; i < length; ++i)
            body += "<mask id='m" + std::to_string(i) + "'><rect width='40' height='20' " +
                    "fill='white'" +
                    (i ? " mask='url(#m" + std::to_string(i - 1) + ")'" : std::string()) +
                    "/></mask>";
        // The element names the last mask, so length must be at least 1.
        return body + "<rect width='20' height='20' mask='url(#m" + std::to_string(length - 1) +
               ")'/>";
    };
    // 16 and 17 sit on either side of the depth limit, so changing that limit means changing both
    // numbers. White content at every level keeps the result at 255 however many masks are
    // applied.
    const auto within = RenderBody(chain(16), 40, 20);
    ASSERT_TRUE(within.parsed && within.drawn);
    EXPECT_EQ(within.Alpha(5, 5), 255);
    // Going too deep is reported when parsing, not when drawing.
    EXPECT_FALSE(RenderBody(chain(17), 40, 20).parsed);

    // Many elements sharing one mask each build their own copy: the element limit still holds.
    std::string many = "<mask id='m'>";
    for (int i = 0; i < 1000; ++i) many += "<rect width='1' height='1' fill='white'/>";
    many += "</mask>";
    // The text holds only about 1250 elements, but 250 uses of a mask with 1000 rects come to
    // 250,000 copies. The limit therefore has to count what is built, not what is written.
    for (int i = 0; i < 250; ++i) many += "<rect width='1' height='1' mask='url(#m)'/>";
    EXPECT_FALSE(RenderBody(many, 4, 4).parsed);
}

}  // namespace
}  // namespace svg

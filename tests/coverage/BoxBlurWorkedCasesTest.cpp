/*
 * Pins the box blur to small maps whose expected bytes are written out as literals. Single passes
 * go through the list from AllImplementations, so a kernel that drifts from the others fails by
 * name. The full blur is checked both as SixPasses over each implementation and through
 * BlurCoverage, which works in place with a scratch map.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BlurTestSupport.h"
#include "coverage/Coverage.h"

namespace {

using tests::blur::Map;

struct PassCase {
    const char* what;
    Map source;
    int32_t width, height, radius;
    bool horizontal;
    Map expected;
};

// Every implementation, the reference included, on the worked examples; each row example also
// runs as a column so that both kernels see it.
TEST(BoxBlurPass, WorkedExamples) {
    // Samples beyond an end repeat the end sample, and the divisor stays 2r + 1. With radius 5
    // over {0, 0, 255}, the first window holds 255 four times, so 4 * 255 / 11 = 92.7 gives 93;
    // the last holds it six times, giving 139.
    const PassCase cases[] = {
        {"first sample counts twice", {255, 0, 0, 0, 0}, 5, 1, 1, true, {170, 85, 0, 0, 0}},
        {"same as a column", {255, 0, 0, 0, 0}, 1, 5, 1, false, {170, 85, 0, 0, 0}},
        {"centre spreads", {0, 0, 255, 0, 0}, 5, 1, 1, true, {0, 85, 85, 85, 0}},
        {"radius past both ends", {0, 0, 255}, 3, 1, 5, true, {93, 116, 139}},
        {"same as a column", {0, 0, 255}, 1, 3, 5, false, {93, 116, 139}},
        {"column pass, one row high", {9, 200, 0, 255, 31}, 5, 1, 3, false, {9, 200, 0, 255, 31}},
        {"row pass, one column wide", {9, 200, 0, 255, 31}, 1, 5, 3, true, {9, 200, 0, 255, 31}},
        {"radius 0 copies", {1, 2, 3, 4}, 2, 2, 0, true, {1, 2, 3, 4}},
        {"negative radius copies", {1, 2, 3, 4}, 2, 2, -7, false, {1, 2, 3, 4}},
        {"two columns side by side",
         {255, 0, 0, 0, 0, 255, 0, 0, 0, 0},
         2,
         5,
         1,
         false,
         {170, 0, 85, 85, 0, 85, 0, 85, 0, 0}},
    };
    for (const tests::blur::PassImplementation& pass : tests::blur::AllImplementations()) {
        for (const PassCase& c : cases) {
            Map destination = {7, 7, 7};  // stale content of another size
            pass.run(c.source, destination, c.width, c.height, c.radius, c.horizontal);
            EXPECT_EQ(destination, c.expected) << pass.name << ": " << c.what;
        }
    }
}

TEST(BoxBlurPass, SizesThatDoNotDescribeTheSourceOnlyResize) {
    const Map source = {10, 20, 30, 40, 50, 60};
    struct Case {
        const char* what;
        int32_t width, height;
    };
    // The source has six samples. -2 * -3 is also 6, so comparing the product with the source size
    // would not catch negative sides, and 2^30 * 2^30 does not fit in 32 bits.
    const Case cases[] = {
        {"no columns", 0, 6},
        {"no rows", 6, 0},
        {"negative", -2, -3},
        {"larger than source", 4, 2},
        {"overflowing product", 1 << 30, 1 << 30},
    };
    for (const tests::blur::PassImplementation& pass : tests::blur::AllImplementations()) {
        for (const Case& c : cases) {
            for (const bool horizontal : {true, false}) {
                // Already the size of the source and filled with a marker, so any sample written
                // shows up.
                Map destination(6, 0xEE);
                pass.run(source, destination, c.width, c.height, 2, horizontal);
                EXPECT_EQ(destination, Map(6, 0xEE)) << pass.name << ": " << c.what;
            }
        }
    }
}

TEST(BlurCoverage, SixPassesOfTheWorkedMaps) {
    Map row = {255, 0, 0, 0, 0};
    Map scratch;
    coverage::BlurCoverage(row, scratch, 5, 1, 1);
    // With one row the column passes change nothing, leaving three row passes, each rounded: {170,
    // 85, 0, 0, 0}, {142, 85, 28, 0, 0}, then {123, 85, 38, 9, 0}.
    EXPECT_EQ(row, (Map{123, 85, 38, 9, 0}));

    Map dot(49, 0);
    dot[3 * 7 + 3] = 255;
    for (const tests::blur::PassImplementation& pass : tests::blur::AllImplementations()) {
        const Map blurred = tests::blur::SixPasses(pass, dot, 7, 7, 1);
        // The dot spreads one cell per pass along an axis, so three passes just reach the border
        // and the result stays symmetric.
        EXPECT_EQ(Map(blurred.begin() + 21, blurred.begin() + 28), (Map{2, 7, 15, 17, 15, 7, 2}))
            << pass.name;
        EXPECT_EQ(Map(blurred.begin(), blurred.begin() + 7), (Map{0, 1, 2, 2, 2, 1, 0}))
            << pass.name;
    }
    Map viaBlurCoverage = dot;
    coverage::BlurCoverage(viaBlurCoverage, scratch, 7, 7, 1);
    EXPECT_EQ(viaBlurCoverage,
              tests::blur::SixPasses(tests::blur::AllImplementations()[0], dot, 7, 7, 1));
}

TEST(BlurCoverage, LeavesMapsItCannotBlurAlone) {
    Map scratch;
    Map empty;
    coverage::BlurCoverage(empty, scratch, 0, 0, 3);
    EXPECT_TRUE(empty.empty());
    Map tooSmall = {1, 2, 3};
    // Three samples cannot fill 2 x 2, so the map must keep both its size and its values.
    coverage::BlurCoverage(tooSmall, scratch, 2, 2, 3);
    EXPECT_EQ(tooSmall, (Map{1, 2, 3}));
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "maskfile/MaskFile.h"

namespace {

using maskfile::ComputeSvgRasterSize;
using maskfile::HasSvgExtension;

TEST(SvgExtension, OnlyTheTextAfterTheLastDotCounts) {
    struct Case {
        std::string path;
        bool svg;
    };
    const Case cases[] = {
        {"logo.svg", true},
        {"C:/Masken/logo.SVG", true},
        {"a/b/Logo.SvG", true},
        {".svg", true},
        {"mask.svg.png", false},
        {"masks.svg/logo", false},  // last dot in a directory name: extension "svg/logo"
        {"no_dot_at_all", false},
        {"ends.with.dot.", false},
        {"drawing.svgz", false},
        {"drawing.sv", false},
        {"", false},
        {"bytes.\xD3VG", false},  // high bytes go through tolower as unsigned char
        {"bytes.s\xFFg", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasSvgExtension(c.path), c.svg) << c.path;
    }
}

TEST(SvgRasterSize, WorkedSizesOnA1920x1080Viewport) {
    struct Case {
        float w, h;
        int32_t expectedWidth, expectedHeight;
    };
    // The third and last rows land just above a whole number in single precision and round up.
    const Case cases[] = {
        {100, 50, 2160, 1080},  {300, 200, 1920, 1280}, {19, 15, 1921, 1516},
        {2000, 100, 8192, 410}, {1, 17, 482, 8193},
    };
    for (const Case& c : cases) {
        const maskfile::SvgRasterSize size = ComputeSvgRasterSize(c.w, c.h, 1920.0f, 1080.0f);
        EXPECT_EQ(size.width, c.expectedWidth) << c.w << " x " << c.h;
        EXPECT_EQ(size.height, c.expectedHeight) << c.w << " x " << c.h;
    }
    EXPECT_EQ(ComputeSvgRasterSize(100, 50, 1920, 1080).scale, 1080.0f / 50.0f);
    EXPECT_EQ(ComputeSvgRasterSize(19, 15, 1920, 1080).scale, 1920.0f / 19.0f);
}

TEST(SvgRasterSize, SidesAreAtLeastOnePixelAndBadSizesFail) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float w, h, vw, vh;
        int32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {100, 50, 0, 0, 1, 1},      // a zero scale still gives one pixel a side
        {100, 50, -5, -5, 1, 1},    // so does a negative one
        {0, 50, 1920, 1080, 0, 0},  // drawing without width
        {100, -1, 1920, 1080, 0, 0},
        {nan, 50, 1920, 1080, 0, 0},
        {inf, 50, 1920, 1080, 0, 0},      // scale 0 times an infinite side
        {100, 50, nan, 1080, 0, 0},       // a NaN ratio is taken when the comparison fails
        {100, 50, 1920, nan, 1921, 961},  // ... and left when it is the challenger (19.2f)
        {100, 50, inf, 1080, 0, 0},
        {1e-45f, 1, 1920, 1080, 0, 0},  // denormal side: infinite ratio
    };
    for (const Case& c : cases) {
        const maskfile::SvgRasterSize size = ComputeSvgRasterSize(c.w, c.h, c.vw, c.vh);
        EXPECT_EQ(size.width, c.expectedWidth)
            << c.w << " x " << c.h << " on " << c.vw << " x " << c.vh;
        EXPECT_EQ(size.height, c.expectedHeight)
            << c.w << " x " << c.h << " on " << c.vw << " x " << c.vh;
    }
}

}  // namespace

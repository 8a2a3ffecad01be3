/*
 * Checks BlurRadius against tables of worked cases and against the plain formula. The radius is
 * the blur divided by the image's scale on the output, then by 2.56, rounded to the nearest
 * integer. One test covers ordinary sizes and fits, one covers NaN, infinite, negative and zero
 * inputs, and the last sweeps the blur amounts to show that the guards leave ordinary results
 * alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "coverage/Coverage.h"

namespace {

using coverage::BlurRadius;
using coverage::kMaxBlurRadius;
using render::FitContain;
using render::FitStretch;

// One call and its expected radius; `what` labels a failure.
struct RadiusCase {
    const char* what;
    float blur;
    int32_t fit;
    float viewportWidth, viewportHeight;
    int32_t imageWidth, imageHeight;
    int32_t expected;
};

TEST(BlurRadius, FollowsTheScaleOfTheImageOnTheOutput) {
    // At scale 1, 10 / 2.56 = 3.9 rounds to 4. Stretching takes the width ratio, so the tall image
    // has scale 1.92 and radius 2; fitting takes the smaller ratio, 1080 / 3840 = 0.28, and gives
    // 14. The last case is 1000 * 8192 / 2.56 = 3200000.
    const RadiusCase cases[] = {
        {"scale 1", 10, FitStretch, 1920, 1080, 1920, 1080, 4},
        {"10 and 11 share a radius", 11, FitStretch, 1920, 1080, 1920, 1080, 4},
        {"below one half", 1, FitStretch, 1920, 1080, 1920, 1080, 0},
        {"just above one half", 2, FitStretch, 1920, 1080, 1920, 1080, 1},
        {"largest amount", 1000, FitStretch, 1920, 1080, 1920, 1080, 391},
        {"image at half size", 10, FitStretch, 1920, 1080, 960, 540, 2},
        {"wide image, stretch", 10, FitStretch, 1920, 1080, 3840, 1000, 8},
        {"wide image, fit", 10, FitContain, 1920, 1080, 3840, 1000, 8},
        {"tall image, stretch", 10, FitStretch, 1920, 1080, 1000, 3840, 2},
        {"tall image, fit", 10, FitContain, 1920, 1080, 1000, 3840, 14},
        {"other fit values stretch", 10, 7, 1920, 1080, 1000, 3840, 2},
        {"largest declared radius", 1000, FitStretch, 1, 1, 8192, 8192, kMaxBlurRadius},
    };
    for (const RadiusCase& c : cases) {
        EXPECT_EQ(BlurRadius(c.blur, c.fit, c.viewportWidth, c.viewportHeight, c.imageWidth,
                             c.imageHeight),
                  c.expected)
            << c.what;
    }
}

TEST(BlurRadius, HostileValuesGiveBoundedRadii) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A viewport that yields no positive scale counts as scale 1, hence 4. An infinite scale
    // divides the blur down to 0, and infinity over infinity is NaN, which must also end as 0.
    // Just below the cap, 8191998 / 2.56 = 3199999.2.
    const RadiusCase cases[] = {
        {"NaN blur", nan, FitStretch, 1920, 1080, 1920, 1080, 0},
        {"negative blur", -50, FitStretch, 1920, 1080, 1920, 1080, 0},
        {"-inf blur", -inf, FitStretch, 1920, 1080, 1920, 1080, 0},
        {"+inf blur", inf, FitStretch, 1920, 1080, 1920, 1080, kMaxBlurRadius},
        {"1e30 blur", 1e30f, FitStretch, 1920, 1080, 1920, 1080, kMaxBlurRadius},
        {"5e9 blur", 5e9f, FitStretch, 1920, 1080, 1920, 1080, kMaxBlurRadius},
        {"just below the cap", 8191998.0f, FitStretch, 1, 1, 1, 1, 3199999},
        {"NaN viewport: scale 1", 10, FitStretch, nan, 1080, 1920, 1080, 4},
        {"negative viewport: scale 1", 10, FitContain, -1920, 1080, 1920, 1080, 4},
        {"zero-width image: infinite scale", 10, FitStretch, 1920, 1080, 0, 1080, 0},
        {"zero viewport: scale 1", 10, FitStretch, 0, 0, 1920, 1080, 4},
        {"infinite blur on infinite scale", inf, FitStretch, 1920, 1080, 0, 0, 0},
    };
    for (const RadiusCase& c : cases) {
        EXPECT_EQ(BlurRadius(c.blur, c.fit, c.viewportWidth, c.viewportHeight, c.imageWidth,
                             c.imageHeight),
                  c.expected)
            << c.what;
    }
}

// Up to the cap the guard must not change a single value of the plain formula, also at the
// smallest scale the declared ranges allow, where the radius comes closest to the cap.
TEST(BlurRadius, GuardsLeaveTheDeclaredRangeExact) {
    // Both divisors are powers of two, so the scales are exact.
    for (const float scaleDivisor : {1.0f, 8192.0f}) {
        const float scale = 1.0f / scaleDivisor;
        // The step of 1/16 is exact in binary, so the sum does not drift and the sweep includes
        // 1000 itself.
        for (float blur = 0.0f; blur <= 1000.0f; blur += 0.0625f) {
            const int32_t expected = static_cast<int32_t>(std::lroundf((blur / scale) / 2.56f));
            // ASSERT stops at the first mismatch, where EXPECT could print thousands.
            ASSERT_EQ(
                BlurRadius(blur, FitStretch, 1.0f, 1.0f, static_cast<int32_t>(scaleDivisor), 1),
                expected)
                << blur << " at scale " << scale;
        }
    }
}

}  // namespace

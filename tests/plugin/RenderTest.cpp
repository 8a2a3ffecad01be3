// Rendered frames against the CPU model of the mask arithmetic, on a float target.
#include <cmath>

#include "PluginFixture.h"

using namespace host;

namespace {
// About a fortieth of an 8-bit step: 1e-4 x 255 = 0.026.
constexpr float kTolerance = 1e-4f;
}

// No parameter is written before the frame, so this also checks that the plug-in's own defaults
// equal those of MaskSettings.
TEST_F(PluginTest, DefaultMaskIsASoftBandAlongTheBottom) {
    auto instance = Instantiate(320, 180);
    auto target = Target(320, 180);
    const PixelsF pixels = Render(*instance, *target);
    const Difference worst = CompareWithModel(pixels, MaskSettings{});
    EXPECT_LT(worst.value, kTolerance) << "at " << worst.x << "," << worst.y;

    // Offset -23, Soft 100, eased: the bottom row (depth 23.5) has about 0.860 of the colour and
    // rows from p.y 77 up are transparent.
    const float t = 0.235f;
    // Traced: 0.235 x 0.235 x 2.53 = 0.1397, which leaves 0.8603.
    EXPECT_NEAR(pixels.At(10, 0).a, 1.0f - t * t * (3.0f - 2.0f * t), 1e-5f);
    EXPECT_NEAR(pixels.At(10, 0).a, 0.860f, 5e-4f);
    // The centre of row 76 has depth 76.5 + 23 = 99.5, just inside the softness of 100; row 77 is
    // at 100.5 and past it.
    EXPECT_GT(pixels.At(10, 76).a, 0.0f);
    for (int y = 77; y < 180; y += 7) EXPECT_EQ(pixels.At(100, y).a, 0.0f) << y;
    EXPECT_EQ(pixels.At(0, 0).r, 0.0f) << "black";
}

TEST_F(PluginTest, LinearRampWithoutOffset) {
    auto instance = Instantiate(200, 150);
    auto target = Target(200, 150);
    MaskSettings settings;
    settings.offset = 0;
    settings.smooth = 0;
    Apply(*instance, settings);
    const PixelsF pixels = Render(*instance, *target);
    // Row 0 has its centre at 0.5, so alpha is 1 - 0.5 / 100 = 0.995. Row 100, at 100.5, is
    // already past the ramp.
    EXPECT_NEAR(pixels.At(3, 0).a, 0.995f, 1e-5f);
    EXPECT_EQ(pixels.At(3, 100).a, 0.0f);
    EXPECT_LT(CompareWithModel(pixels, settings).value, kTolerance);
}

TEST_F(PluginTest, RepeatedFramesOnABytesTargetStayTheSame) {
    auto instance = Instantiate(64, 48);
    auto target = Target(64, 48, TargetFormat::Rgba8);
    PixelsU8 first;
    for (int frame = 0; frame < 3; ++frame) {
        // Each frame starts from the same cleared target, so differing bytes could only come from
        // state kept between frames.
        target->Clear(0, 0, 0, 0);
        ASSERT_EQ(instance->ProcessFrame(*target).result, FF_SUCCESS);
        const PixelsU8 bytes = target->ReadBytes();
        if (frame == 0) first = bytes;
        EXPECT_EQ(bytes.data, first.data);
    }
    EXPECT_EQ(instance->FirstStateError(), "");
    EXPECT_EQ(first.At(0, 0)[3], 219) << "0.860 of 255";
}

// Values far outside every declared range reach the plug-in unclamped: NaN, both infinities,
// +-1e30 and 5e9, for every float parameter in every mode, the file mode with an image loaded and
// blurred. Frames stay whole (no crash, no undefined behaviour under the sanitizers, GL state as
// the host expects), and once the value is back in range the frame is byte for byte what it was
// before: nothing of a hostile value sticks in a cache.
#include <cmath>
#include <limits>

#include "MaskOptions.h"
#include "RobustnessFixture.h"

using namespace host;
using namespace tests::images;

namespace {

constexpr float kHostileValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    1e30f,
                                    -1e30f,
                                    5e9f,
                                    -5e9f,
                                    2147483520.0f,  // the largest float below 2^31
                                    -2147483648.0f};

// Every parameter but the file path, with the in-range value a frame is compared at.
struct InRange {
    uint32_t index;
    float value;
};
constexpr InRange kInRange[] = {{1, 30.0f},
                                {2, 4.0f},
                                {3, 1.0f},
                                {4, 0.0f},
                                {5, 0.8f},
                                {6, 0.4f},
                                {7, 0.2f},
                                {8, 0.9f},
                                {9, render::ShapeRectangle},
                                {10, 0.0f},
                                {11, 40.0f},
                                {12, 20.0f},
                                {13, 6.0f},
                                {14, 3.0f},
                                {15, -2.0f},
                                {16, 30.0f},
                                {18, render::SourceAutomatic},
                                {19, render::FitContain},
                                {20, 12.0f}};

std::string Describe(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

TEST_F(RobustnessTest, OutOfRangeValuesInEveryModeAndFramesBackInRangeAreUnchanged) {
    auto instance = Instantiate(64, 48);
    auto target = Target(64, 48, TargetFormat::Rgba8);
    ASSERT_TRUE(instance && target);
    const std::string path = WriteFixture("mask.png", Encode(Format::Png, Pattern(24, 16, true)));
    ASSERT_EQ(instance->SetText(17, path), FF_SUCCESS);
    for (const InRange& p : kInRange) ASSERT_EQ(instance->SetFloat(p.index, p.value), FF_SUCCESS);

    const auto render = [&] {
        target->Clear(0, 0, 0, 0);
        Frame(*instance, *target);
        return target->ReadBytes().data;
    };
    for (float mode = render::ModeBottom; mode <= render::ModeFile; ++mode) {
        SCOPED_TRACE("mode " + Describe(mode));
        ASSERT_EQ(instance->SetFloat(0, mode), FF_SUCCESS);
        const std::vector<uint8_t> reference = render();
        for (const InRange& p : kInRange) {
            for (float hostile : kHostileValues) {
                SCOPED_TRACE("parameter " + std::to_string(p.index) + " = " + Describe(hostile));
                ASSERT_EQ(instance->SetFloat(p.index, hostile), FF_SUCCESS);
                // Stored exactly as sent (NaN stays NaN).
                const auto stored = instance->GetFloat(p.index);
                ASSERT_TRUE(stored.has_value());
                if (std::isnan(hostile)) {
                    EXPECT_TRUE(std::isnan(*stored));
                } else {
                    EXPECT_EQ(*stored, hostile);
                }
                const auto display = instance->Display(p.index);
                ASSERT_TRUE(display);
                EXPECT_LE(display->size(), 15u);
                render();
                render();  // a second frame runs the cached path with the hostile value
                ASSERT_EQ(instance->SetFloat(p.index, p.value), FF_SUCCESS);
                EXPECT_TRUE(render() == reference) << "frame differs after returning to range";
            }
        }
        // The mode itself.
        for (float hostile : kHostileValues) {
            SCOPED_TRACE("mode = " + Describe(hostile));
            ASSERT_EQ(instance->SetFloat(0, hostile), FF_SUCCESS);
            render();
            ASSERT_EQ(instance->SetFloat(0, mode), FF_SUCCESS);
            EXPECT_TRUE(render() == reference) << "frame differs after returning to range";
        }
    }
    // Exactly one load for the whole run: hostile values never make the file load again.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{LoadedLine(24, 16, path)});
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

// Every hostile value at once, in file mode with the image loaded, then a switch through all
// the modes: nothing combines into trouble either.
TEST_F(RobustnessTest, AllParametersHostileAtOnce) {
    auto instance = Instantiate(64, 48);
    auto target = Target(64, 48, TargetFormat::Rgba8);
    ASSERT_TRUE(instance && target);
    ShowFile(*instance, WriteFixture("mask.bmp", Encode(Format::Bmp, Pattern(24, 16, false))));
    Frame(*instance, *target);
    for (float hostile : kHostileValues) {
        SCOPED_TRACE(Describe(hostile));
        for (const InRange& p : kInRange)
            ASSERT_EQ(instance->SetFloat(p.index, hostile), FF_SUCCESS);
        const float modes[] = {render::ModeFile,  render::ModeBottom, render::ModeTop,
                               render::ModeLeft,  render::ModeRight,  render::ModeFrame,
                               render::ModeShape, render::ModeFile,   hostile};
        for (const float mode : modes) {
            ASSERT_EQ(instance->SetFloat(0, mode), FF_SUCCESS);
            Frame(*instance, *target);
        }
    }
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

}  // namespace

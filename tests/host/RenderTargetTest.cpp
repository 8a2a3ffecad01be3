/*
 * Draws into off-screen targets and reads the pixels back to check clearing, row order, binding
 * and resizing. The colours come from clears, so no shader or geometry can affect the result. A
 * fixture gives the tests a current context before any target is created. Reads go through
 * ReadFloats() or ReadBytes(), depending on the target's format.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GLTestContext.h"
#include "ReadableTestName.h"
#include "host/HostGL.h"
#include "host/RenderTarget.h"

namespace host {
namespace {

struct ClearCase {
    TargetFormat format;
    Rgba colour;
};

void PrintTo(const ClearCase& c, std::ostream* os) {
    *os << (c.format == TargetFormat::Rgba8 ? "RGBA8" : "RGBA32F") << " (" << c.colour.r << ","
        << c.colour.g << "," << c.colour.b << "," << c.colour.a << ")";
}

class RenderTargetClear : public testing::GLTest,
                          public ::testing::WithParamInterface<ClearCase> {};

// Rounds to the nearest byte, with halves going away from zero: 0.5 * 255 = 127.5 gives 128, and
// 0.25 * 255 = 63.75 gives 64. It expects values from 0 to 1; others would not fit the byte.
uint8_t ToByte(float value) {
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

// Every pixel of a cleared target reads back as the clear colour: exactly for float targets,
// rounded to the nearest byte for RGBA8.
TEST_P(RenderTargetClear, RoundTripsTheClearColour) {
    const ClearCase& c = GetParam();
    std::string error;
    auto target = RenderTarget::Create(5, 3, c.format, &error);
    ASSERT_NE(target, nullptr) << error;
    target->Clear(c.colour.r, c.colour.g, c.colour.b, c.colour.a);

    if (c.format == TargetFormat::Rgba32F) {
        PixelsF pixels = target->ReadFloats();
        // Stops the test if the buffer is too small, before the loops index it: 5 * 3 pixels with
        // 4 channels make 60 values.
        ASSERT_EQ(pixels.data.size(), 5u * 3u * 4u);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                Rgba p = pixels.At(x, y);
                // Exact comparison is right even for 0.1, which a float cannot hold exactly: the
                // same 32-bit value goes in and comes out, with no conversion between.
                EXPECT_EQ(p.r, c.colour.r);
                EXPECT_EQ(p.g, c.colour.g);
                EXPECT_EQ(p.b, c.colour.b);
                EXPECT_EQ(p.a, c.colour.a);
            }
        }
    } else {
        PixelsU8 pixels = target->ReadBytes();
        ASSERT_EQ(pixels.data.size(), 5u * 3u * 4u);
        const std::array<uint8_t, 4> expected = {ToByte(c.colour.r), ToByte(c.colour.g),
                                                 ToByte(c.colour.b), ToByte(c.colour.a)};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(pixels.At(x, y), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderTargetClear,
    ::testing::Values(ClearCase{TargetFormat::Rgba32F, {0.25f, 0.5f, 0.75f, 1.0f}},
                      ClearCase{TargetFormat::Rgba32F, {0.1f, 0.3f, 0.7f, 0.0625f}},
                      ClearCase{TargetFormat::Rgba32F, {0, 0, 0, 0}},
                      ClearCase{TargetFormat::Rgba8, {1.0f, 0.5f, 0.0f, 0.25f}},
                      ClearCase{TargetFormat::Rgba8, {0.2f, 0.4f, 0.6f, 0.8f}}),
    tests::names::PrintedCaseName());

using RenderTargetTest = testing::GLTest;

// Pixel (x, y) counts y from the bottom row, as GL does.
TEST_F(RenderTargetTest, RowZeroIsTheBottomRow) {
    auto target = RenderTarget::Create(4, 4, TargetFormat::Rgba32F);
    ASSERT_NE(target, nullptr);
    target->Clear(0, 0, 1, 1);
    // The whole target is blue by now. The scissor limits the next clear to a strip 4 wide and 1
    // high at GL's origin, so red lands in the row with y = 0 alone. These raw GL calls act on the
    // framebuffer that is bound, so they depend on the target still being bound after its Clear().
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Turned off again so that the scissor cannot affect later drawing in this context.
    glDisable(GL_SCISSOR_TEST);

    PixelsF pixels = target->ReadFloats();
    EXPECT_EQ(pixels.At(2, 0).r, 1.0f);
    EXPECT_EQ(pixels.At(2, 0).b, 0.0f);
    EXPECT_EQ(pixels.At(2, 3).r, 0.0f);
    EXPECT_EQ(pixels.At(2, 3).b, 1.0f);
}

TEST_F(RenderTargetTest, BindSetsFramebufferAndViewportAndResizeFollows) {
    auto target = RenderTarget::Create(7, 3, TargetFormat::Rgba8);
    ASSERT_NE(target, nullptr);
    // Moves both the framebuffer and the viewport away first; otherwise the checks below could
    // pass on state left over from Create().
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1, 1);
    target->Bind();
    GLint framebuffer = 0, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<uint32_t>(framebuffer), target->Framebuffer());
    EXPECT_EQ(viewport[2], 7);
    EXPECT_EQ(viewport[3], 3);

    std::string error;
    ASSERT_TRUE(target->Resize(2, 9, &error)) << error;
    target->Clear(0, 1, 0, 1);
    PixelsU8 pixels = target->ReadBytes();
    EXPECT_EQ(pixels.width, 2);
    EXPECT_EQ(pixels.height, 9);
    // (1, 8) is the last column of the top row. It lies outside the old 7 x 3 size, so reading
    // green there shows that the storage grew and that the clear reached its far corner.
    EXPECT_EQ(pixels.At(1, 8), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // The test makes no further Bind() call of its own, yet the viewport must now have the new
    // size, or later drawing would be cut to 7 x 3.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 2);
    EXPECT_EQ(viewport[3], 9);

    // A width of 0 is refused with a message; the height is valid, so the width alone decides.
    EXPECT_FALSE(target->Resize(0, 9, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace host

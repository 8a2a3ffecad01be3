// Blend modes: each mode's arithmetic against hand-computed values, the compositing around it,
// and blended and isolated groups in drawings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlendModes.h"
#include "RenderHelper.h"

namespace svg {
namespace {

// Plain colours without alpha, so a case tests the mode's formula apart from any compositing.
struct ColorCase {
    BlendMode mode;
    float backdrop[3], source[3], expected[3];
};

TEST(BlendModes, ColoursMatchHandComputedValues) {
    // The channels of a case often take different branches. Soft light on 0.25 uses the polynomial
    // for dark backdrops, 0.5 under a source of 0.25 gives 0.5 - 0.5 * 0.5 * 0.5 = 0.375, and 0.64
    // under a full source gives its square root, 0.8. The dodge and burn cases include the
    // channels where the plain quotient would divide by zero. In the second hue case the backdrop
    // has lum 0.498 and saturation 0.6; blue takes both, reaches 1.032 and is pulled back towards
    // 0.498 until it fits.
    const std::vector<ColorCase> cases = {
        {BlendMode::kNormal, {0.2f, 0.4f, 0.6f}, {0.9f, 0.1f, 0.5f}, {0.9f, 0.1f, 0.5f}},
        {BlendMode::kMultiply, {0.5f, 0.2f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.1f, 0.5f}},
        {BlendMode::kScreen, {0.5f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.5f, 1.0f}},
        // Overlay is hard-light with the roles swapped: the backdrop decides.
        {BlendMode::kOverlay, {0.25f, 0.75f, 0.5f}, {0.5f, 0.5f, 0.2f}, {0.25f, 0.75f, 0.2f}},
        {BlendMode::kDarken, {0.2f, 0.8f, 0.5f}, {0.6f, 0.3f, 0.5f}, {0.2f, 0.3f, 0.5f}},
        {BlendMode::kLighten, {0.2f, 0.8f, 0.5f}, {0.6f, 0.3f, 0.5f}, {0.6f, 0.8f, 0.5f}},
        {BlendMode::kColorDodge, {0.25f, 0.0f, 0.5f}, {0.5f, 0.7f, 1.0f}, {0.5f, 0.0f, 1.0f}},
        {BlendMode::kColorBurn, {0.75f, 1.0f, 0.5f}, {0.5f, 0.3f, 0.0f}, {0.5f, 1.0f, 0.0f}},
        {BlendMode::kHardLight, {0.5f, 0.5f, 0.8f}, {0.75f, 0.25f, 0.5f}, {0.75f, 0.25f, 0.8f}},
        {BlendMode::kSoftLight, {0.25f, 0.5f, 0.64f}, {0.75f, 0.25f, 1.0f}, {0.375f, 0.375f, 0.8f}},
        {BlendMode::kDifference, {0.2f, 0.9f, 0.5f}, {0.7f, 0.4f, 0.5f}, {0.5f, 0.5f, 0.0f}},
        {BlendMode::kExclusion, {0.5f, 0.0f, 1.0f}, {0.5f, 0.3f, 1.0f}, {0.5f, 0.3f, 0.0f}},
        // Luminosity of mid grey on red: red brought to lum 0.5, then clipped into range.
        {BlendMode::kLuminosity,
         {1.0f, 0.0f, 0.0f},
         {0.5f, 0.5f, 0.5f},
         {1.0f, 0.2857143f, 0.2857143f}},
        {BlendMode::kColor, {0.5f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.2857143f, 0.2857143f}},
        // A grey backdrop has no saturation to lend: the hue comes out grey.
        {BlendMode::kHue, {0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f}},
        {BlendMode::kHue, {0.8f, 0.4f, 0.2f}, {0.0f, 0.0f, 1.0f}, {0.435955f, 0.435955f, 1.0f}},
        {BlendMode::kSaturation, {0.8f, 0.4f, 0.2f}, {0.3f, 0.3f, 0.3f}, {0.498f, 0.498f, 0.498f}},
    };
    for (const ColorCase& c : cases) {
        float out[3];
        BlendColors(c.mode, c.backdrop, c.source, out);
        // The tolerance covers expected values written with six or seven digits.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << "mode " << int(c.mode) << " channel " << i;
    }
}

TEST(BlendModes, PixelsCompositeAroundTheBlend) {
    struct PixelCase {
        const char* name;
        BlendMode mode;
        float backdrop[4], source[4], expected[4];  // Premultiplied.
    };
    // In the first case red is 1 * (1 - 0.5) = 0.5, since multiplying by black adds nothing. With
    // zero alpha on one side no colour can be divided out of the premultiplied values, so the two
    // transparent cases pin the result to the other pixel, unchanged.
    const std::vector<PixelCase> cases = {
        {"half-transparent black multiplied onto opaque red",
         BlendMode::kMultiply,
         {1, 0, 0, 1},
         {0, 0, 0, 0.5f},
         {0.5f, 0, 0, 1}},
        {"a transparent backdrop takes the source as it is",
         BlendMode::kDifference,
         {0, 0, 0, 0},
         {0.3f, 0.2f, 0.1f, 0.5f},
         {0.3f, 0.2f, 0.1f, 0.5f}},
        {"a transparent source keeps the backdrop",
         BlendMode::kScreen,
         {0.2f, 0.1f, 0.3f, 0.5f},
         {0, 0, 0, 0},
         {0.2f, 0.1f, 0.3f, 0.5f}},
        {"screen of half-covered white on half-covered grey",
         BlendMode::kScreen,
         {0.25f, 0.25f, 0.25f, 0.5f},
         {0.5f, 0.5f, 0.5f, 0.5f},
         // 0.5 * 0.5 * 1 + 0.25 * 0.5 + 0.5 * 0.5 * 1 = 0.625; alpha 0.75.
         {0.625f, 0.625f, 0.625f, 0.75f}},
    };
    for (const PixelCase& c : cases) {
        float out[4];
        BlendPixel(c.mode, c.backdrop, c.source, out);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << c.name << " " << i;
    }
}

// Three pixels: opaque red twice, then a transparent one. Coverage times the opacity of 0.5 scales
// the opaque sources to alphas of 0.5, 0.25 and 0.5.
TEST(BlendModes, SpansScaleTheSourceByCoverageAndOpacity) {
    std::vector<uint8_t> dest = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0};
    const std::vector<uint8_t> source = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255};
    const float coverage[3] = {1.0f, 0.5f, 1.0f};
    BlendModeSpan(BlendMode::kMultiply, dest.data(), source.data(), coverage, 0.5f, 3);
    // Red keeps 255 * 0.5 = 127.5 and 255 * 0.75 = 191.25; the transparent pixel takes blue at
    // half strength, 127.5 in colour and alpha. The comparison is exact, so rounding to nearest,
    // halves upwards, is part of what is checked.
    const std::vector<uint8_t> expected = {128, 0, 0, 255, 191, 0, 0, 255, 0, 0, 128, 128};
    EXPECT_EQ(dest, expected);
}

// The shapes cover the whole canvas, so the probed pixel is far from any edge and shows the blend
// alone.
struct DrawnCase {
    const char* name;
    const char* body;  // 10 x 10 px.
    uint8_t rgba[4];   // At (5, 5), within 2.
};

TEST(BlendModes, GroupsBlendOntoTheNearestIsolatedGroup) {
    // White under multiply reveals isolation: over the blue backdrop it leaves blue, while over a
    // transparent one it stays white. Where a mode must be ignored, red painted normally hides the
    // blue, but screen would have given magenta. An opacity of 0.999 changes the white by less
    // than one step, yet still makes the group a layer of its own.
    const std::vector<DrawnCase> cases = {
        {"multiply onto the canvas",
         "<rect width='10' height='10' fill='#ff0000'/>"
         "<rect width='10' height='10' fill='#808080' style='mix-blend-mode:multiply'/>",
         {128, 0, 0, 255}},
        {"screen from a style sheet",
         "<style>.s { mix-blend-mode: screen }</style>"
         "<rect width='10' height='10' fill='#0000ff'/>"
         "<rect class='s' width='10' height='10' fill='#ff0000'/>",
         {255, 0, 255, 255}},
        {"not a presentation attribute",
         "<rect width='10' height='10' fill='#0000ff'/>"
         "<rect width='10' height='10' fill='#ff0000' mix-blend-mode='screen'/>",
         {255, 0, 0, 255}},
        {"an unknown mode is normal",
         "<rect width='10' height='10' fill='#0000ff'/>"
         "<rect width='10' height='10' fill='#ff0000' style='mix-blend-mode:shiny'/>",
         {255, 0, 0, 255}},
        {"a plain group does not isolate",
         "<rect width='10' height='10' fill='#0000ff'/>"
         "<g><rect width='10' height='10' fill='#ffffff' style='mix-blend-mode:multiply'/></g>",
         {0, 0, 255, 255}},
        {"isolation: isolate gives a transparent backdrop",
         "<rect width='10' height='10' fill='#0000ff'/>"
         "<g style='isolation:isolate'>"
         "<rect width='10' height='10' fill='#ffffff' style='mix-blend-mode:multiply'/></g>",
         {255, 255, 255, 255}},
        {"isolation is not a presentation attribute",
         "<rect width='10' height='10' fill='#0000ff'/>"
         "<g isolation='isolate'>"
         "<rect width='10' height='10' fill='#ffffff' style='mix-blend-mode:multiply'/></g>",
         {0, 0, 255, 255}},
        {"opacity isolates too",
         "<rect width='10' height='10' fill='#0000ff'/>"
         "<g opacity='0.999'>"
         "<rect width='10' height='10' fill='#ffffff' style='mix-blend-mode:multiply'/></g>",
         {255, 255, 255, 255}},
        {"difference of equal colours is black",
         "<rect width='10' height='10' fill='#40a0c0'/>"
         "<rect width='10' height='10' fill='#40a0c0' style='mix-blend-mode:difference'/>",
         {0, 0, 0, 255}},
    };
    for (const DrawnCase& c : cases) {
        const auto r = testing::RenderBody(c.body, 10, 10);
        // Stops the test here, before pixels of a failed drawing are compared.
        ASSERT_TRUE(r.parsed && r.drawn) << c.name;
        // Two steps of slack absorb 8-bit rounding and the 0.999 opacity.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.At(5, 5)[i], c.rgba[i], 2) << c.name << " " << i;
    }
}

}  // namespace
}  // namespace svg

// Every mask kind rendered on a non-square viewport and compared over the whole frame with the
// CPU model of the mask arithmetic.
#include "MaskOptions.h"
#include "PluginFixture.h"

using namespace host;

namespace {

// The same settings go to the plug-in and to the CPU model; the name appears only in the trace of
// a failure.
struct RenderCase {
    const char* name;
    MaskSettings settings;
};

// Starts from the MaskSettings defaults, so a case lists just what differs from them. A case that
// sets no mode therefore draws the bottom edge. The parameter is a plain function pointer, so the
// lambdas cannot capture anything.
MaskSettings With(void (*change)(MaskSettings&)) {
    MaskSettings settings;
    change(settings);
    return settings;
}

const RenderCase kCases[] = {
    {"top edge", With([](MaskSettings& s) { s.mode = render::ModeTop; })},
    {"left edge, positive offset, linear", With([](MaskSettings& s) {
         s.mode = render::ModeLeft;
         s.offset = 40;
         s.smooth = 0;
     })},
    {"right edge, colour and opacity", With([](MaskSettings& s) {
         s.mode = render::ModeRight;
         s.red = 0.2f;
         s.green = 0.6f;
         s.blue = 0.9f;
         s.opacity = 0.5f;
     })},
    {"bottom edge inverted in colour", With([](MaskSettings& s) {
         s.invert = 1;
         s.red = 1;
         s.green = 0.5f;
     })},
    {"hard edge below half a pixel of softness", With([](MaskSettings& s) {
         s.soft = 0.3f;
         s.offset = 10;
     })},
    {"hard edge at zero softness, negative offset", With([](MaskSettings& s) {
         s.soft = 0;
         s.offset = -5;
     })},
    {"frame", With([](MaskSettings& s) {
         s.mode = render::ModeFrame;
         s.soft = 30;
         s.offset = 0;
     })},
    {"frame with a band deeper than half the height", With([](MaskSettings& s) {
         s.mode = render::ModeFrame;
         // Half of the 180 pixel height is 90, so the bands of 150 from top and bottom overlap and
         // no point is a full band away from every edge.
         s.soft = 150;
         s.offset = 20;
     })},
    {"frame with negative offset", With([](MaskSettings& s) {
         s.mode = render::ModeFrame;
         s.soft = 25;
         s.offset = -10;
     })},
    {"rounded rectangle of the viewport's size", With([](MaskSettings& s) {
         // FitToFrame keeps its default of 1 here, so width and height are ignored and the
         // rectangle measures 320 x 180.
         s.mode = render::ModeShape;
         s.soft = 20;
     })},
    {"rounded rectangle, own size and corner radius", With([](MaskSettings& s) {
         s.mode = render::ModeShape;
         s.fitToFrame = 0;
         s.width = 200;
         s.height = 100;
         s.cornerRadius = 40;
         s.soft = 15;
         s.offset = 0;
     })},
    {"rotated, moved rounded rectangle", With([](MaskSettings& s) {
         s.mode = render::ModeShape;
         s.fitToFrame = 0;
         s.width = 180;
         s.height = 90;
         s.cornerRadius = 10;
         s.soft = 12;
         s.offset = 5;
         s.rotation = 30;
         // The two shifts differ in size and sign, so swapped axes or a flipped y would show up in
         // the comparison.
         s.posX = 20;
         s.posY = -10;
     })},
    {"ellipse filling the viewport", With([](MaskSettings& s) {
         s.mode = render::ModeShape;
         s.shape = render::ShapeEllipse;
         s.soft = 40;
     })},
    {"rotated ellipse, inverted and coloured", With([](MaskSettings& s) {
         s.mode = render::ModeShape;
         s.shape = render::ShapeEllipse;
         s.fitToFrame = 0;
         s.width = 150;
         s.height = 60;
         // A quarter turn stands the 150 pixel width upright within the 180 pixel height.
         s.rotation = 90;
         s.invert = 1;
         s.blue = 1;
         s.opacity = 0.8f;
         s.soft = 10;
         s.offset = -3;
     })},
    {"shape smaller than a pixel", With([](MaskSettings& s) {
         s.mode = render::ModeShape;
         s.fitToFrame = 0;
         s.width = 0.2f;
         s.height = 0.4f;
         s.soft = 30;
         s.offset = 0;
     })},
    {"any other mode draws the shape", With([](MaskSettings& s) {
         // The Position list ends at 6, so 9 names no element.
         s.mode = 9;
         s.soft = 25;
     })},
};

}  // namespace

TEST_F(PluginTest, EveryMaskKindMatchesTheModel) {
    auto instance = Instantiate(320, 180);
    auto target = Target(320, 180);
    for (const RenderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // One instance serves all cases. Apply writes every parameter, so nothing from the case
        // before survives into this one.
        Apply(*instance, c.settings);
        const PixelsF pixels = Render(*instance, *target);
        const Difference worst = CompareWithModel(pixels, c.settings);
        // One step of an 8-bit channel is about 0.0039, so the tolerance is roughly a twentieth of
        // that.
        EXPECT_LT(worst.value, 2e-4f) << "at " << worst.x << "," << worst.y;
    }
}

TEST_F(PluginTest, FrameCornersAreFullyColouredWithoutOffset) {
    // The corner radius of the frame is the band, so the viewport's corner point lies
    // (sqrt 2 - 1) x band outside the rounded outline.
    EXPECT_NEAR(ModelRectDepth(160, 90, 160, 90, 0, 50), -20.71f, 0.01f);
    // The half sizes of the rectangle cancel out at its corner point: only the band counts, with
    // 0.4142 x 50 = 20.71 above and 0.4142 x 100 = 41.42 here.
    EXPECT_NEAR(ModelRectDepth(500, 400, 500, 400, 0, 100), -41.42f, 0.01f);
    auto instance = Instantiate(320, 180);
    auto target = Target(320, 180);
    MaskSettings settings;
    settings.mode = render::ModeFrame;
    settings.soft = 50;
    settings.offset = 0;
    Apply(*instance, settings);
    const PixelsF pixels = Render(*instance, *target);
    // A corner pixel's centre lies half a pixel inwards on both axes, about 0.71 nearer to the
    // outline. With a band of 50 it is still some 20 pixels outside, hence full opacity without
    // any tolerance.
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 179}, {319, 179}})
        EXPECT_EQ(pixels.At(x, y).a, 1.0f) << x << "," << y;
    // The middle is about 90 pixels from the nearest edge, beyond the band of 50, so it stays
    // fully clear.
    EXPECT_EQ(pixels.At(160, 90).a, 0.0f);
}

TEST_F(PluginTest, ResizeMovesTheFitShapeWithTheViewport) {
    auto instance = Instantiate(320, 180);
    MaskSettings settings;
    settings.mode = render::ModeShape;
    settings.shape = render::ShapeEllipse;
    settings.soft = 30;
    Apply(*instance, settings);
    auto target = Target(200, 240);
    // No parameter is written after the resize, so the ellipse can only match if it takes its size
    // from the new viewport, now upright instead of wide.
    ASSERT_EQ(instance->Resize(target->Viewport()), FF_SUCCESS);
    const PixelsF pixels = Render(*instance, *target);
    EXPECT_LT(CompareWithModel(pixels, settings).value, 2e-4f);
}

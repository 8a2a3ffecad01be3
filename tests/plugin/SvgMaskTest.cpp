// SVG masks through the host: the raster size that covers the viewport, re-rasterising on a
// resize, which paths take the SVG route, and the pixels against the library's own raster.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "MaskFileFixture.h"
#include "MaskOptions.h"
#include "svg/Svg.h"

using namespace host;

namespace {

// A drawing of the given size, filled by one rectangle. Without a fill attribute SVG paints it in
// opaque black, so the coverage is full everywhere.
std::string Rect(float width, float height) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "<svg xmlns='http://www.w3.org/2000/svg' width='%g' height='%g'>"
                  "<rect width='%g' height='%g'/></svg>",
                  width, height, width, height);
    return text;
}

class SvgMaskTest : public MaskFileTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        return WriteFile(name, text);
    }

    // Transparency, so the coverage is the raster's alpha.
    void StartFileMode(int width, int height) {
        // The qualified name is needed: an unqualified call would find this function again and
        // recurse without end.
        MaskFileTest::StartFileMode(width, height);
        ASSERT_EQ(instance->SetFloat(kMaskSource, render::SourceTransparency), FF_SUCCESS);
    }

    void Resize(int width, int height) {
        // The target changes first, because the instance is then given the viewport of the new
        // size.
        ASSERT_TRUE(target->Resize(width, height));
        ASSERT_EQ(instance->Resize(target->Viewport()), FF_SUCCESS);
    }
};

}  // namespace

TEST_F(SvgMaskTest, RasterCoversTheViewportAtTheWorkedSizes) {
    // The scale is the larger of 1920 / width and 1080 / height, so the raster covers the
    // viewport. 100 x 50 gives max(19.2, 21.6) = 21.6 and thus 2160 x 1080. Long drawings are held
    // to about 8192 on the longer side: 2000 x 100 would need 21600 x 1080 and gets 8192 x 409.6,
    // rounded up to 410. The expected 1921 and 8193 are one above the plain quotient.
    const struct {
        float width, height;
        int rasterWidth, rasterHeight;
    } cases[] = {
        {100, 50, 2160, 1080},  {300, 200, 1920, 1280}, {19, 15, 1921, 1516},
        {2000, 100, 8192, 410}, {1, 17, 482, 8193},
    };
    StartFileMode(1920, 1080);
    for (const auto& c : cases) {
        // The five raster widths differ, so each case has its own file and sets a new path.
        const std::string path =
            Write(std::to_string(c.rasterWidth) + ".svg", Rect(c.width, c.height));
        ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
        EXPECT_EQ(FrameLog(),
                  std::vector<std::string>{Loaded(c.rasterWidth, c.rasterHeight, path)});
    }
}

TEST_F(SvgMaskTest, FollowsResizesOfMoreThanHalfAPixel) {
    const std::string path = Write("logo.SVG", Rect(4, 3));  // the extension in any case
    StartFileMode(40, 30);
    ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
    EXPECT_EQ(FrameLog(), std::vector<std::string>{Loaded(40, 30, path)});
    EXPECT_TRUE(FrameLog().empty()) << "the same size rasterises nothing";
    Resize(80, 30);
    // The width now decides: max(80 / 4, 30 / 3) = 20, so the raster is 80 x 60 and twice as high
    // as the viewport.
    EXPECT_EQ(FrameLog(), std::vector<std::string>{Loaded(80, 60, path)});
    EXPECT_TRUE(FrameLog().empty());

    // A file that disappears fails once, and once again for each new size.
    ASSERT_TRUE(std::filesystem::remove(path));
    const std::string again = path;
    // Passing through the empty path, which logs nothing itself, turns the next write into a
    // change of path.
    ASSERT_EQ(instance->SetText(kMaskFile, ""), FF_SUCCESS);
    EXPECT_TRUE(FrameLog().empty());
    ASSERT_EQ(instance->SetText(kMaskFile, again), FF_SUCCESS);
    const std::vector<std::string> failed =
        Failed(again, "the file cannot be opened: No such file or directory");
    EXPECT_EQ(FrameLog(), failed);
    EXPECT_TRUE(FrameLog().empty());
    Resize(20, 30);
    EXPECT_EQ(FrameLog(), failed);
    EXPECT_TRUE(FrameLog().empty()) << "not tried again at the same size";
    // This size has failed before, but the attempt at 20 x 30 came in between; only the size tried
    // last is held back.
    Resize(80, 30);
    EXPECT_EQ(FrameLog(), failed);
}

TEST_F(SvgMaskTest, RouteFollowsTheLastDotOfThePath) {
    // All five files hold the same valid drawing, so the name alone decides. Whatever does not
    // count as SVG goes to the picture reader, which refuses the content.
    const std::string svg = Rect(8, 8);
    StartFileMode(8, 8);
    // For the path with a dot in its folder, the text after the last dot is "svg/logo", which is
    // not the extension; after "maske." it is empty.
    const struct {
        const char* name;
        std::string path;
        bool loads;
    } cases[] = {
        {"upper-case extension", Write("LOGO.Svg", svg), true},
        {"svg before png", Write("mask.svg.png", svg), false},
        {"no dot", Write("maske", svg), false},
        {"ends in a dot", Write("maske.", svg), false},
        {"dot in a folder", Write("masks.svg/logo", svg), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(instance->SetText(kMaskFile, c.path), FF_SUCCESS);
        const auto lines = FrameLog();
        EXPECT_EQ(lines,
                  c.loads ? std::vector<std::string>{Loaded(8, 8, c.path)}
                          : Failed(c.path,
                                   "not a picture format that is read (PNG, JPEG, BMP, PSD, TGA, "
                                   "TIFF)"));
    }
}

TEST_F(SvgMaskTest, DrawingsThatDoNotLoadGiveTheFailureLine) {
    StartFileMode(16, 16);
    // One case for each stage at which a load can stop: opening the file, finding a root element,
    // reading the start tag, and the size of a drawing that parses well but is 0 wide.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {folder + "/fehlt.svg", "the file cannot be opened: No such file or directory"},
        {Write("leer.svg", ""), "SVG: XML: no root element"},
        {Write("kaputt.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10'"),
         "SVG: XML: bad start tag"},
        {Write("null.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='10'/>"),
         "SVG: the drawing has no positive finite size"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(instance->SetText(kMaskFile, c.path), FF_SUCCESS);
        EXPECT_EQ(FrameLog(), Failed(c.path, c.reason));
    }
}

TEST_F(SvgMaskTest, PixelsMatchTheLibrarysRaster) {
    // The drawing is as large as the viewport, so its scale is 1. It mixes a partly transparent
    // fill, slanted edges and a stroke to give alpha values between 0 and 255. The fill colour has
    // no influence, as StartFileMode selects transparency.
    const std::string text =
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 64 48' width='64' height='48'>"
        "<circle cx='20' cy='24' r='15' fill='black' fill-opacity='0.7'/>"
        "<path d='M36 6 L60 40 L34 42 Z' fill='#123456'/>"
        "<rect x='2' y='2' width='60' height='44' fill='none' stroke='black' stroke-width='1.5'/>"
        "</svg>";
    const std::string path = Write("zeichnung.svg", text);
    StartFileMode(64, 48);
    ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
    const PixelsF pixels = Render(*instance, *target);

    std::string error;
    const auto drawing = svg::ParseSvg(text.data(), text.size(), 96.0f, &error);
    ASSERT_TRUE(drawing) << error;
    std::vector<uint8_t> rgba(64 * 48 * 4);
    svg::Rasteriser rasteriser(0.25f, 0.01f);
    // Scale 1 and no shift, as in the plug-in's case; the last argument is the length of a row in
    // bytes.
    ASSERT_TRUE(rasteriser.Rasterise(*drawing, 0, 0, 1.0f, rgba.data(), 64, 48, 64 * 4));
    int covered = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t alpha = rgba[(y * 64 + x) * 4 + 3];
            covered += alpha > 0;
            // The raster's rows run from the top and the target's from the bottom, so row y is
            // compared with 47 - y. Multiplying by 255 and rounding turns the float back into the
            // texture's byte, which must match exactly.
            EXPECT_EQ(std::lround(pixels.At(x, 47 - y).a * 255.0f), alpha) << x << "," << y;
        }
    }
    // Two empty pictures would match as well, so at least 501 of the 3072 pixels must be covered.
    EXPECT_GT(covered, 500);
}

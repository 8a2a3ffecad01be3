// File masks end to end: a file on disk, its path set as a host sets it, frames in file mode,
// the log lines, and the coverage values read back from a float target.
#include <array>
#include <cmath>
#include <cstdio>

#include "MaskFileFixture.h"
#include "MaskOptions.h"
#include "TinyTiff.h"

using namespace host;

namespace {

// Holds four bytes per pixel, so pixel (x, y) starts at (y * width + x) * 4 and its alpha is the
// byte at offset 3.
struct Image {
    int width, height;
    std::vector<uint8_t> rgba;  // rows top to bottom
};

// The product is computed as size_t because the first factor is widened. Since i % 4 is the
// channel, the four bytes of the pixel repeat through the whole buffer.
Image Filled(int width, int height, std::array<uint8_t, 4> pixel) {
    Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = pixel[i % 4];
    return image;
}

class FileMaskTest : public MaskFileTest {
protected:
    // Declaring this overload hides the one of the base class, hence the qualified call.
    std::string WritePng(const std::string& name, const Image& image) {
        return MaskFileTest::WritePng(name, image.width, image.height, image.rgba.data());
    }

    // The image as a TIFF: RGBA with unassociated alpha, or CMYK; uncompressed, or in LZW
    // literal codes (compression 5, at most 252 bytes), or claiming another compression.
    std::string WriteTiff(const std::string& name, const Image& image, uint16_t photometric = 2,
                          uint16_t compression = 1) {
        tests::tiff::Picture picture;
        picture.width = static_cast<uint32_t>(image.width);
        picture.height = static_cast<uint32_t>(image.height);
        picture.photometric = photometric;
        picture.samplesPerPixel = 4;
        // The fourth sample is declared as unassociated alpha only for RGB. In the CMYK case all
        // four samples are inks, so nothing extra is declared.
        if (photometric == 2) picture.extraSamples = {2};
        picture.samples.assign(image.rgba.begin(), image.rgba.end());
        std::vector<std::vector<uint8_t>> strips = tests::tiff::PackedSamples(picture);
        // Only the first strip is encoded and kept, so the picture has to fit in one strip and in
        // the 252 bytes named above, as 9 x 7 pixels of 4 bytes just do.
        if (compression == 5) strips = {tests::tiff::LzwLiterals(strips[0])};
        // The compression field is overwritten whatever the strips contain. A value such as 7
        // therefore labels plain samples, which is enough to test that the reader refuses it.
        const std::vector<uint8_t> bytes =
            tests::tiff::LayOut(false,
                                tests::tiff::Replaced(tests::tiff::PictureFields(picture),
                                                      {{259, tests::tiff::kShort, {compression}}}),
                                strips);
        return WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    // The coverage byte the frame shows at image pixel (x, y), y counted from the top.
    static int CoverageAt(const PixelsF& pixels, int x, int yFromTop) {
        // Rows read back from the target run bottom to top, so the top row of a picture 5 high is
        // row 4. Rounding alpha * 255 recovers the byte that was stored in the map.
        return static_cast<int>(std::lround(pixels.At(x, pixels.height - 1 - yFromTop).a * 255.0f));
    }
};

}  // namespace

TEST_F(FileMaskTest, ImageAtViewportSizeShowsItsCoverageExactly) {
    Image image = Filled(7, 5, {0, 0, 0, 0});
    // The alphas run from 3 to 34 * 7 + 3 = 241 without wrapping and are all different, so a
    // flipped or shifted map cannot pass.
    for (int i = 0; i < 35; ++i) image.rgba[i * 4 + 3] = static_cast<uint8_t>(i * 7 + 3);
    const std::string path = WritePng("alpha.png", image);
    StartFileMode(7, 5);
    ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
    const PixelsF pixels = Frame();
    EXPECT_EQ(plugin->Log().Lines(), std::vector<std::string>{Loaded(7, 5, path)});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_NEAR(pixels.At(x, 4 - y).a, image.rgba[(y * 7 + x) * 4 + 3] / 255.0f, 1e-6f)
                << x << "," << y;
}

// A texture of the map's size takes each new map into the storage it has: every map, of the same
// size as the one before or not, shows exactly its own coverage.
TEST_F(FileMaskTest, MasksOfOneSizeInTurnShowTheirOwnCoverage) {
    // The largest step used is 7, which ends at 241, so no pattern wraps around within a byte.
    const auto alphaPattern = [](int width, int height, int step) {
        Image image = Filled(width, height, {0, 0, 0, 0});
        for (int i = 0; i < width * height; ++i)
            image.rgba[i * 4 + 3] = static_cast<uint8_t>(i * step + 3);
        return image;
    };
    // The order matters: the same size with other content, then 5 x 7 with the same 35 pixels but
    // swapped sides, then 7 x 5 again. Comparing the number of bytes alone would miss the last two
    // changes of shape.
    const Image images[] = {alphaPattern(7, 5, 7), alphaPattern(7, 5, 5), alphaPattern(5, 7, 3),
                            alphaPattern(7, 5, 7)};
    StartFileMode(7, 5);
    // The names alternate between mask0 and mask1 because setting the same path again loads
    // nothing. The third and fourth pictures overwrite earlier files, yet load because the path
    // differs from the one before.
    for (size_t n = 0; n < 4; ++n) {
        const Image& image = images[n];
        ASSERT_EQ(
            instance->SetText(kMaskFile, WritePng("mask" + std::to_string(n % 2) + ".png", image)),
            FF_SUCCESS);
        const PixelsF pixels = Frame();
        // The 5 x 7 picture is stretched over the 7 x 5 viewport; the others show pixel for
        // pixel.
        if (image.width != 7) continue;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_NEAR(pixels.At(x, 4 - y).a, image.rgba[(y * 7 + x) * 4 + 3] / 255.0f, 1e-6f)
                    << "mask " << n << " at " << x << "," << y;
    }
}

TEST_F(FileMaskTest, BlurredCentreDotGivesTheWorkedRows) {
    Image image = Filled(7, 7, {0, 0, 0, 0});
    // The dot is pixel (3, 3), the exact centre, so the blurred result must be symmetric.
    image.rgba[(3 * 7 + 3) * 4 + 3] = 255;
    const std::string path = WritePng("dot.png", image);
    StartFileMode(7, 7);
    ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
    ASSERT_EQ(instance->SetFloat(kBlur, 2.0f), FF_SUCCESS);  // (2 / 1) / 2.56 rounds to radius 1
    const PixelsF pixels = Frame();
    // These values match three passes of a box 3 wide in each direction, with weights 1 3 6 7 6 3
    // 1 over 27. The centre is 255 * 7 * 7 / 729 = 17.1, its neighbour 255 * 7 * 6 / 729 = 14.7,
    // thus 15. In the first row the vertical weight is 1, so the middle gives 255 * 7 / 729 = 2.4,
    // thus 2.
    const int centre[7] = {2, 7, 15, 17, 15, 7, 2};
    const int first[7] = {0, 1, 2, 2, 2, 1, 0};
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(CoverageAt(pixels, x, 3), centre[x]) << x;
        EXPECT_EQ(CoverageAt(pixels, x, 0), first[x]) << x;
    }
}

TEST_F(FileMaskTest, CoverageSourcesOfTheWorkedTable) {
    // Brightness is the inverted luma over white; transparency is alpha.
    const std::array<uint8_t, 4> row[] = {{128, 128, 128, 255}, {255, 0, 0, 255}, {0, 255, 0, 255},
                                          {0, 0, 255, 255},     {90, 10, 200, 0}, {0, 0, 0, 255},
                                          {255, 255, 255, 128}, {0, 0, 0, 128}};
    Image image{8, 1, std::vector<uint8_t>(8 * 4)};
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = row[i / 4][i % 4];
    const std::string path = WritePng("row.png", image);
    StartFileMode(8, 1);
    ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);

    // Brightness works out as (255 - luma) * alpha / 255 with luma weights 0.299, 0.587 and 0.114.
    // Red has luma 76 and gives 179, green 150 and 105, blue 29 and 226. The pixel of alpha 0
    // gives 0 whatever its colour, and black at alpha 128 gives 128.
    const struct {
        float source;
        std::vector<int> coverage;
    } cases[] = {
        {render::SourceBrightness, {127, 179, 105, 226, 0, 255, 0, 128}},
        {render::SourceTransparency, {255, 255, 255, 255, 0, 255, 128, 128}},
        // "Automatisch": alphas below 250 present
        {render::SourceAutomatic, {255, 255, 255, 255, 0, 255, 128, 128}},
    };
    // The file is set once before the loop; a change of source alone must bring the new coverage.
    for (const auto& c : cases) {
        ASSERT_EQ(instance->SetFloat(kMaskSource, c.source), FF_SUCCESS);
        const PixelsF pixels = Frame();
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(CoverageAt(pixels, x, 0), c.coverage[x]) << c.source << " at " << x;
    }
}

TEST_F(FileMaskTest, AutomaticChoosesTransparencyForASingleAlphaBelow250) {
    // Alpha 250 is the lowest value that still counts as opaque, so this picture must be read by
    // brightness.
    Image opaque = Filled(4, 3, {255, 255, 255, 250});
    opaque.rgba[0] = opaque.rgba[1] = opaque.rgba[2] = 0;  // one black pixel: brightness shows it
    Image translucent = opaque;
    // Lowers the alpha of pixel (3, 2), the last one, by a single step. The whole picture has to
    // be searched to find it.
    translucent.rgba[(2 * 4 + 3) * 4 + 3] = 249;
    StartFileMode(4, 3);

    ASSERT_EQ(instance->SetText(kMaskFile, WritePng("opaque.png", opaque)), FF_SUCCESS);
    PixelsF pixels = Frame();
    EXPECT_EQ(CoverageAt(pixels, 0, 0), 250) << "brightness of black at alpha 250";
    EXPECT_EQ(CoverageAt(pixels, 1, 0), 0);

    ASSERT_EQ(instance->SetText(kMaskFile, WritePng("translucent.png", translucent)), FF_SUCCESS);
    pixels = Frame();
    // This white pixel was 0 by brightness, so 250 proves that the one low alpha switched the
    // source for the entire picture.
    EXPECT_EQ(CoverageAt(pixels, 1, 0), 250) << "transparency for every pixel";
    EXPECT_EQ(CoverageAt(pixels, 3, 2), 249);
}

TEST_F(FileMaskTest, FittedImageLeavesEmptyStrips) {
    const std::string path = WritePng("wide.png", Filled(8, 4, {0, 0, 0, 255}));
    StartFileMode(32, 32);
    ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
    ASSERT_EQ(instance->SetFloat(kMaskSource, render::SourceTransparency), FF_SUCCESS);
    ASSERT_EQ(instance->SetFloat(kFileFit, render::FitContain), FF_SUCCESS);
    PixelsF pixels = Frame();
    // Fitting 8 x 4 into 32 x 32 scales by 4 to 32 x 16, leaving 8 empty rows on either side. Rows
    // 8 to 23 are covered, and the samples sit right at both edges. The layout is symmetric, so
    // the row direction does not matter here.
    for (int y : {0, 7, 24, 31}) EXPECT_EQ(pixels.At(16, y).a, 0.0f) << y;
    for (int y : {8, 16, 23}) EXPECT_EQ(pixels.At(16, y).a, 1.0f) << y;
    ASSERT_EQ(instance->SetFloat(kFileFit, render::FitStretch), FF_SUCCESS);
    pixels = Frame();
    EXPECT_EQ(pixels.At(16, 0).a, 1.0f);
    // With the stretched picture covering everything, inversion must bring the same pixel down to
    // 0.
    ASSERT_EQ(instance->SetFloat(kInvert, 1.0f), FF_SUCCESS);
    pixels = Frame();
    EXPECT_EQ(pixels.At(16, 0).a, 0.0f);
}

TEST_F(FileMaskTest, FilesThatDoNotLoadGiveTheFailureLine) {
    const std::string png = ReadFile(WritePng("good.png", Filled(4, 4, {0, 0, 0, 255})));
    // The length is given because the text contains zero bytes; without it the string would end at
    // the first one. The GIF case below does the same.
    const std::string tiff("II*\0\x08\0\0\0\0\0", 10);
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing", folder + "/nicht-da.png",
         "the file cannot be opened: No such file or directory"},
        {"truncated PNG", WriteFile("truncated.png", png.substr(0, png.size() / 2)),
         "PNG: the file ends before the IEND chunk"},
        {"TIFF without a picture", WriteFile("bild.tif", tiff), "TIFF: no picture size"},
        {"CMYK TIFF", WriteTiff("cmyk.tif", Filled(4, 4, {0, 0, 0, 255}), 5),
         "TIFF: photometric 5 with 4 samples is not read"},
        {"JPEG-compressed TIFF", WriteTiff("jpeg.tif", Filled(4, 4, {0, 0, 0, 255}), 2, 7),
         "TIFF: compression 7 is not read"},
        {"8193 pixels wide", WritePng("wide.png", Filled(8193, 1, {0, 0, 0, 255})),
         "PNG: picture of 8193 x 1 pixels, outside 1 to 8192 a side"},
        {"directory", folder, "not a regular file"},
        {"GIF", WriteFile("bild.gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 14)),
         "not a picture format that is read (PNG, JPEG, BMP, PSD, TGA, TIFF)"},
    };
    StartFileMode(16, 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must produce exactly its own lines, as the comparison covers the whole log.
        plugin->Log().Clear();
        ASSERT_EQ(instance->SetText(kMaskFile, c.path), FF_SUCCESS);
        const PixelsF pixels = Frame();
        EXPECT_EQ(plugin->Log().Lines(), Failed(c.path, c.reason));
        EXPECT_EQ(pixels.At(8, 8).a, 0.0f) << "no image, no mask";
    }
    // A good path after a failure loads; an empty path then drops the image without a line.
    const std::string good = WritePng("after.png", Filled(8192, 2, {0, 0, 0, 255}));
    plugin->Log().Clear();
    ASSERT_EQ(instance->SetText(kMaskFile, good), FF_SUCCESS);
    EXPECT_EQ(Frame().At(8, 8).a, 1.0f);
    // A side of 8192 is the largest accepted, the counterpart of the 8193 refused above.
    EXPECT_EQ(plugin->Log().Lines(), std::vector<std::string>{Loaded(8192, 2, good)});
    plugin->Log().Clear();
    ASSERT_EQ(instance->SetText(kMaskFile, ""), FF_SUCCESS);
    EXPECT_EQ(Frame().At(8, 8).a, 0.0f);
    EXPECT_TRUE(plugin->Log().Lines().empty());
}

TEST_F(FileMaskTest, PathsLoadOnceAndSurviveLeavingFileMode) {
    const std::string path = WritePng("png-named.jpg", Filled(2, 2, {0, 0, 0, 255}));
    StartFileMode(8, 8);
    ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
    // Set twice before any frame and drawn twice after it, the path must still give a single log
    // line.
    ASSERT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
    EXPECT_EQ(Frame().At(4, 4).a, 1.0f) << "a PNG loads whatever its extension";
    Frame();
    EXPECT_EQ(plugin->Log().Lines().size(), 1u) << "the same path loads once";

    ASSERT_EQ(instance->SetFloat(kMode, render::ModeBottom), FF_SUCCESS);
    Frame();
    // Replacing the file while another mode is shown changes nothing: only a new path loads.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(instance->SetFloat(kMode, render::ModeFile), FF_SUCCESS);
    // The file is gone by now, so a mask can only come from what was kept. A new attempt would
    // also have added failure lines to the log.
    EXPECT_EQ(Frame().At(4, 4).a, 1.0f) << "the map and its texture were kept";
    EXPECT_EQ(plugin->Log().Lines().size(), 1u);
}

TEST_F(FileMaskTest, LongLinesAreCutAndLinesWithoutCallbackDropped) {
    // A name of 2004 characters is beyond what common file systems take, and it also makes the
    // failure line longer than the log's limit.
    const std::string longPath = folder + "/" + std::string(2000, 'x') + ".png";
    StartFileMode(8, 8);
    ASSERT_EQ(instance->SetText(kMaskFile, longPath), FF_SUCCESS);
    Frame();
    const auto lines = plugin->Log().Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The line is cut at 1023 characters. The reason survives because it is a separate line that
    // does not repeat the path.
    EXPECT_EQ(lines[0], Failed(longPath).substr(0, 1023));
#ifdef _WIN32
    // The C runtime of Windows says of a name past its limit only that there is no such file.
    EXPECT_EQ(lines[1], "Velcora: Grund: the file cannot be opened: No such file or directory");
#else
    EXPECT_EQ(lines[1], "Velcora: Grund: the file cannot be opened: File name too long");
#endif

    plugin->Log().Clear();
    // A null callback switches logging off. The missing path set next would otherwise log its
    // failure, so an empty log shows that the lines were dropped.
    plugin->GetModule().SetLogCallback()(nullptr);
    ASSERT_EQ(instance->SetText(kMaskFile, folder + "/auch-nicht-da.png"), FF_SUCCESS);
    Frame();
    EXPECT_TRUE(plugin->Log().Lines().empty());
}

TEST_F(FileMaskTest, TiffMaskDrawsWhatThePngOfThePictureDraws) {
    Image image = Filled(9, 7, {0, 0, 0, 0});
    // The cast wraps the values at 256. As 29 is odd, the 252 bytes still all differ, which
    // exposes swapped channels or misplaced pixels.
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 29 + 5);
    const std::string png = WritePng("bild.png", image);
    const std::string plain = WriteTiff("bild.tif", image);
    const std::string lzw = WriteTiff("bild-lzw.tif", image, 2, 5);
    StartFileMode(9, 7);
    for (const float source : {render::SourceTransparency, render::SourceBrightness}) {
        SCOPED_TRACE(source);
        ASSERT_EQ(instance->SetFloat(kMaskSource, source), FF_SUCCESS);
        ASSERT_EQ(instance->SetFloat(kBlur, 3.0f), FF_SUCCESS);
        // On the second pass the path set last was that of the LZW file, so the PNG is loaded anew
        // and the reference belongs to the current source.
        ASSERT_EQ(instance->SetText(kMaskFile, png), FF_SUCCESS);
        const PixelsF expected = Frame();
        for (const std::string& tiff : {plain, lzw}) {
            plugin->Log().Clear();
            ASSERT_EQ(instance->SetText(kMaskFile, tiff), FF_SUCCESS);
            const PixelsF pixels = Frame();
            EXPECT_EQ(plugin->Log().Lines(), std::vector<std::string>{Loaded(9, 7, tiff)});
            // Compared without tolerance, since equal pixels must take the same way through
            // coverage, blur and drawing. Both sides are frames read back, so no row has to be
            // flipped.
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x)
                    EXPECT_EQ(pixels.At(x, y).a, expected.At(x, y).a)
                        << tiff << " at " << x << "," << y;
        }
    }
}

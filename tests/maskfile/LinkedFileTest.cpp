// Files an SVG mask file links to: the references the rule refuses and the ones it lets through,
// on a real folder with symbolic links, and pictures reaching the raster through the SVG route.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngEncoder.h"
#include "TinyImages.h"
#include "maskfile/LinkedFile.h"
#include "maskfile/MaskFile.h"

namespace maskfile {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A w x h PNG of one colour (straight RGBA).
std::vector<uint8_t> SolidPng(uint32_t w, uint32_t h, const uint8_t rgba[4]) {
    tests::png::PngLayout layout;
    layout.width = w;
    layout.height = h;
    std::vector<uint8_t> rows;
    for (uint32_t i = 0; i < w * h; ++i) rows.insert(rows.end(), rgba, rgba + 4);
    return tests::png::Assemble(layout, tests::png::CompressRows(layout, rows));
}

// folder/outside.png, folder/dir/{drawing.svg, pic.png, sub/pic2.png}, and links in dir: one
// to a file inside, one to the file outside, one to the folder above.
class LinkedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() /
            ("velcora-linked-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        dir_ = root_ / "dir";
        fs::create_directories(dir_ / "sub");
        const uint8_t red[4] = {255, 0, 0, 255};
        WriteFile(root_ / "outside.png", SolidPng(2, 2, red));
        WriteFile(dir_ / "pic.png", SolidPng(2, 2, red));
        WriteFile(dir_ / "sub" / "pic2.png", SolidPng(2, 2, red));
        WriteFile(dir_ / "drawing.svg", {'<', 's', 'v', 'g', '/', '>'});
        // Windows makes symbolic links only with the right privilege; without it the cases
        // that need them are left out.
        std::error_code a, b, c;
        fs::create_symlink("pic.png", dir_ / "in-link", a);
        fs::create_symlink("../outside.png", dir_ / "out-link", b);
        fs::create_directory_symlink("..", dir_ / "up", c);
        links_ = !a && !b && !c;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Svg() const { return (dir_ / "drawing.svg").string(); }

    fs::path root_, dir_;
    bool links_ = false;
};

TEST_F(LinkedFileTest, RefusesEverythingButRelativePathsToFilesInsideTheFolder) {
    struct Case {
        const char* reference;
        const char* why;  // Null: allowed.
        bool needsLinks;
    } cases[] = {
        {"pic.png", nullptr, false},
        {"./pic.png", nullptr, false},
        {"sub/pic2.png", nullptr, false},
        {"sub\\pic2.png", nullptr, false},
        {"sub/../pic.png", nullptr, false},
        {"in-link", nullptr, true},
        {"", "empty", false},
        {"/etc/passwd", "absolute", false},
        {"\\Windows\\win.ini", "absolute", false},
        {"\\\\server\\share\\pic.png", "UNC", false},
        {"//server/share/pic.png", "UNC", false},
        {"C:\\Windows\\win.ini", "drive", false},
        {"c:pic.png", "drive", false},
        {"CON", "device", false},
        {"nul.png", "device", false},
        {"sub/com1.txt", "device", false},
        {"LPT9", "device", false},
        {"sub/pic2.png:stream", "':'", false},
        {"pic.png:stream", "scheme", false},
        {"file:///etc/passwd", "scheme", false},
        {"http://example.com/pic.png", "scheme", false},
        {"https://example.com/pic.png", "scheme", false},
        {"../outside.png", "leaves", false},
        {"sub/../../outside.png", "leaves", false},
        {"..\\outside.png", "leaves", false},
        {"out-link", "outside", true},
        {"up/outside.png", "outside", true},
        {"drawing.svg", "itself", false},
        {"sub/../drawing.svg", "itself", false},
        {"sub", "regular", false},
        {".", "folder", false},
        {"missing.png", "no such file", false},
    };
    for (const Case& c : cases) {
        if (c.needsLinks && !links_) continue;
        std::string resolved, why;
        const bool allowed = ResolveLinkedFile(Svg(), c.reference, &resolved, &why);
        EXPECT_EQ(allowed, c.why == nullptr) << c.reference << ": " << why;
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.reference << ": " << why;
        }
        std::vector<char> bytes{'x'};
        EXPECT_EQ(ReadLinkedFile(Svg(), c.reference, &bytes), allowed) << c.reference;
        EXPECT_EQ(bytes.empty(), !allowed) << c.reference;
    }
}

TEST_F(LinkedFileTest, RefusesFilesOverTheSizeLimit) {
    { std::ofstream(dir_ / "big.png", std::ios::binary).put('x'); }
    fs::resize_file(dir_ / "big.png", kMaxLinkedFileBytes + 1);
    std::vector<char> bytes;
    EXPECT_FALSE(ReadLinkedFile(Svg(), "big.png", &bytes));
    EXPECT_TRUE(bytes.empty());
    fs::resize_file(dir_ / "big.png", kMaxLinkedFileBytes);
    EXPECT_TRUE(ReadLinkedFile(Svg(), "big.png", &bytes));
    EXPECT_EQ(bytes.size(), kMaxLinkedFileBytes);
}

// The SVG route draws linked pictures the rule allows and leaves the others out, and the drawing
// loads either way.
TEST_F(LinkedFileTest, SvgMaskFilesDrawOnlyAllowedPictures) {
    struct Case {
        const char* href;
        bool drawn;
    } cases[] = {
        {"pic.png", true},         {"sub/pic2.png", true},        {"sub%2Fpic2.png", true},
        {"../outside.png", false}, {"%2E%2E/outside.png", false}, {"out-link", false},
        {"drawing.svg", false},
    };
    for (const Case& c : cases) {
        const std::string svg =
            std::string("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>") +
            "<rect width='4' height='4' fill='#00f'/><image width='4' height='4' href='" + c.href +
            "'/></svg>";
        WriteFile(dir_ / "drawing.svg", std::vector<uint8_t>(svg.begin(), svg.end()));
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        std::vector<std::string> refused;
        ASSERT_TRUE(RasteriseSvgFile(Svg(), 4.0f, 4.0f, pixels, w, h, &refused)) << c.href;
        EXPECT_EQ(refused.size(), c.drawn ? 0u : 1u) << c.href;
        ASSERT_EQ(w, 4);
        const uint8_t* centre = &pixels[(size_t(2) * size_t(w) + 2) * 4];
        EXPECT_EQ(centre[0], c.drawn ? 255 : 0) << c.href;
        EXPECT_EQ(centre[2], c.drawn ? 0 : 255) << c.href;
    }
}

// One line per refused link, up to the limit, then one for the rest.
TEST_F(LinkedFileTest, RefusedLinksAreNotedWithinALimit) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>";
    for (int i = 0; i < 20; ++i)
        svg += "<image width='4' height='4' href='/abs" + std::to_string(i) + ".png'/>";
    svg += "</svg>";
    WriteFile(dir_ / "drawing.svg", std::vector<uint8_t>(svg.begin(), svg.end()));
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    std::vector<std::string> refused;
    ASSERT_TRUE(RasteriseSvgFile(Svg(), 4.0f, 4.0f, pixels, w, h, &refused));
    ASSERT_EQ(refused.size(), kMaxRefusedLinkNotes + 1);
    EXPECT_EQ(refused[0], "/abs0.png: absolute path");
    EXPECT_EQ(refused.back(), "more linked files left out");
}

TEST(RasterBytes, DecodeLikeFilesAndRefuseDamage) {
    const uint8_t colour[4] = {10, 20, 30, 40};
    const std::vector<uint8_t> png = SolidPng(3, 2, colour);
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(
        DecodeRasterBytes(reinterpret_cast<const char*>(png.data()), png.size(), pixels, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    ASSERT_EQ(pixels.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4),
              std::vector<uint8_t>(colour, colour + 4));
    const std::vector<uint8_t> cut(png.begin(), png.begin() + long(png.size() / 2));
    EXPECT_FALSE(
        DecodeRasterBytes(reinterpret_cast<const char*>(cut.data()), cut.size(), pixels, w, h));
    EXPECT_TRUE(pixels.empty());
    EXPECT_FALSE(DecodeRasterBytes(nullptr, 0, pixels, w, h));
}

// A picture whose declared size would take more than it is allowed is refused before it is
// decoded, in every format; one that fits to the byte decodes.
TEST(RasterBytes, RefuseADeclaredSizeOverTheirAllowance) {
    using tests::images::Format;
    const size_t bytes = 24 * 16 * 4;
    for (Format format :
         {Format::Png, Format::Bmp, Format::Tga, Format::Jpeg, Format::Psd, Format::Tiff}) {
        const std::vector<uint8_t> file =
            tests::images::Encode(format, tests::images::Pattern(24, 16, true));
        const char* data = reinterpret_cast<const char*>(file.data());
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        std::string reason;
        EXPECT_TRUE(DecodeRasterBytes(data, file.size(), pixels, w, h, &reason, bytes))
            << tests::images::Name(format) << ": " << reason;
        EXPECT_FALSE(DecodeRasterBytes(data, file.size(), pixels, w, h, &reason, bytes - 1))
            << tests::images::Name(format);
        EXPECT_TRUE(pixels.empty());
        // A picture claiming the largest accepted size is refused by what it claims (TIFF's
        // reader says no more than that it could not decode the file).
        const std::vector<uint8_t> claiming = tests::images::ClaimingSize(format, file, 8192, 8192);
        EXPECT_FALSE(DecodeRasterBytes(reinterpret_cast<const char*>(claiming.data()),
                                       claiming.size(), pixels, w, h, &reason, bytes));
        if (format != Format::Tiff) {
            EXPECT_EQ(reason, "picture of 8192 x 8192 pixels, more than the 1536 bytes allowed")
                << tests::images::Name(format);
        }
    }
}

}  // namespace
}  // namespace maskfile

// Files an SVG mask file links to: the references the rule refuses and the ones it lets through,
// on a real folder with symbolic links, and pictures reaching the raster through the SVG route.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "PngEncoder.h"
#include "TinyImages.h"
#include "maskfile/LinkedFile.h"
#include "maskfile/MaskFile.h"

namespace maskfile {
namespace {

namespace fs = std::filesystem;

// Opening truncates the file, so a test can write drawing.svg again and again. The destructor
// closes the stream on return, so whoever reads the path next finds all the bytes.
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
    // The layout's defaults, 8 bits and colour type 6, make a pixel exactly these four bytes. Rows
    // follow one another without filter bytes, which CompressRows adds: a 3x2 picture is 24 bytes
    // here, two rows of 12.
    for (uint32_t i = 0; i < w * h; ++i) rows.insert(rows.end(), rgba, rgba + 4);
    return tests::png::Assemble(layout, tests::png::CompressRows(layout, rows));
}

// folder/outside.png, folder/dir/{drawing.svg, pic.png, sub/pic2.png}, and links below dir that
// stay inside it (to files, to a folder, up from sub) and that do not (to the file outside, to
// the folder above, by an absolute path, in a loop), to the drawing, to dir itself, to nothing.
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
#if !defined(_WIN32)
        // The cases with links are the rule of systems other than Windows, which refuses every
        // link below the folder (tests/windows).
        const struct {
            std::string target;
            fs::path link;
        } links[] = {
            {"pic.png", dir_ / "in-link"},
            {"../outside.png", dir_ / "out-link"},
            {"..", dir_ / "up"},
            {"../pic.png", dir_ / "sub" / "back"},
            {"sub", dir_ / "sub-link"},
            {"../..", dir_ / "sub" / "up2"},
            {(dir_ / "pic.png").string(), dir_ / "abs-link"},
            {"loop-b", dir_ / "loop-a"},
            {"loop-a", dir_ / "loop-b"},
            {"drawing.svg", dir_ / "self-link"},
            {".", dir_ / "dot-link"},
            {"nowhere.png", dir_ / "dangling"},
        };
        for (const auto& l : links) fs::create_symlink(l.target, l.link);
        links_ = true;
#endif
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
        {"sub/back", nullptr, true},
        {"sub-link/pic2.png", nullptr, true},
        {"sub-link/back", nullptr, true},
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
        {"sub/up2/outside.png", "outside", true},
        {"sub-link/up2/outside.png", "outside", true},
        {"abs-link", "absolute", true},
        {"loop-a", "more than 40 links", true},
        {"self-link", "itself", true},
        {"dot-link", "regular", true},
        {"sub-link", "regular", true},
        {"dangling", "no such file", true},
        {"pic.png/x", "no such file", false},
        {"drawing.svg", "itself", false},
        {"sub/../drawing.svg", "itself", false},
        {"sub", "regular", false},
        {".", "folder", false},
        {"missing.png", "no such file", false},
    };
    for (const Case& c : cases) {
        if (c.needsLinks && !links_) continue;
        std::string why;
        std::vector<char> bytes{'x'};
        const bool allowed = ReadLinkedFile(Svg(), c.reference, &bytes, &why);
        EXPECT_EQ(allowed, c.why == nullptr) << c.reference << ": " << why;
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.reference << ": " << why;
        }
        EXPECT_EQ(bytes.empty(), !allowed) << c.reference;
        EXPECT_EQ(ReadLinkedFile(Svg(), c.reference, &bytes), allowed) << "no reason asked for";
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

#if defined(__linux__)
std::vector<char> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Exchanges what two names in one folder hold, in one step: both names exist throughout.
bool Exchange(const fs::path& a, const fs::path& b) {
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// A name in the folder swapped, again and again, between what passes the rule (a picture, a
// folder holding one) and a link to a picture or folder outside, while another thread reads it:
// every read that succeeds gets the inside picture's bytes, never the outside one's. Bounded by
// the number of reads; the swaps run until the reads are done.
TEST_F(LinkedFileTest, ReadsOnlyTheInsidePictureWhileANameIsSwappedForALinkOutside) {
    const uint8_t blue[4] = {0, 0, 255, 255};
    WriteFile(root_ / "outside.png", SolidPng(2, 2, blue));
    fs::create_directory(root_ / "far");
    WriteFile(root_ / "far" / "pic2.png", SolidPng(2, 2, blue));
    fs::copy_file(dir_ / "pic.png", dir_ / "swap.png");
    fs::create_symlink("../outside.png", dir_ / "swap-out");
    fs::create_directory_symlink("sub", dir_ / "room");
    fs::create_directory(dir_ / "room-in");
    fs::copy_file(dir_ / "sub" / "pic2.png", dir_ / "room-in" / "pic2.png");
    fs::create_directory_symlink("../far", dir_ / "room-out");
    const std::vector<char> inside = FileBytes(dir_ / "pic.png");
    ASSERT_NE(inside, FileBytes(root_ / "outside.png"));
    const struct {
        const char* reference;
        fs::path swapped, other;
    } cases[] = {
        {"swap.png", dir_ / "swap.png", dir_ / "swap-out"},
        {"room-in/pic2.png", dir_ / "room-in", dir_ / "room-out"},
    };
    constexpr int kReads = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        std::atomic<bool> reading{true};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            while (reading && Exchange(c.swapped, c.other)) ++swaps;
        });
        int read = 0, outside = 0;
        for (int i = 0; i < kReads; ++i) {
            std::vector<char> bytes;
            if (!ReadLinkedFile(Svg(), c.reference, &bytes)) continue;
            ++read;
            if (bytes != inside) ++outside;
        }
        reading = false;
        swapper.join();
        EXPECT_EQ(outside, 0) << "of " << read << " reads, " << swaps << " swaps";
        // Swapped back once more if need be, the name holds the inside picture and is read.
        if (swaps % 2 != 0) {
            ASSERT_TRUE(Exchange(c.swapped, c.other));
        }
        std::vector<char> bytes;
        ASSERT_TRUE(ReadLinkedFile(Svg(), c.reference, &bytes));
        EXPECT_EQ(bytes, inside);
    }
}

// A named pipe with no writer, as a linked picture (named directly or through a link), as the
// drawing or as a raster mask file, is refused at once: opening it the ordinary way would wait
// for a writer that never comes.
TEST_F(LinkedFileTest, RefusesANamedPipeWithoutWaitingForAWriter) {
    ASSERT_EQ(mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("pipe.png", dir_ / "pipe-link");
    for (const char* reference : {"pipe.png", "pipe-link"}) {
        std::vector<char> bytes;
        std::string why;
        EXPECT_FALSE(ReadLinkedFile(Svg(), reference, &bytes, &why)) << reference;
        EXPECT_EQ(why, "not a regular file") << reference;
    }
    ASSERT_EQ(mkfifo((dir_ / "pipe.svg").c_str(), 0600), 0);
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    std::string reason;
    EXPECT_FALSE(
        RasteriseSvgFile((dir_ / "pipe.svg").string(), 4.0f, 4.0f, pixels, w, h, nullptr, &reason));
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_FALSE(DecodeRasterFile((dir_ / "pipe.png").string(), pixels, w, h, &reason));
    EXPECT_EQ(reason, "not a regular file");
}
#endif

// The linked files of one drawing cost at most their budgets in all: once either is spent, every
// file is refused.
TEST_F(LinkedFileTest, ADrawingsLinkedFilesStopAtTheirBudgets) {
    std::vector<char> bytes;
    std::string why;
    // "sub/pic2.png" takes two names to look up: two reads, and the third stops after one name.
    LinkedFiles names(Svg(), /*steps=*/5);
    EXPECT_TRUE(names.Read("sub/pic2.png", &bytes));
    EXPECT_TRUE(names.Read("sub/pic2.png", &bytes));
    EXPECT_FALSE(names.Read("sub/pic2.png", &bytes, &why));
    EXPECT_NE(why.find("budget of names"), std::string::npos) << why;
    EXPECT_FALSE(names.Read("pic.png", &bytes, &why));
    EXPECT_NE(why.find("budget of names"), std::string::npos) << why;
    EXPECT_TRUE(bytes.empty());

    const size_t size = size_t(fs::file_size(dir_ / "pic.png"));
    LinkedFiles read(Svg(), kMaxLinkedFileSteps, 2 * size + 1);
    EXPECT_TRUE(read.Read("pic.png", &bytes));
    EXPECT_TRUE(read.Read("sub/pic2.png", &bytes));
    EXPECT_EQ(bytes.size(), size);
    EXPECT_FALSE(read.Read("pic.png", &bytes, &why));
    EXPECT_NE(why.find("budget of bytes"), std::string::npos) << why;
    EXPECT_TRUE(bytes.empty());
}

// The SVG route draws linked pictures the rule allows and leaves the others out, and the drawing
// loads either way.
TEST_F(LinkedFileTest, SvgMaskFilesDrawOnlyAllowedPictures) {
    // Encoded references are judged after decoding: "sub%2Fpic2.png" is drawn, and
    // "%2E%2E/outside.png" is refused just as "../outside.png" is. "out-link" needs no check of
    // links_, since without the link the name is a missing file, which is refused too.
    struct Case {
        const char* href;
        bool drawn;
    } cases[] = {
        {"pic.png", true},         {"sub/pic2.png", true},        {"sub%2Fpic2.png", true},
        {"../outside.png", false}, {"%2E%2E/outside.png", false}, {"out-link", false},
        {"drawing.svg", false},
    };
    for (const Case& c : cases) {
        // A blue rectangle fills the drawing and the red picture, scaled to the same 4x4, lies
        // over it, so the colour of one pixel tells whether the picture was drawn.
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
        // Pixel (2, 2) at four bytes a pixel: (2 * 4 + 2) * 4 is byte 40. Its byte 0 is red, its
        // byte 2 blue.
        const uint8_t* centre = &pixels[(size_t(2) * size_t(w) + 2) * 4];
        EXPECT_EQ(centre[0], c.drawn ? 255 : 0) << c.href;
        EXPECT_EQ(centre[2], c.drawn ? 0 : 255) << c.href;
    }
}

// One line per refused link, up to the limit, then one for the rest.
TEST_F(LinkedFileTest, RefusedLinksAreNotedWithinALimit) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>";
    // Twenty links must stay more than kMaxRefusedLinkNotes, or the closing line for the rest
    // would not appear.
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
    // Four bytes for each of 3 x 2 pixels. An alpha of 40 has to leave the colour as it was, so
    // the output is straight, not premultiplied.
    ASSERT_EQ(pixels.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4),
              std::vector<uint8_t>(colour, colour + 4));
    // pixels still holds the picture decoded above, so the check for empty shows that a failed
    // call clears its output.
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
        // A picture claiming the largest accepted size is refused by what it claims: the
        // allowance in bytes is one of a quarter as many pixels.
        const std::vector<uint8_t> claiming = tests::images::ClaimingSize(format, file, 8192, 8192);
        EXPECT_FALSE(DecodeRasterBytes(reinterpret_cast<const char*>(claiming.data()),
                                       claiming.size(), pixels, w, h, &reason, bytes));
        EXPECT_NE(reason.find("picture of 8192 x 8192 pixels, more than the limit of 384 pixels"),
                  std::string::npos)
            << tests::images::Name(format) << ": " << reason;
    }
}

}  // namespace
}  // namespace maskfile

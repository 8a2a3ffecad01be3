// Raster decoding on files written at run time into a fresh temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "TinyTiff.h"
#include "host/ImageWriter.h"
#include "maskfile/MaskFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using host::ImageFileFormat;
using host::WriteImageFile;

class RasterFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("velcora-raster-" + std::to_string(std::random_device{}()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    std::string WriteBytes(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return PathOf(name);
    }

    static Bytes ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A picture with every byte different, so that any channel or row mix-up shows.
    static Bytes Pattern(int width, int height, int channels) {
        Bytes pixels(static_cast<size_t>(width) * height * channels);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
        return pixels;
    }

    std::string WritePng(const std::string& name, int width, int height, int channels) const {
        const Bytes pixels = Pattern(width, height, channels);
        EXPECT_TRUE(WriteImageFile(PathOf(name), ImageFileFormat::Png, width, height, channels,
                                   pixels.data()));
        return PathOf(name);
    }

    fs::path folder_;
};

struct Decoded {
    bool ok;
    Bytes pixels;
    int32_t width, height;
};

Decoded Decode(const std::string& path) {
    Decoded d{false, Bytes(16, 0xCC), 77, 77};  // stale content from an earlier image
    d.ok = maskfile::DecodeRasterFile(path, d.pixels, d.width, d.height);
    return d;
}

Bytes ToRgba(const Bytes& pixels, int channels) {
    Bytes rgba;
    for (size_t i = 0; i < pixels.size(); i += static_cast<size_t>(channels)) {
        for (int c = 0; c < 3; ++c) rgba.push_back(pixels[i + static_cast<size_t>(c)]);
        rgba.push_back(channels == 4 ? pixels[i + 3] : 255);
    }
    return rgba;
}

Bytes BigEndian32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
Bytes LittleEndian(uint32_t v, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}
void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A few dozen bytes that declare a huge picture; the chunk CRCs are left zero (not checked).
Bytes PngDeclaring(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Append(png, BigEndian32(13));
    Append(png, {'I', 'H', 'D', 'R'});
    Append(png, BigEndian32(width));
    Append(png, BigEndian32(height));
    Append(png, {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
    Append(png, BigEndian32(0));
    Append(png, BigEndian32(2));
    Append(png, {'I', 'D', 'A', 'T', 0x78, 0x9C});
    Append(png, BigEndian32(0));
    Append(png, BigEndian32(0));
    Append(png, {'I', 'E', 'N', 'D'});
    Append(png, BigEndian32(0));
    return png;
}

// A BMP header for an uncompressed 24-bit picture without any pixel data behind it: a decoder
// that trusted it would fill width x height x 4 bytes from nothing.
Bytes BmpDeclaring(uint32_t width, uint32_t height) {
    Bytes bmp = {'B', 'M'};
    Append(bmp, LittleEndian(54, 4));
    Append(bmp, LittleEndian(0, 4));
    Append(bmp, LittleEndian(54, 4));
    Append(bmp, LittleEndian(40, 4));
    Append(bmp, LittleEndian(width, 4));
    Append(bmp, LittleEndian(height, 4));
    Append(bmp, LittleEndian(1, 2));
    Append(bmp, LittleEndian(24, 2));
    Append(bmp, Bytes(24, 0));
    return bmp;
}

Bytes TgaDeclaring(uint32_t width, uint32_t height) {
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Append(tga, LittleEndian(width, 2));
    Append(tga, LittleEndian(height, 2));
    Append(tga, {24, 0});
    return tga;
}

// An uncompressed RGB PSD: header, empty colour-mode, resource and layer sections, then one
// plane per channel.
Bytes Psd(int width, int height, const Bytes& interleavedRgb) {
    Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    Append(psd, BigEndian32(static_cast<uint32_t>(height)));
    Append(psd, BigEndian32(static_cast<uint32_t>(width)));
    Append(psd, {0, 8, 0, 3});  // 8 bits, RGB colour mode
    Append(psd, BigEndian32(0));
    Append(psd, BigEndian32(0));
    Append(psd, BigEndian32(0));
    Append(psd, {0, 0});  // raw data
    for (size_t channel = 0; channel < 3; ++channel) {
        for (size_t i = channel; i < interleavedRgb.size(); i += 3)
            psd.push_back(interleavedRgb[i]);
    }
    return psd;
}

TEST_F(RasterFile, DecodesByContentIntoStraightRgba) {
    struct Case {
        const char* what;
        std::string path;
        int width, height, channels;
    };
    const Bytes rgb = Pattern(5, 3, 3);
    const Bytes rgba = Pattern(4, 3, 4);
    ASSERT_TRUE(WriteImageFile(PathOf("alpha.tga"), ImageFileFormat::Tga, 4, 3, 4, rgba.data()));
    ASSERT_TRUE(WriteImageFile(PathOf("colour.bmp"), ImageFileFormat::Bmp, 5, 3, 3, rgb.data()));
    const Case cases[] = {
        {"RGBA PNG", WritePng("rgba.png", 3, 2, 4), 3, 2, 4},
        {"RGB PNG gets opaque alpha", WritePng("rgb.png", 5, 3, 3), 5, 3, 3},
        {"PNG named .jpg", WritePng("really-a-png.jpg", 3, 2, 4), 3, 2, 4},
        {"PNG without extension", WritePng("mask", 3, 2, 4), 3, 2, 4},
        {"UTF-8 name", WritePng("Maske-\xC3\xA4\xE2\x82\xAC.png", 3, 2, 4), 3, 2, 4},
        {"TGA with alpha", PathOf("alpha.tga"), 4, 3, 4},
        {"BMP", PathOf("colour.bmp"), 5, 3, 3},
        {"PSD", WriteBytes("layers.psd", Psd(5, 3, rgb)), 5, 3, 3},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.path);
        ASSERT_TRUE(d.ok) << c.what;
        EXPECT_EQ(d.width, c.width) << c.what;
        EXPECT_EQ(d.height, c.height) << c.what;
        EXPECT_EQ(d.pixels, ToRgba(Pattern(c.width, c.height, c.channels), c.channels)) << c.what;
    }
}

// Decoding reuses the bytes of the picture before as memory without clearing them: each route
// must write every byte, so nothing of an earlier picture of the same or a larger size shows.
// A PNG large enough to be decoded on two threads, one with Paeth and up rows, an 8-bit grey
// PNG, and the other routes (TIFF, stb_image).
TEST_F(RasterFile, NothingOfTheLastPictureShowsThroughTheNextOne) {
    tests::tiff::Picture tiff;
    tiff.width = 7;
    tiff.height = 5;
    tiff.samplesPerPixel = 4;
    tiff.photometric = 2;
    tiff.extraSamples = {2};
    for (uint32_t i = 0; i < 7 * 5 * 4; ++i) tiff.samples.push_back(i * 37 % 256);
    const Bytes rgb = Pattern(5, 3, 3);
    ASSERT_TRUE(WriteImageFile(PathOf("colour.bmp"), ImageFileFormat::Bmp, 5, 3, 3, rgb.data()));
    const std::string paths[] = {WritePng("large.png", 700, 400, 4), WritePng("grey.png", 9, 4, 1),
                                 WriteBytes("picture.tif", tests::tiff::Write(tiff)),
                                 PathOf("colour.bmp"), WriteBytes("layers.psd", Psd(5, 3, rgb))};
    for (const std::string& path : paths) {
        Bytes expected;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(maskfile::DecodeRasterFile(path, expected, width, height)) << path;
        for (size_t extra : {size_t(0), size_t(4096)}) {
            Bytes pixels(expected.size() + extra, 0xCC);
            ASSERT_TRUE(maskfile::DecodeRasterFile(path, pixels, width, height)) << path;
            EXPECT_TRUE(pixels == expected) << path << ", " << extra << " bytes more before";
        }
    }
}

TEST_F(RasterFile, JpegDecodesToItsSizeAndOpaqueAlpha) {
    const Bytes rgb = Pattern(16, 8, 3);
    ASSERT_TRUE(WriteImageFile(PathOf("photo.jpeg"), ImageFileFormat::Jpeg, 16, 8, 3, rgb.data()));
    const Decoded d = Decode(PathOf("photo.jpeg"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 8);
    ASSERT_EQ(d.pixels.size(), 16u * 8u * 4u);
    for (size_t i = 3; i < d.pixels.size(); i += 4) ASSERT_EQ(d.pixels[i], 255);
}

TEST_F(RasterFile, SidesUpTo8192AreAccepted) {
    struct Case {
        int width, height;
        bool ok;
    };
    const Case cases[] = {{8192, 1, true}, {1, 8192, true}, {8193, 1, false}, {1, 8193, false}};
    for (const Case& c : cases) {
        const std::string path = WritePng("side.png", c.width, c.height, 1);
        const Decoded d = Decode(path);
        EXPECT_EQ(d.ok, c.ok) << c.width << " x " << c.height;
        if (c.ok) {
            EXPECT_EQ(d.width, c.width);
            EXPECT_EQ(d.height, c.height);
            EXPECT_EQ(d.pixels.size(), static_cast<size_t>(c.width) * c.height * 4);
        }
    }
}

TEST_F(RasterFile, BadFilesFailCleanly) {
    const Bytes png = ReadBytes(WritePng("whole.png", 40, 30, 4));
    const Bytes truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    Append(tiff, Bytes(64, 0));
    Bytes garbage(300);
    std::mt19937 random(3);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(random());
    fs::create_directories(folder_ / "folder.png");
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing file", PathOf("missing.png")},
        {"directory", PathOf("folder.png")},
        {"empty path", ""},
        {"NUL inside the path", PathOf("whole.png") + std::string(1, '\0') + "x"},
        {"zero bytes", WriteBytes("empty.png", {})},
        {"truncated PNG", WriteBytes("truncated.png", truncated)},
        {"TIFF", WriteBytes("scan.tif", tiff)},
        {"random bytes", WriteBytes("noise.jpg", garbage)},
        {"PNG declaring 60000 x 60000", WriteBytes("huge.png", PngDeclaring(60000, 60000))},
        {"PNG declaring 0 x 5", WriteBytes("zero.png", PngDeclaring(0, 5))},
        {"BMP declaring 60000 x 60000", WriteBytes("huge.bmp", BmpDeclaring(60000, 60000))},
        {"BMP declaring 8193 x 8193", WriteBytes("over.bmp", BmpDeclaring(8193, 8193))},
        {"TGA declaring 60000 x 60000", WriteBytes("huge.tga", TgaDeclaring(60000, 60000))},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.path);
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_TRUE(d.pixels.empty()) << c.what;
        EXPECT_EQ(d.width, 0) << c.what;
        EXPECT_EQ(d.height, 0) << c.what;
    }
}

#if defined(__linux__)
// A named pipe without a writer: opening it must neither block the render thread nor succeed.
TEST_F(RasterFile, NamedPipeFailsWithoutWaiting) {
    const std::string path = PathOf("pipe.png");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const Decoded d = Decode(path);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.pixels.empty());
}

// Headers that declare more than the limit must be refused before a pixel buffer is taken: in a
// child process, decoding each of them may not raise the peak resident size by more than a few
// MiB (8193 x 8193 x 4 would be 256 MiB, 60000 x 60000 x 4 over 13 GiB). The address space is
// capped at 1 GiB more than the child maps already, so a regression fails the test instead of
// exhausting the machine, while 256 MiB would still fit and show up in the peak.
TEST_F(RasterFile, OversizedHeadersCostNoMemory) {
    const std::string paths[] = {
        WriteBytes("huge.png", PngDeclaring(60000, 60000)),
        WriteBytes("huge.bmp", BmpDeclaring(60000, 60000)),
        WriteBytes("over.bmp", BmpDeclaring(8193, 8193)),
        WriteBytes("over.tga", TgaDeclaring(8193, 8193)),
    };
    for (const std::string& path : paths) {
        EXPECT_EXIT(
            {
                // 1 GiB above what the process maps already (sanitizer builds map a lot).
                unsigned long long mappedPages = 0;
                if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                    if (std::fscanf(statm, "%llu", &mappedPages) != 1) mappedPages = 0;
                    std::fclose(statm);
                }
                rlimit cap{};
                cap.rlim_cur = cap.rlim_max =
                    static_cast<rlim_t>(mappedPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                    (rlim_t{1} << 30);
                setrlimit(RLIMIT_AS, &cap);
                rusage before{};
                getrusage(RUSAGE_SELF, &before);
                Bytes pixels;
                int32_t width = 0;
                int32_t height = 0;
                const bool ok = maskfile::DecodeRasterFile(path, pixels, width, height);
                rusage after{};
                getrusage(RUSAGE_SELF, &after);
                const long grownKiB = after.ru_maxrss - before.ru_maxrss;
                std::_Exit(ok ? 1 : (grownKiB > 8 * 1024 ? 2 : 0));
            },
            ::testing::ExitedWithCode(0), "")
            << path;
    }
}
#endif

}  // namespace

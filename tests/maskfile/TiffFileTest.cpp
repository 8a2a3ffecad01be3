// Our TIFF reader against libtiff. Base pictures are written uncompressed by the test's own
// writer (TinyTiff), libtiff's tiffcp turns each into the compression, predictor, layout and
// byte order of the case, and libtiff itself (through Pillow, tiff_reference.py) decodes the
// same file: its samples, reduced by the rules DecodeTiff documents, are the expected picture.
// tiffcp and Debian's python3-pil are test dependencies; without them every case fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TiffFile.h"
#include "TiffSamples.h"
#include "TinyTiff.h"
#include "maskfile/MaskFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tests::tiff::Picture;

constexpr uint32_t kWidth = 37;  // not a multiple of the 16-pixel tiles: tiles are cut
constexpr uint32_t kHeight = 23;

// A base picture: what the test's writer puts into the file before tiffcp rewrites it.
struct Base {
    const char* name;
    uint16_t photometric;
    uint16_t bits;
    uint16_t samples;
    uint16_t sampleFormat;
    std::vector<uint16_t> extraSamples;
};

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Samples covering the whole range of their size (floats: beyond 0..1, NaN and infinities,
// halves that lroundf rounds away from zero), from a fixed seed.
Picture MakePicture(const Base& base, bool bigEndian, bool planar) {
    Picture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.photometric = base.photometric;
    picture.bitsPerSample = base.bits;
    picture.samplesPerPixel = base.samples;
    picture.sampleFormat = base.sampleFormat;
    picture.extraSamples = base.extraSamples;
    picture.bigEndian = bigEndian;
    picture.planar = planar;
    std::mt19937 random(base.bits * 131 + base.samples * 7 + base.photometric);
    const size_t count = size_t(kWidth) * kHeight * base.samples;
    for (size_t i = 0; i < count; ++i) {
        if (base.sampleFormat == 3) {
            static const float kSpecial[] = {0.0f,
                                             1.0f,
                                             -0.5f,
                                             1.5f,
                                             0.5f / 255.0f,
                                             1.5f / 255.0f,
                                             std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity()};
            const float value = i % 5 == 0
                                    ? kSpecial[(i / 5) % 9]
                                    : std::uniform_real_distribution<float>(-0.25f, 1.25f)(random);
            picture.samples.push_back(FloatBits(value));
        } else {
            const uint32_t top = base.bits >= 32 ? 0xFFFFFFFFu : (1u << base.bits) - 1u;
            picture.samples.push_back(i % 11 == 0 ? top : random() & top);
        }
    }
    if (base.photometric == 3 && base.bits <= 16) {
        const uint32_t entries = 1u << base.bits;
        for (uint32_t i = 0; i < 3 * entries; ++i) {
            picture.colorMap.push_back(static_cast<uint16_t>(random()));
        }
    }
    return picture;
}

// A layout: tiffcp's options for it, whether the base is written with one plane per sample
// (tiffcp keeps the planes; it splits pixels into planes at 8 bits only), and whether the
// compression field is then changed to 32946 (the old code for Deflate, which tiffcp does not
// write).
struct Variant {
    const char* name;
    const char* options;
    bool planes;
    bool needsPredictableSamples;  // predictor 2: 8 or 16-bit samples only
    bool oldDeflateCode;
};

const Base kBases[] = {
    {"Grey1", 1, 1, 1, 1, {}},
    {"Grey2", 1, 2, 1, 1, {}},
    {"Grey4", 1, 4, 1, 1, {}},
    {"Grey8", 1, 8, 1, 1, {}},
    {"Grey16", 1, 16, 1, 1, {}},
    {"GreyFloat", 1, 32, 1, 3, {}},
    {"MinIsWhite1", 0, 1, 1, 1, {}},
    {"MinIsWhite8", 0, 8, 1, 1, {}},
    {"GreyAlpha8", 1, 8, 2, 1, {2}},
    {"Palette1", 3, 1, 1, 1, {}},
    {"Palette2", 3, 2, 1, 1, {}},
    {"Palette4", 3, 4, 1, 1, {}},
    {"Palette8", 3, 8, 1, 1, {}},
    {"Rgb8", 2, 8, 3, 1, {}},
    {"Rgb16", 2, 16, 3, 1, {}},
    {"Rgba8", 2, 8, 4, 1, {2}},
    {"Rgba16", 2, 16, 4, 1, {2}},
    {"RgbAssociated8", 2, 8, 4, 1, {1}},
    {"RgbAssociated16", 2, 16, 4, 1, {1}},
    {"RgbUnspecified8", 2, 8, 4, 1, {0}},
};

const Variant kVariants[] = {
    {"None", "-c none", false, false, false},
    {"NoneStrips7", "-c none -r 7", false, false, false},
    {"NoneBigEndian", "-c none -B", false, false, false},
    {"Lzw", "-c lzw", false, false, false},
    {"LzwPredictor", "-c lzw:2", false, true, false},
    {"LzwPredictorBigEndian", "-c lzw:2 -B", false, true, false},
    {"LzwPredictorTiles", "-c lzw:2 -t -w 16 -l 16", false, true, false},
    {"LzwPredictorPlanes", "-c lzw:2 -r 5", true, true, false},
    {"Deflate", "-c zip", false, false, false},
    {"DeflatePredictor", "-c zip:2", false, true, false},
    {"DeflatePredictorTilesPlanesBigEndian", "-c zip:2 -t -w 32 -l 16 -B", true, true, false},
    {"DeflateOldCode", "-c zip -r 4", false, false, true},
    {"PackBits", "-c packbits", false, false, false},
    {"PackBitsTilesLittleEndian", "-c packbits -t -w 16 -l 32 -L", false, false, false},
    {"PackBitsPlanesStrips7", "-c packbits -r 7", true, false, false},
};

struct Case {
    std::string name;
    Base base;
    Variant variant;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Base& base : kBases) {
        for (const Variant& variant : kVariants) {
            if (variant.needsPredictableSamples && base.bits != 8 && base.bits != 16) continue;
            if (variant.planes && base.samples == 1) continue;  // one plane either way
            cases.push_back({std::string(base.name) + "_" + variant.name, base, variant});
        }
    }
    return cases;
}

class TiffFolder {
public:
    TiffFolder() {
        path_ = fs::temp_directory_path() /
                ("velcora-tiff-" + std::to_string(std::random_device{}()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path_);
    }
    ~TiffFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs a command, returning its standard output, or nothing with a test failure when it fails.
bool RunCommand(const std::string& command, Bytes* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run: " << command;
        return false;
    }
    Bytes bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const int status = pclose(pipe);
    if (status != 0) {
        ADD_FAILURE() << "failed (" << status << "): " << command << "\n"
                      << std::string(bytes.begin(), bytes.end()).substr(0, 2000);
        return false;
    }
    if (output != nullptr) *output = std::move(bytes);
    return true;
}

// The compression field of IFD0 set to `code` (the file's own byte order).
void SetCompression(Bytes& file, uint16_t code) {
    const bool little = file[0] == 'I';
    const auto u16 = [&](size_t at) {
        return little ? uint32_t(file[at] | (file[at + 1] << 8))
                      : uint32_t((file[at] << 8) | file[at + 1]);
    };
    const auto u32 = [&](size_t at) {
        return little ? uint32_t(u16(at) | (u16(at + 2) << 16))
                      : uint32_t((u16(at) << 16) | u16(at + 2));
    };
    const uint32_t ifd = u32(4);
    for (uint32_t e = 0; e < u16(ifd); ++e) {
        const size_t entry = ifd + 2 + 12 * size_t(e);
        if (u16(entry) == 259) {
            file[entry + 8] = static_cast<uint8_t>(little ? code : code >> 8);
            file[entry + 9] = static_cast<uint8_t>(little ? code >> 8 : code);
            return;
        }
    }
    ADD_FAILURE() << "no compression field";
}

uint8_t Unpremultiply(uint32_t colour, uint32_t alpha) {
    if (alpha == 0) return 0;
    return static_cast<uint8_t>(std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

uint8_t ReduceFloat(float value) {
    if (std::isnan(value)) return 0;
    return static_cast<uint8_t>(std::lroundf(std::min(1.0f, std::max(0.0f, value)) * 255.0f));
}

// libtiff's decoding (Pillow's mode and raw samples) reduced to straight RGBA by the rules
// DecodeTiff documents. Fails the test on a mode those rules do not cover.
Bytes ExpectedRgba(const std::string& path, uint32_t& width, uint32_t& height) {
    Bytes output;
    if (!RunCommand("/usr/bin/python3 '" VELCORA_TIFF_REFERENCE "' '" + path + "'", &output))
        return {};
    const auto newline = std::find(output.begin(), output.end(), '\n');
    std::istringstream header(std::string(output.begin(), newline));
    std::string mode;
    header >> mode >> width >> height;
    const uint8_t* raw = &*newline + 1;
    const size_t count = size_t(width) * height;
    Bytes rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = &rgba[4 * i];
        if (mode == "L") {
            p[0] = p[1] = p[2] = raw[i];
            p[3] = 255;
        } else if (mode == "LA" || mode == "La") {
            const uint8_t a = raw[2 * i + 1];
            p[0] = p[1] = p[2] = mode == "La" ? Unpremultiply(raw[2 * i], a) : raw[2 * i];
            p[3] = a;
        } else if (mode == "I;16" || mode == "I;16B") {
            p[0] = p[1] = p[2] = raw[2 * i + (mode == "I;16" ? 1 : 0)];
            p[3] = 255;
        } else if (mode == "F") {
            float value;
            std::memcpy(&value, raw + 4 * i, 4);
            p[0] = p[1] = p[2] = ReduceFloat(value);
            p[3] = 255;
        } else if (mode == "RGB") {
            std::memcpy(p, raw + 3 * i, 3);
            p[3] = 255;
        } else if (mode == "RGBX" || mode == "RGBA" || mode == "RGBa") {
            std::memcpy(p, raw + 4 * i, 4);
            if (mode == "RGBX") p[3] = 255;
            if (mode == "RGBa") {
                for (int c = 0; c < 3; ++c) p[c] = Unpremultiply(p[c], p[3]);
            }
        } else {
            ADD_FAILURE() << "libtiff's picture comes in mode " << mode << ", not covered here";
            return {};
        }
    }
    return rgba;
}

class TiffAgainstLibtiff : public ::testing::TestWithParam<Case> {};

TEST_P(TiffAgainstLibtiff, SamePixels) {
    const Case& c = GetParam();
    TiffFolder folder;
    const std::string base = folder.Path("base.tif");
    const std::string file = folder.Path("case.tif");
    WriteFile(base, tests::tiff::Write(MakePicture(c.base, false, c.variant.planes)));
    ASSERT_TRUE(
        RunCommand(std::string("tiffcp ") + c.variant.options + " '" + base + "' '" + file + "'"));
    if (c.variant.oldDeflateCode) {
        Bytes bytes = ReadFile(file);
        SetCompression(bytes, 32946);
        WriteFile(file, bytes);
    }
    // Pillow misplaces the alpha plane of planar grey + alpha, and swaps the bytes of big-endian
    // floats twice when libtiff has already swapped them. For those the reference is the same
    // picture as our writer writes it plainly (contiguous, little-endian, uncompressed), which
    // Pillow reads right.
    const bool bigEndian = std::string(c.variant.options).find("-B") != std::string::npos;
    const bool pillowMisreads =
        (c.variant.planes && c.base.samples == 2) || (c.base.sampleFormat == 3 && bigEndian);
    std::string reference = file;
    if (pillowMisreads) {
        reference = folder.Path("plain.tif");
        WriteFile(reference, tests::tiff::Write(MakePicture(c.base, false, false)));
    }
    uint32_t width = 0, height = 0;
    const Bytes expected = ExpectedRgba(reference, width, height);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);

    const Bytes bytes = ReadFile(file);
    Bytes pixels;
    int32_t decodedWidth = 0, decodedHeight = 0;
    ASSERT_TRUE(
        maskfile::DecodeTiff(bytes.data(), bytes.size(), pixels, decodedWidth, decodedHeight));
    EXPECT_EQ(decodedWidth, int32_t(kWidth));
    EXPECT_EQ(decodedHeight, int32_t(kHeight));
    ASSERT_EQ(pixels.size(), expected.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != expected[i]) {
            FAIL() << "first difference at pixel " << i / 4 << " (x " << (i / 4) % kWidth << ", y "
                   << (i / 4) / kWidth << ") channel " << i % 4 << ": " << int(pixels[i])
                   << " instead of " << int(expected[i]);
        }
    }
    // The loader's route reaches the same reader by content, whatever the name.
    Bytes routed;
    int32_t routedWidth = 0, routedHeight = 0;
    ASSERT_TRUE(maskfile::DecodeRasterFile(file, routed, routedWidth, routedHeight));
    EXPECT_EQ(routed, pixels);
}

INSTANTIATE_TEST_SUITE_P(Variants, TiffAgainstLibtiff, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

// Chunks far larger than the pieces (96 KiB at most) the codecs hand their output over in: one
// strip or large tiles of a picture of 1000 x 600 pixels whose rows repeat and drift, so that LZW
// strings live long enough to be met again in a later piece (spelled out through the table),
// deflate matches reach back across the inflater's window, and rows are split between pieces.
struct LargeChunk {
    const char* name;
    Base base;
    const char* options;
};

void PrintTo(const LargeChunk& c, std::ostream* out) {
    *out << c.name;
}

const LargeChunk kLargeChunks[] = {
    {"Rgba8Lzw", {"", 2, 8, 4, 1, {2}}, "-c lzw -r 600"},
    {"Rgba8LzwPredictor", {"", 2, 8, 4, 1, {2}}, "-c lzw:2 -r 600"},
    {"Grey16LzwPredictor", {"", 1, 16, 1, 1, {}}, "-c lzw:2 -r 600"},
    {"Rgb16DeflatePredictor", {"", 2, 16, 3, 1, {}}, "-c zip:2 -r 600"},
    {"GreyFloatDeflateTiles", {"", 1, 32, 1, 3, {}}, "-c zip -t -w 512 -l 512"},
    {"Rgba8PackBits", {"", 2, 8, 4, 1, {2}}, "-c packbits -r 600"},
    {"Grey8None", {"", 1, 8, 1, 1, {}}, "-c none -r 600"},
};

Picture MakeLargePicture(const Base& base) {
    Picture picture;
    picture.width = 1000;
    picture.height = 600;
    picture.photometric = base.photometric;
    picture.bitsPerSample = base.bits;
    picture.samplesPerPixel = base.samples;
    picture.sampleFormat = base.sampleFormat;
    picture.extraSamples = base.extraSamples;
    const uint32_t top = base.bits >= 32 ? 255u : (1u << base.bits) - 1u;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            for (uint32_t s = 0; s < base.samples; ++s) {
                // Bands that repeat along the row and shift slowly down the picture, with a
                // noisy stripe every hundred rows.
                uint32_t v = ((x + y / 3) / 7 * 37 + s * 61) % (top + 1);
                if (y % 100 < 3) v = (x * 2654435761u + y * 40503u + s) % (top + 1);
                picture.samples.push_back(base.sampleFormat == 3 ? FloatBits(float(v) / 255.0f)
                                                                 : v);
            }
        }
    }
    return picture;
}

class TiffLargeChunks : public ::testing::TestWithParam<LargeChunk> {};

TEST_P(TiffLargeChunks, SamePixelsAsLibtiff) {
    const LargeChunk& c = GetParam();
    TiffFolder folder;
    const std::string base = folder.Path("base.tif");
    const std::string file = folder.Path("case.tif");
    WriteFile(base, tests::tiff::Write(MakeLargePicture(c.base)));
    ASSERT_TRUE(RunCommand(std::string("tiffcp ") + c.options + " '" + base + "' '" + file + "'"));
    uint32_t width = 0, height = 0;
    const Bytes expected = ExpectedRgba(file, width, height);
    ASSERT_EQ(width, 1000u);
    ASSERT_EQ(height, 600u);
    const Bytes bytes = ReadFile(file);
    Bytes pixels;
    int32_t decodedWidth = 0, decodedHeight = 0;
    ASSERT_TRUE(
        maskfile::DecodeTiff(bytes.data(), bytes.size(), pixels, decodedWidth, decodedHeight));
    ASSERT_EQ(pixels.size(), expected.size());
    const auto first = std::mismatch(pixels.begin(), pixels.end(), expected.begin());
    EXPECT_TRUE(first.first == pixels.end())
        << "first difference at byte " << (first.first - pixels.begin());
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffLargeChunks, ::testing::ValuesIn(kLargeChunks),
                         [](const ::testing::TestParamInfo<LargeChunk>& info) {
                             return info.param.name;
                         });

}  // namespace

namespace {

using tests::tiff::Field;
using tests::tiff::LayOut;

// Valid TIFF files of kinds a mask does not come in, which the reader refuses as a whole.
struct Refused {
    const char* name;
    Base base;
    const char* tiffcpOptions;  // nullptr: the base file as our writer writes it
    std::vector<Field> replacedFields;
    uint16_t compressionCode;  // 0: as written
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.name;
}

const Refused kRefused[] = {
    {"Cmyk", {"", 5, 8, 4, 1, {}}, nullptr, {}, 0},
    {"YCbCr", {"", 6, 8, 3, 1, {}}, nullptr, {}, 0},
    {"CieLab", {"", 8, 8, 3, 1, {}}, nullptr, {}, 0},
    {"JpegCompressed", {"", 2, 8, 3, 1, {}}, "-c jpeg", {}, 0},
    {"OldJpegCode", {"", 2, 8, 3, 1, {}}, nullptr, {}, 6},
    {"BigTiff", {"", 2, 8, 3, 1, {}}, "-8", {}, 0},
    {"FloatingPointPredictor", {"", 1, 32, 1, 3, {}}, "-c lzw:3", {}, 0},
    {"HorizontalPredictorOnFloats", {"", 1, 32, 1, 3, {}}, "-c lzw:2", {}, 0},
    {"FillOrderLsbFirst", {"", 1, 1, 1, 1, {}}, "-f lsb2msb", {}, 0},
    {"SignedSamples", {"", 1, 8, 1, 2, {}}, nullptr, {}, 0},
    {"Unsigned32", {"", 1, 32, 1, 1, {}}, nullptr, {}, 0},
    {"HalfFloat", {"", 1, 16, 1, 3, {}}, nullptr, {}, 0},
    {"FloatMinIsWhite", {"", 0, 32, 1, 3, {}}, nullptr, {}, 0},
    {"FloatPalette", {"", 3, 32, 1, 3, {}}, nullptr, {}, 0},
    {"Palette16", {"", 3, 16, 1, 1, {}}, nullptr, {}, 0},
    {"PaletteWithAlpha", {"", 3, 8, 2, 1, {2}}, nullptr, {}, 0},
    {"AssociatedAlphaMinIsWhite", {"", 0, 8, 2, 1, {1}}, nullptr, {}, 0},
    {"TwoExtraSamples", {"", 2, 8, 5, 1, {2, 0}}, nullptr, {}, 0},
    {"ExtraSampleKind3", {"", 2, 8, 4, 1, {3}}, nullptr, {}, 0},
    {"MixedBitsPerSample", {"", 2, 8, 3, 1, {}}, nullptr, {{258, 3, {8, 8, 16}}}, 0},
    {"MixedSampleFormats", {"", 2, 8, 3, 1, {}}, nullptr, {{339, 3, {1, 1, 2}}}, 0},
    {"UnknownCompression", {"", 1, 8, 1, 1, {}}, nullptr, {}, 34712},
};

class TiffRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(TiffRefused, FailsWithNothingLeft) {
    const Refused& c = GetParam();
    TiffFolder folder;
    Picture picture = MakePicture(c.base, false, false);
    const std::vector<Field> fields =
        tests::tiff::Replaced(tests::tiff::PictureFields(picture), c.replacedFields);
    const std::string file = folder.Path("refused.tif");
    WriteFile(file, LayOut(false, fields, tests::tiff::PackedSamples(picture)));
    if (c.tiffcpOptions != nullptr) {
        const std::string base = folder.Path("base.tif");
        fs::rename(file, base);
        ASSERT_TRUE(RunCommand(std::string("tiffcp ") + c.tiffcpOptions + " '" + base + "' '" +
                               file + "'"));
    }
    Bytes bytes = ReadFile(file);
    if (c.compressionCode != 0) SetCompression(bytes, c.compressionCode);

    Bytes pixels(12, 0xCC);
    int32_t width = 5, height = 5;
    EXPECT_FALSE(maskfile::DecodeTiff(bytes.data(), bytes.size(), pixels, width, height));
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

// Un-premultiplying associated alpha on worked values, grey (which Pillow does not read, so the
// table above has no grey case with associated alpha): colour * 255 / alpha rounded down, at
// most 255, and 0 where alpha is 0.
TEST(TiffAssociatedAlpha, GreyWorkedValues) {
    Picture picture;
    picture.width = 6;
    picture.height = 1;
    picture.photometric = 1;
    picture.samplesPerPixel = 2;
    picture.extraSamples = {1};
    picture.samples = {0, 0, 10, 0, 128, 255, 100, 200, 200, 100, 1, 3};
    const Bytes file = tests::tiff::Write(picture);
    Bytes pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(maskfile::DecodeTiff(file.data(), file.size(), pixels, width, height));
    const Bytes expected = {0,   0,   0,   0,   0,   0,   0,   0,   128, 128, 128, 255,
                            127, 127, 127, 200, 255, 255, 255, 100, 85,  85,  85,  3};
    EXPECT_EQ(pixels, expected);
}

}  // namespace

namespace {

// Every float from 0 up to 2 (past 1 both forms give 255 by the same comparison), and the signs,
// NaN and infinities around them.
TEST(TiffFloatSamples, FastConversionMatchesTheReferenceForEveryFloatUpTo2) {
    uint64_t differences = 0;
    for (uint32_t bits = 0; bits <= 0x40000000u; ++bits) {
        float value;
        std::memcpy(&value, &bits, 4);
        differences += maskfile::FloatSampleTo8(value) != maskfile::FloatSampleTo8Reference(value);
    }
    const float limits[] = {-0.5f,
                            -0.0f,
                            -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max()};
    for (float value : limits) {
        differences += maskfile::FloatSampleTo8(value) != maskfile::FloatSampleTo8Reference(value);
    }
    EXPECT_EQ(differences, 0u);
}

}  // namespace

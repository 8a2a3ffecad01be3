/*
 * Encodes small pictures in memory and checks the leading bytes, the effect of run-length packing
 * and the refusal of unusable input. The file test then compares what WriteImageFile() puts on
 * disk with what EncodeImage() returns for the same arguments. Success is a non-empty byte vector
 * from the encoder and true from the writer; refusal is an empty vector and false. The tests share
 * one constant 16 x 8 picture with four channels, so expected results differ only through the
 * arguments.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "host/ImageWriter.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

// A flat grey picture: run-length packing makes it much smaller than the plain TGA.
const Bytes kFlat(16 * 8 * 4, 0x80);

struct FormatCase {
    const char* name;
    ImageFileFormat format;
    Bytes signature;  // the file's first bytes, as each format's readers recognise it
};

class EncodeEachFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EncodeEachFormat, StartsWithItsSignature) {
    const Bytes bytes = EncodeImage(GetParam().format, 16, 8, 4, kFlat.data());
    // Must stop the test when it fails: the next statement reads signature.size() bytes from the
    // start of the result and would run past the end of a shorter one.
    ASSERT_GT(bytes.size(), GetParam().signature.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + GetParam().signature.size()),
              GetParam().signature);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeEachFormat,
    ::testing::Values(
        FormatCase{"Png", ImageFileFormat::Png, {0x89, 'P', 'N', 'G', 13, 10, 26, 10}},
        FormatCase{"Bmp", ImageFileFormat::Bmp, {'B', 'M'}},
        // No image ID, no colour map, type 2 (true colour) or 10 (packed).
        FormatCase{"Tga", ImageFileFormat::Tga, {0, 0, 2}},
        FormatCase{"TgaRle", ImageFileFormat::TgaRle, {0, 0, 10}},
        FormatCase{"Jpeg", ImageFileFormat::Jpeg, {0xFF, 0xD8, 0xFF}}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Packed, plain and packed again, in that order: the last call must repeat the first result, and
// the plain file in between must not be packed, so the choice cannot stick from one call to the
// next.
TEST(EncodeImage, PacksRunsOnlyWhenAskedEachTime) {
    const Bytes packed = EncodeImage(ImageFileFormat::TgaRle, 16, 8, 4, kFlat.data());
    const Bytes plain = EncodeImage(ImageFileFormat::Tga, 16, 8, 4, kFlat.data());
    // The pixels alone take 16 * 8 * 4 = 512 bytes unpacked, so a quarter of the plain file is
    // about 128 bytes. Equal pixels throughout leave the packed file well below that.
    EXPECT_LT(packed.size(), plain.size() / 4);
    EXPECT_EQ(EncodeImage(ImageFileFormat::TgaRle, 16, 8, 4, kFlat.data()), packed);
}

// Arguments that every format has to refuse. When pixels is false the test passes a null pointer
// instead of the shared picture.
struct RefusedCase {
    const char* name;
    int width, height, channels;
    bool pixels;
};

class EncodeRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(EncodeRefuses, AnswersNoBytes) {
    const RefusedCase& c = GetParam();
    for (ImageFileFormat format : {ImageFileFormat::Png, ImageFileFormat::Bmp, ImageFileFormat::Tga,
                                   ImageFileFormat::TgaRle, ImageFileFormat::Jpeg}) {
        EXPECT_TRUE(
            EncodeImage(format, c.width, c.height, c.channels, c.pixels ? kFlat.data() : nullptr)
                .empty())
            << static_cast<int>(format);
    }
}

// Each row spoils one argument and keeps the others usable. Five channels go with 4 x 4 pixels, 80
// bytes, which the 512-byte picture covers. In RowBeyondAnInt a row would take 2^30 * 4 = 2^32
// bytes, more than a 32-bit int holds, so the refusal must come before any pixel is read.
INSTANTIATE_TEST_SUITE_P(Inputs, EncodeRefuses,
                         ::testing::Values(RefusedCase{"ZeroWidth", 0, 8, 4, true},
                                           RefusedCase{"ZeroHeight", 16, 0, 4, true},
                                           RefusedCase{"NegativeWidth", -1, 8, 4, true},
                                           RefusedCase{"NoChannels", 16, 8, 0, true},
                                           RefusedCase{"FiveChannels", 4, 4, 5, true},
                                           RefusedCase{"NoPixels", 16, 8, 4, false},
                                           RefusedCase{"RowBeyondAnInt", 1 << 30, 1, 4, true}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WriteImageFile, WritesTheEncodedBytesAndReportsFailures) {
    namespace fs = std::filesystem;
    // The random number keeps test runs that share the temporary folder from writing to the same
    // file.
    const fs::path path =
        fs::temp_directory_path() /
        ("velcora-image-writer-" + std::to_string(std::random_device{}()) + ".bmp");
    ASSERT_TRUE(WriteImageFile(path.string(), ImageFileFormat::Bmp, 16, 8, 4, kFlat.data()));
    std::ifstream in(path, std::ios::binary);
    const Bytes written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Closed before the removal, since Windows does not delete a file that is still open this way.
    in.close();
    fs::remove(path);
    EXPECT_EQ(written, EncodeImage(ImageFileFormat::Bmp, 16, 8, 4, kFlat.data()));

    EXPECT_FALSE(
        WriteImageFile("/nonexistent-dir/x.png", ImageFileFormat::Png, 16, 8, 4, kFlat.data()));
    // Nothing encodable: no file is made.
    const fs::path refused = path.string() + ".refused";
    // The width of 0 is the reason for the refusal here, as the folder itself is writable: the
    // first write above succeeded in it.
    EXPECT_FALSE(WriteImageFile(refused.string(), ImageFileFormat::Png, 0, 8, 4, kFlat.data()));
    EXPECT_FALSE(fs::exists(refused));
}

}  // namespace
}  // namespace host

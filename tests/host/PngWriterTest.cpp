/*
 * Checks the conversion from premultiplied, bottom-up pixels to straight, top-down ones, and the
 * PNG file written from such pixels. Colour division is tested on single pixels, where turning the
 * rows has no effect, and the turning on opaque pixels, where the division has none.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "ReadableTestName.h"
#include "host/PngWriter.h"

namespace host {
namespace {

struct UnpremultiplyCase {
    std::array<uint8_t, 4> premultiplied;
    std::array<uint8_t, 4> straight;
};

void PrintTo(const UnpremultiplyCase& c, std::ostream* os) {
    const auto& p = c.premultiplied;
    *os << "(" << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "," << int(p[3]) << ")";
}

class Unpremultiply : public ::testing::TestWithParam<UnpremultiplyCase> {};

TEST_P(Unpremultiply, DividesColourByAlpha) {
    PixelsU8 pixels{1, 1, {GetParam().premultiplied.begin(), GetParam().premultiplied.end()}};
    std::vector<uint8_t> out = StraightTopDown(pixels);
    EXPECT_EQ((std::array<uint8_t, 4>{out[0], out[1], out[2], out[3]}), GetParam().straight);
}

// Each colour becomes colour * 255 / alpha, rounded: 64 * 255 / 128 = 127.5 gives 128, and 1 * 255
// / 3 gives 85. Alpha 0 leaves nothing to divide by, so the whole pixel becomes 0. In the last row
// 200 * 255 / 100 = 510 is cut to 255.
INSTANTIATE_TEST_SUITE_P(
    Values, Unpremultiply,
    ::testing::Values(UnpremultiplyCase{{255, 128, 0, 255}, {255, 128, 0, 255}},
                      UnpremultiplyCase{{128, 64, 0, 128}, {255, 128, 0, 128}},
                      UnpremultiplyCase{{10, 20, 30, 0}, {0, 0, 0, 0}},
                      UnpremultiplyCase{{1, 1, 1, 3}, {85, 85, 85, 3}},
                      // A colour above alpha cannot come from premultiplication: clamp.
                      UnpremultiplyCase{{200, 0, 0, 100}, {255, 0, 0, 100}}),
    tests::names::PrintedCaseName());

TEST(StraightTopDown, FlipsRowsToTopDown) {
    // Two rows of one pixel: bottom red, top blue.
    PixelsU8 pixels{1, 2, {255, 0, 0, 255, 0, 0, 255, 255}};
    std::vector<uint8_t> out = StraightTopDown(pixels);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
}

TEST(WriteStraightPng, WritesAPngAndReportsUnwritablePaths) {
    PixelsU8 pixels{2, 2, std::vector<uint8_t>(16, 255)};
    std::string path = ::testing::TempDir() + "host-png-test.png";
    std::string error;
    ASSERT_TRUE(WriteStraightPng(path, pixels, &error)) << error;
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // A PNG file starts with the byte 0x89, and the three letters follow it, hence the offset of
    // 1.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::remove(path.c_str());

    EXPECT_FALSE(WriteStraightPng("/nonexistent-dir/x.png", pixels, &error));
    // The message has to contain the path, so that a user can tell which file failed.
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
}  // namespace host

// Damaged and hostile TIFF files in memory: sizes out of range, offsets and counts outside the
// file, chunk counts that do not match the sizes, compressed data that is broken, too short or
// far too long. Each either fails with nothing left or loads the picture it describes; none
// costs more than the picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TiffFile.h"
#include "TinyDeflate.h"
#include "TinyTiff.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tests::tiff::Deflated;
using tests::tiff::Field;
using tests::tiff::kLong;
using tests::tiff::kShort;
using tests::tiff::LayOut;
using tests::tiff::LzwLiterals;

constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;

// An 8-bit grey picture's fields without its chunks; `replaced` fields take the place of the
// ones with the same tag or join them.
std::vector<Field> GreyFields(uint32_t compression, const std::vector<Field>& replaced = {}) {
    return tests::tiff::Replaced(
        {
            {256, kLong, {kWidth}},
            {257, kLong, {kHeight}},
            {258, kShort, {8}},
            {259, kShort, {compression}},
            {262, kShort, {1}},
            {277, kShort, {1}},
            {278, kLong, {kHeight}},
        },
        replaced);
}

// Bytes 3, 10, 17 and so on, wrapping modulo 256: index 36 gives 255 and index 37 gives 6.
// Neighbours always differ, so a shifted read shows up in the first pixels.
Bytes Ramp(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// Writes little-endian, lowest byte first, to patch a finished file. The four bytes from `at` on
// must already exist.
void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

enum class Outcome { Fails, Loads };

// One case: how to build the file and what decoding it must give. `make` runs inside the test, so
// a large file exists only while its own case needs it. The size and first bytes are looked at
// only for Outcome::Loads.
struct Damage {
    std::string name;
    std::function<Bytes()> make;
    Outcome outcome;
    uint32_t width = kWidth;  // of a picture that loads
    uint32_t height = kHeight;
    Bytes firstBytes = {};  // of a picture that loads: its first RGBA bytes
};

// Lets GoogleTest show a failing case by its name.
void PrintTo(const Damage& c, std::ostream* out) {
    *out << c.name;
}

// One byte per pixel, 128 in all: exactly the single strip that GreyFields describes.
const Bytes kPlain = Ramp(kWidth * kHeight);

std::vector<Damage> AllDamage() {
    std::vector<Damage> cases;
    // The `make` functions run after AllDamage has returned, so they capture this helper by copy;
    // capturing by reference would leave them dangling.
    const auto grey = [](uint32_t compression, std::vector<Field> replaced,
                         std::vector<Bytes> chunks) {
        return LayOut(false, GreyFields(compression, std::move(replaced)), chunks);
    };
    // The first two ramp values, 3 and 10, each spread over red, green and blue with opaque alpha.
    const Bytes firstGrey = {3, 3, 3, 255, 10, 10, 10, 255};
    cases.push_back({"Intact", [=] { return grey(1, {}, {kPlain}); }, Outcome::Loads, kWidth,
                     kHeight, firstGrey});
    cases.push_back({"WidthZero",
                     [=] {
                         return grey(1, {{256, kLong, {0}}}, {kPlain});
                     },
                     Outcome::Fails});
    // The strip holds all 8193 * 8 bytes, so the width is the only thing wrong. LargestSideLoads
    // below is the other side of this limit.
    cases.push_back({"WidthOneTooMany",
                     [=] {
                         return grey(1, {{256, kLong, {8193}}}, {Ramp(8193 * kHeight)});
                     },
                     Outcome::Fails});
    // As RGBA this would take 60000 * 60000 * 4 = 14.4 billion bytes, more than 32 bits can count,
    // while the file carries 128 bytes of samples.
    cases.push_back({"Claims60000x60000",
                     [=] {
                         return grey(1, {{256, kLong, {60000}}, {257, kLong, {60000}}}, {kPlain});
                     },
                     Outcome::Fails});
    cases.push_back({"LargestSideLoads",
                     [=] {
                         return grey(1,
                                     {{256, kLong, {8192}}, {257, kLong, {1}}, {278, kLong, {1}}},
                                     {Ramp(8192)});
                     },
                     Outcome::Loads, 8192, 1, firstGrey});
    cases.push_back({"NoPhotometric",
                     [=] {
                         std::vector<Field> fields = GreyFields(1);
                         // Index 4 is tag 262 in the list of GreyFields; reordering that list
                         // means changing this index.
                         fields.erase(fields.begin() + 4);
                         return LayOut(false, fields, {kPlain});
                     },
                     Outcome::Fails});
    cases.push_back({"DirectoryPastTheEnd",
                     [=] {
                         Bytes file = grey(1, {}, {kPlain});
                         // Bytes 4 to 7 of the header hold the directory's offset. Pointing it at
                         // the last byte leaves no room even for the two-byte entry count.
                         Put32(file, 4, static_cast<uint32_t>(file.size()) - 1);
                         return file;
                     },
                     Outcome::Fails});
    cases.push_back({"EntriesPastTheEnd",
                     [=] {
                         Bytes file = grey(1, {}, {kPlain});
                         // The directory starts at offset 8 with its entry count. These two bytes
                         // make it 0x7FFF = 32767 entries, which at 12 bytes each need 393204
                         // bytes.
                         file[8] = 0xFF;
                         file[9] = 0x7F;
                         return file;
                     },
                     Outcome::Fails});
    cases.push_back({"DirectoryChainLoopsToItself",
                     [=] {
                         // The next-directory offset after the entries names the directory again.
                         Bytes file = grey(1, {}, {kPlain});
                         // The next-directory offset follows the two count bytes and the 12-byte
                         // entries: with 9 entries it is at 10 + 108 = 118. A reader that followed
                         // the chain without a stop would never finish.
                         Put32(file, 10 + 12 * size_t(file[8]), 8);
                         return file;
                     },
                     Outcome::Loads, kWidth, kHeight, firstGrey});
    cases.push_back({"StripPastTheEnd",
                     [=] {
                         Bytes file = grey(1, {}, {kPlain});
                         file.resize(file.size() - 1);
                         return file;
                     },
                     Outcome::Fails});
    cases.push_back({"StripOffsetPastTheEnd",
                     [=] {
                         // The count of 128 is right for the picture, so only the offset, 1 MiB
                         // into a tiny file, is wrong.
                         return grey(1, {{273, kLong, {1u << 20}}, {279, kLong, {128}}}, {});
                     },
                     Outcome::Fails});
    cases.push_back({"StripEndWrapsAround",
                     [=] {
                         // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which lies inside the file;
                         // a bounds check on the wrapped sum would let this strip through.
                         return grey(1, {{273, kLong, {0xFFFFFFF0u}}, {279, kLong, {0x20}}}, {});
                     },
                     Outcome::Fails});
    cases.push_back({"ValuesPastTheEnd",
                     [=] {
                         // Two strips: their offsets are stored outside the entry, then pointed
                         // past the end.
                         Bytes file = grey(1, {{278, kLong, {4}}}, {Ramp(64), Ramp(64)});
                         for (size_t e = 0; e < file[8]; ++e) {
                             // An entry is tag, type, count and value, with the value field at
                             // byte 8. Tag 273 is stored as the bytes 17 and 1. Two 4-byte offsets
                             // do not fit the 4-byte field, so it holds the position of the array
                             // instead.
                             const size_t entry = 10 + 12 * e;
                             if (file[entry] == 273 % 256 && file[entry + 1] == 1)
                                 Put32(file, entry + 8, 0xFFFFFFF0u);
                         }
                         return file;
                     },
                     Outcome::Fails});
    cases.push_back({"StripShorterThanItsRows",
                     [=] { return grey(1, {}, {Ramp(kWidth * kHeight - 1)}); }, Outcome::Fails});
    cases.push_back({"OneStripMoreThanTheRows",
                     [=] {
                         // Eight rows at four per strip make two strips of 16 * 4 = 64 bytes; the
                         // third has no rows to fill.
                         return grey(1, {{278, kLong, {4}}}, {Ramp(64), Ramp(64), Ramp(64)});
                     },
                     Outcome::Fails});
    cases.push_back({"StripCountOfMillions",
                     [=] {
                         // One strip covers all eight rows, yet both arrays really are present
                         // with two million entries each, so the mismatch in the count is what
                         // must be caught.
                         return grey(1,
                                     {{273, kShort, std::vector<uint32_t>(2000000, 8)},
                                      {279, kShort, std::vector<uint32_t>(2000000, 1)}},
                                     {});
                     },
                     Outcome::Fails});
    cases.push_back({"ZeroRowsPerStrip",
                     [=] {
                         // The number of strips is the height divided by this field, so zero has
                         // to be refused before the division.
                         return grey(1, {{278, kLong, {0}}}, {kPlain});
                     },
                     Outcome::Fails});
    cases.push_back(
        {"TileFarLargerThanPicture",
         [=] {
             // The tile is complete at 16 MiB, so missing data is not the reason to refuse it:
             // decoding it would cost far more than the 128 pixels it covers.
             return grey(1, {{322, kLong, {4096}}, {323, kLong, {4096}}}, {Ramp(4096 * 4096)});
         },
         Outcome::Fails});
    cases.push_back(
        {"TileOfCommonSizeOnSmallPicture",
         [=] {
             // Tiles are stored whole even where they overhang the picture, so 65536 bytes for 128
             // pixels must still load. With the case above this brackets how much overhang is
             // accepted.
             return grey(1, {{322, kLong, {256}}, {323, kLong, {256}}}, {Ramp(256 * 256)});
         },
         Outcome::Loads, kWidth, kHeight, firstGrey});
    cases.push_back({"LzwIntact", [=] { return grey(5, {}, {LzwLiterals(kPlain)}); },
                     Outcome::Loads, kWidth, kHeight, firstGrey});
    cases.push_back({"LzwCodePastTheTable",
                     [=] {
                         // 256 clears the table and 257 ends the data. After the literals 3 and 10
                         // the only entry that can have been added is 258, so 300 names nothing.
                         return grey(5, {}, {tests::tiff::PackLzwCodes9({256, 3, 10, 300, 257})});
                     },
                     Outcome::Fails});
    cases.push_back({"LzwFirstCodeNotLiteral",
                     [=] {
                         // Right after a clear there is no previous string, so 258 cannot be
                         // resolved, not even as the entry about to be made.
                         return grey(5, {}, {tests::tiff::PackLzwCodes9({256, 258, 257})});
                     },
                     Outcome::Fails});
    cases.push_back({"LzwEndsBeforeTheRows",
                     [=] { return grey(5, {}, {LzwLiterals(Ramp(kWidth * kHeight - 1))}); },
                     Outcome::Fails});
    cases.push_back({"LzwDataRunsOut",
                     [=] { return grey(5, {}, {LzwLiterals(Ramp(kWidth * kHeight - 1), false)}); },
                     Outcome::Fails});
    // 188 bytes decoded for a strip of 128: the surplus is ignored, not treated as an error.
    cases.push_back({"LzwLongerThanTheRows",
                     [=] { return grey(5, {}, {LzwLiterals(Ramp(kWidth * kHeight + 60))}); },
                     Outcome::Loads, kWidth, kHeight, firstGrey});
    cases.push_back({"PackBitsRunsOut",
                     [=] {
                         // A header byte of 127 announces 128 literal bytes, but only three
                         // follow.
                         return grey(32773, {}, {Bytes{127, 1, 2, 3}});
                     },
                     Outcome::Fails});
    cases.push_back({"PackBitsRunPastTheRows",
                     [=] {
                         // The header 0x81 is 129 and repeats the next byte 257 - 129 = 128 times.
                         // The first run already fills the strip, and the second must not be
                         // written past it.
                         Bytes runs;
                         for (int i = 0; i < 2; ++i)
                             runs.insert(runs.end(), {0x81, 9});  // 128 nines each
                         return grey(32773, {}, {runs});
                     },
                     Outcome::Loads, kWidth, kHeight, Bytes{9, 9, 9, 255}});
    cases.push_back({"DeflateTruncated",
                     [=] {
                         Bytes stream = Deflated(kPlain);
                         stream.resize(stream.size() / 2);
                         return grey(8, {}, {stream});
                     },
                     Outcome::Fails});
    cases.push_back({"DeflateDamaged",
                     [=] {
                         Bytes stream = Deflated(kPlain);
                         // Starting at 2 leaves the two-byte zlib header intact, so the failure
                         // has to come from the compressed data itself.
                         for (size_t i = 2; i < stream.size(); ++i) stream[i] ^= 0x5A;
                         return grey(8, {}, {stream});
                     },
                     Outcome::Fails});
    // A stream that would expand to 64 MiB for a chunk of 128 bytes: inflating stops at 128.
    cases.push_back({"DeflateBomb",
                     [=] { return grey(8, {}, {tests::tiff::DeflatedZeros(size_t(64) << 20)}); },
                     Outcome::Loads, kWidth, kHeight, Bytes{0, 0, 0, 255}});
    // Far too little data for the claimed picture: refused before the picture is allocated.
    cases.push_back({"DeflateTooShortForLargestPicture",
                     [=] {
                         // The strip would need 8192 * 8192 = 67108864 bytes. Deflate expands by
                         // at most about 1032 to 1, so that takes some 65000 bytes of input, far
                         // more than 1024 zeros compress to.
                         return grey(
                             8, {{256, kLong, {8192}}, {257, kLong, {8192}}, {278, kLong, {8192}}},
                             {Deflated(Bytes(1024, 0))});
                     },
                     Outcome::Fails});
    return cases;
}

class TiffDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(TiffDamage, FailsCleanlyOrLoadsThePicture) {
    const Damage& c = GetParam();
    const Bytes file = c.make();
    // The outputs start with leftovers, so a failing decode passes only if it actively empties the
    // pixels and zeroes both sizes.
    Bytes pixels(12, 0xCC);
    int32_t width = 5, height = 5;
    const bool loaded = maskfile::DecodeTiff(file.data(), file.size(), pixels, width, height);
    if (c.outcome == Outcome::Fails) {
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    } else {
        ASSERT_TRUE(loaded);
        EXPECT_EQ(width, int32_t(c.width));
        EXPECT_EQ(height, int32_t(c.height));
        // Fatal on a mismatch, because the next check reads firstBytes.size() bytes from the start
        // of pixels.
        ASSERT_EQ(pixels.size(), size_t(c.width) * c.height * 4);
        EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + c.firstBytes.size()), c.firstBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TiffDamage, ::testing::ValuesIn(AllDamage()),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             // The name becomes part of the test's name, so each must be unique
                             // and use only letters, digits and underscores.
                             return info.param.name;
                         });

}  // namespace

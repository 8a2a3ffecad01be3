// gzip members as compressed SVG files come: zlib's gzip writer, and damage it must refuse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Deflate.h"
#include "inflater/Gunzip.h"

namespace {

std::vector<uint8_t> GzipOf(const std::string& text) {
    return tests::inflater::Compress(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 9,
                                     Z_DEFAULT_STRATEGY, 31);
}

TEST(Gunzip, DecodesZlibsMembersAndRefusesDamage) {
    std::string text;
    // Only 97 different elements repeat here, so the text compresses well.
    for (int i = 0; i < 20000; ++i) text += "<rect x=\"" + std::to_string(i % 97) + "\"/>";
    const std::vector<uint8_t> gz = GzipOf(text);
    std::vector<char> out;
    // The limit equals the text's length: output that exactly fills it must pass.
    ASSERT_TRUE(inflater::Gunzip(gz.data(), gz.size(), text.size(), &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
    EXPECT_EQ(inflater::Crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()))));

    struct Case {
        const char* what;
        size_t at;  // byte changed (counted from the end when past the size)
        size_t maxOutput;
    };
    // A gzip member ends in eight bytes, CRC-32 then length, both low byte first, so size - 8 is
    // the CRC's lowest byte and size - 1 the length's highest.
    const Case cases[] = {
        {"one byte less room than the text", 0, text.size() - 1},
        {"a changed CRC", gz.size() - 8, text.size()},
        {"a changed length", gz.size() - 1, text.size()},
        {"a changed method", 2, text.size()},
        {"reserved flags", 3, text.size()},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = gz;
        // Offset 0 means no change, so the first case tests the limit alone. 0x01 turns method 8
        // into 9; the flags byte needs 0x80, because its low bit is a defined flag.
        if (c.at) damaged[c.at] ^= c.at == 3 ? 0x80 : 0x01;
        EXPECT_FALSE(inflater::Gunzip(damaged.data(), damaged.size(), c.maxOutput, &out)) << c.what;
        EXPECT_LE(out.size(), c.maxOutput) << c.what;
    }
    // Every prefix, the empty one included, lacks at least the last trailer byte.
    for (size_t n = 0; n < gz.size(); n += 97)
        EXPECT_FALSE(inflater::Gunzip(gz.data(), n, text.size(), &out)) << "cut to " << n;
}

// The trailer's length sizes the buffer only as far as the deflate data can reach: a member of a
// few bytes that claims 32 MiB takes no more than a thousand times its size.
TEST(Gunzip, ALengthTheDataCannotReachIsNotBelieved) {
    std::vector<uint8_t> gz = GzipOf("<svg/>");
    for (int k = 0; k < 4; ++k) gz[gz.size() - 4 + size_t(k)] = uint8_t((32u << 20) >> (8 * k));
    std::vector<char> out;
    EXPECT_FALSE(inflater::Gunzip(gz.data(), gz.size(), size_t(32) << 20, &out));
    EXPECT_LE(out.capacity(), 1032 * gz.size());
}

}  // namespace

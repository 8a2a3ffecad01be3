// The pass from premultiplied to straight alpha: the vector form against the one-pixel form on
// every kind of pixel, and the one-pixel form against the exact quotient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "StraightAlpha.h"

namespace svg {
namespace {

uint32_t Pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

TEST(StraightAlpha, OnePixelFormIsTheRoundedQuotient) {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c <= a; ++c) {
            const uint32_t out = StraightPixel(Pixel(c, c / 2, 0, a));
            ASSERT_EQ(out >> 24, a);
            const double exact = a ? c * 255.0 / a : 0.0;
            ASSERT_LE(std::fabs(double(out & 0xFF) - exact), 0.5 + 1e-9) << "c " << c << " a " << a;
        }
}

TEST(StraightAlpha, RowsGiveTheOnePixelFormForEveryKindOfPixel) {
    std::mt19937 rng(11);
    for (int n : {1, 15, 16, 17, 64, 301}) {
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<uint32_t> row(size_t(n) + 3);
            for (uint32_t& v : row) {
                const uint32_t kind = rng() % 5;
                const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
                auto channel = [&] {
                    return kind == 2 || a == 0 ? 0u : rng() % (a + 1);
                };  // Black, or any.
                v = Pixel(channel(), channel(), channel(), a);
            }
            std::vector<uint32_t> expected = row;
            for (int i = 0; i < n; ++i) expected[size_t(i)] = StraightPixel(row[size_t(i)]);
            // Rows start anywhere in the buffer and the pixels past them stay as they are.
            std::vector<uint8_t> bytes(row.size() * 4 + 1);
            std::memcpy(bytes.data() + 1, row.data(), row.size() * 4);
            ToStraightAlpha(bytes.data() + 1, n);
            std::vector<uint32_t> got(row.size());
            std::memcpy(got.data(), bytes.data() + 1, got.size() * 4);
            ASSERT_EQ(got, expected) << "n " << n << ", trial " << trial;
        }
    }
}

}  // namespace
}  // namespace svg

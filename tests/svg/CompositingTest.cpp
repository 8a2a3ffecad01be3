// Compositing: the vectorised blends against the one-pixel form, and group layers that share
// memory between siblings and nesting levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Blend.h"
#include "svg/Svg.h"

namespace svg {
namespace {

// A premultiplied pixel: colour channels never above alpha.
void RandomPixel(std::mt19937& rng, uint8_t* p) {
    const int a = int(rng() % 256);
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(a ? rng() % uint32_t(a + 1) : 0);
    p[3] = uint8_t(a);
}

TEST(Blend, SpansGiveTheBytesOfTheOnePixelForm) {
    std::mt19937 rng(7);
    constexpr int kPixels = 4099;  // Not a multiple of four: the remainder takes the scalar path.
    std::vector<uint8_t> src(kPixels * 4), dst(kPixels * 4);
    std::vector<float> coverage(kPixels);
    for (int i = 0; i < kPixels; ++i) {
        RandomPixel(rng, &src[size_t(i) * 4]);
        RandomPixel(rng, &dst[size_t(i) * 4]);
        // Exact ends and every factor step, plus arbitrary fractions.
        coverage[size_t(i)] =
            i % 3 == 0 ? float(i % 257) / 256.0f : float(rng() % 100001) / 100000.0f;
    }
    std::fill(dst.begin(), dst.begin() + 64 * 4, uint8_t(0));  // Empty pixels take a shortcut.
    for (int trial = 0; trial < 64; ++trial) {
        uint8_t solidBytes[4];
        RandomPixel(rng, solidBytes);
        if (trial % 4 == 0) solidBytes[3] = 255;  // Opaque colours replace what they cover.
        const uint32_t solid[4] = {solidBytes[0], solidBytes[1], solidBytes[2], solidBytes[3]};
        const float opacity = float(trial) / 63.0f;
        const uint32_t factor = uint32_t(trial * 4);

        std::vector<uint8_t> fast = dst, slow = dst;
        BlendSolidSpan(fast.data(), coverage.data(), kPixels, solid);
        for (int i = 0; i < kPixels; ++i)
            BlendPixel(&slow[size_t(i) * 4], solid, CoverageToFactor(coverage[size_t(i)]));
        ASSERT_EQ(fast, slow) << "solid, trial " << trial;

        fast = dst;
        slow = dst;
        BlendSolidRun(fast.data(), kPixels, solid);
        for (int i = 0; i < kPixels; ++i) BlendPixel(&slow[size_t(i) * 4], solid, 256);
        ASSERT_EQ(fast, slow) << "solid run, trial " << trial;

        fast = dst;
        slow = dst;
        BlendLayerSpan(fast.data(), src.data(), kPixels, factor);
        BlendMaskedLayerSpan(fast.data(), src.data(), coverage.data(), opacity, kPixels);
        for (int i = 0; i < kPixels; ++i) {
            const uint32_t s[4] = {src[size_t(i) * 4], src[size_t(i) * 4 + 1],
                                   src[size_t(i) * 4 + 2], src[size_t(i) * 4 + 3]};
            BlendPixel(&slow[size_t(i) * 4], s, factor);
            BlendPixel(&slow[size_t(i) * 4], s, CoverageToFactor(coverage[size_t(i)] * opacity));
        }
        ASSERT_EQ(fast, slow) << "layer, trial " << trial;
    }
}

TEST(Blend, NoCoverageKeepsTheDestination) {
    const uint32_t solid[4] = {10, 20, 30, 255};
    uint8_t d[8 * 4];
    for (int i = 0; i < 32; ++i) d[i] = uint8_t(i * 7);
    const std::vector<uint8_t> before(d, d + 32);
    const float none[8] = {};
    BlendSolidSpan(d, none, 8, solid);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 32), before);
}

TEST(Blend, FullCoverageOfAnOpaqueColourReplacesTheDestination) {
    const uint32_t solid[4] = {10, 20, 30, 255};
    uint8_t d[8 * 4];
    for (int i = 0; i < 32; ++i) d[i] = uint8_t(i * 7);
    const float full[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    BlendSolidSpan(d, full, 8, solid);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d[i * 4], 10);
        EXPECT_EQ(d[i * 4 + 3], 255);
    }
}

// Sibling groups reuse one layer buffer, nested ones take the next; each must start empty, so a
// group never shows what an earlier one drew, wherever the layers lie and whatever their widths
// (the translucent fills would let leftovers through).
TEST(Layers, EachGroupStartsEmpty) {
    const std::string doc =
        "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
        "<g opacity='0.5'><rect width='10' height='10'/></g>"
        "<g opacity='0.5'><rect x='14' y='1' width='2' height='2' fill-opacity='0.5'/></g>"
        "<g opacity='0.5'><g opacity='0.5'><rect y='14' width='4' height='4'/></g>"
        "<rect x='6' y='14' width='2' height='2'/></g>"
        "<g opacity='0.5'><g opacity='0.5'><rect x='20' y='20' width='2' height='2' "
        "fill-opacity='0.5'/></g></g>"
        "<clipPath id='c'><rect x='12' y='12' width='4' height='4'/></clipPath>"
        "<g clip-path='url(#c)'><rect x='10' y='10' width='4' height='4'/></g>"
        "</svg>";
    auto drawing = ParseSvg(doc.data(), doc.size(), 96.0f, nullptr);
    ASSERT_TRUE(drawing);
    std::vector<uint8_t> rgba(24 * 24 * 4, 0xAB);
    Rasteriser rasteriser;
    ASSERT_TRUE(rasteriser.Rasterise(*drawing, 0, 0, 1.0f, rgba.data(), 24, 24, 24 * 4));
    auto expected = [](int x, int y) {
        if (x < 10 && y < 10) return 128;
        if (x >= 14 && x < 16 && y >= 1 && y < 3) return 64;
        if (x < 4 && y >= 14 && y < 18) return 64;
        if (x >= 6 && x < 8 && y >= 14 && y < 16) return 128;
        if (x >= 20 && x < 22 && y >= 20 && y < 22) return 32;
        if (x >= 12 && x < 14 && y >= 12 && y < 14) return 255;
        return 0;
    };
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_NEAR(rgba[(size_t(y) * 24 + size_t(x)) * 4 + 3], expected(x, y), 1)
                << x << "," << y;
}

}  // namespace
}  // namespace svg

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "CoverageKernels.h"
#include "coverage/Coverage.h"

namespace {

using coverage::BuildCoverage;
using coverage::BuildCoverageFor;
using coverage::ResolveCoverageSource;
using render::SourceAutomatic;
using render::SourceBrightness;
using render::SourceTransparency;

struct Pixel {
    uint8_t r, g, b, a;
};

// The brightness coverage written out operation by operation, with lroundf.
uint8_t BrightnessByFormula(Pixel p) {
    const float red = static_cast<float>(p.r * p.a) / 255.0f;
    const float green = static_cast<float>(p.g * p.a) / 255.0f;
    const float blue = static_cast<float>(p.b * p.a) / 255.0f;
    const float white = static_cast<float>(255 - p.a);
    const float luma =
        ((red + white) * 0.299f + (green + white) * 0.587f) + (blue + white) * 0.114f;
    float v = 255.0f - luma;
    if (v < 0.0f) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    return static_cast<uint8_t>(std::lroundf(v));
}

std::vector<uint8_t> Build(int32_t mode, const std::vector<Pixel>& pixels) {
    std::vector<uint8_t> coverage(pixels.size(), 0xAB);
    BuildCoverage(mode, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size(),
                  coverage.data());
    return coverage;
}

using coverage::detail::SimdPath;

// Every path this machine runs (a path it cannot run would only repeat a narrower one).
std::vector<SimdPath> RunnablePaths() {
    std::vector<SimdPath> paths;
    for (const SimdPath path : {SimdPath::kPortable, SimdPath::kSse2, SimdPath::kAvx2}) {
        if (coverage::detail::RunnablePath(path) == path) paths.push_back(path);
    }
    return paths;
}

std::vector<uint8_t> BuildUsing(SimdPath path, int32_t mode, const std::vector<Pixel>& pixels) {
    std::vector<uint8_t> coverage(pixels.size(), 0xAB);
    coverage::detail::BuildCoverageUsing(path, mode,
                                         reinterpret_cast<const uint8_t*>(pixels.data()),
                                         pixels.size(), coverage.data());
    return coverage;
}

TEST(CoverageMap, BrightnessIsTheInvertedLumaOverWhite) {
    struct Case {
        const char* what;
        Pixel pixel;
        uint8_t expected;
    };
    const Case cases[] = {
        {"opaque black", {0, 0, 0, 255}, 255},
        {"opaque white", {255, 255, 255, 255}, 0},
        {"transparent black", {0, 0, 0, 0}, 0},
        {"transparent colour", {12, 200, 77, 0}, 0},
        {"white at alpha 128", {255, 255, 255, 128}, 0},
        {"grey 128", {128, 128, 128, 255}, 127},
        {"grey 127", {127, 127, 127, 255}, 128},
        {"black at alpha 128", {0, 0, 0, 128}, 128},
        {"red", {255, 0, 0, 255}, 179},
        {"green", {0, 255, 0, 255}, 105},
        {"blue", {0, 0, 255, 255}, 226},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Build(SourceBrightness, {c.pixel})[0], c.expected) << c.what;
        // "Automatisch" resolves before the build; every mode but transparency is brightness.
        EXPECT_EQ(Build(SourceAutomatic, {c.pixel})[0], c.expected) << c.what;
    }
}

// Every alpha with every channel value in each channel position, and random pixels, against the
// formula: catches a table indexed the wrong way round or a rounding off by one anywhere.
TEST(CoverageMap, BrightnessMatchesTheFormulaForEveryChannelAndAlpha) {
    std::vector<Pixel> pixels;
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const auto v = static_cast<uint8_t>(c);
            const auto alpha = static_cast<uint8_t>(a);
            pixels.push_back({v, 0, 0, alpha});
            pixels.push_back({0, v, 0, alpha});
            pixels.push_back({0, 0, v, alpha});
            pixels.push_back({v, v, v, alpha});
        }
    }
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = random();
        pixels.push_back({static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)});
    }
    // Whole runs take each vector path, single pixels the scalar one; all must match.
    std::vector<std::vector<uint8_t>> coverages;
    for (const SimdPath path : RunnablePaths()) {
        coverages.push_back(BuildUsing(path, SourceBrightness, pixels));
    }
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Pixel p = pixels[i];
        const uint8_t expected = BrightnessByFormula(p);
        for (size_t path = 0; path < coverages.size(); ++path) {
            ASSERT_EQ(coverages[path][i], expected)
                << "path " << path << ": " << int(p.r) << "," << int(p.g) << "," << int(p.b) << ","
                << int(p.a);
        }
        ASSERT_EQ(Build(SourceBrightness, {p})[0], expected)
            << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a);
    }
}

// A map large enough to be shared between two threads, with runs of opaque pixels (the fast
// form for sixteen or 32 opaque pixels) broken by single translucent ones at every offset, and a
// count off every vector width, so the split and both forms meet at odd places.
TEST(CoverageMap, LargeMapsSharedOverThreadsMatchPixelByPixel) {
    std::mt19937 random(99);
    std::vector<Pixel> pixels((size_t{1} << 20) + 16 * 4099 + 7);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t bits = random();
        const bool opaqueRun = (i / 4096) % 2 == 0 && bits % 61 != 0;
        pixels[i] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                     static_cast<uint8_t>(bits >> 16),
                     opaqueRun ? uint8_t{255} : static_cast<uint8_t>(bits >> 24)};
    }
    const std::vector<uint8_t> transparency = Build(SourceTransparency, pixels);
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(transparency[i], pixels[i].a) << "pixel " << i;
    }
    for (const SimdPath path : RunnablePaths()) {
        const std::vector<uint8_t> brightness = BuildUsing(path, SourceBrightness, pixels);
        for (size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(brightness[i], BrightnessByFormula(pixels[i]))
                << "path " << static_cast<int>(path) << " pixel " << i;
        }
    }
}

TEST(CoverageMap, TransparencyIsTheAlphaChannel) {
    std::vector<Pixel> pixels;
    for (int a = 0; a < 256; ++a) {
        pixels.push_back(
            {static_cast<uint8_t>(255 - a), 3, static_cast<uint8_t>(a), static_cast<uint8_t>(a)});
    }
    const std::vector<uint8_t> coverage = Build(SourceTransparency, pixels);
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(coverage[static_cast<size_t>(a)], a);
    }
}

TEST(CoverageMap, NothingIsWrittenForNoPixels) {
    uint8_t coverage[1] = {0x5A};
    const uint8_t rgba[4] = {0, 0, 0, 255};
    BuildCoverage(SourceBrightness, rgba, 0, coverage);
    BuildCoverage(SourceBrightness, nullptr, 1, coverage);
    EXPECT_EQ(coverage[0], 0x5A);
}

TEST(CoverageSource, AutomaticPicksTransparencyWhenAnyAlphaIsBelow250) {
    std::vector<Pixel> opaqueEnough(64, Pixel{10, 20, 30, 255});
    opaqueEnough[5].a = 250;
    std::vector<Pixel> onePixelBelow = opaqueEnough;
    onePixelBelow.back().a = 249;  // the very last pixel decides
    struct Case {
        const char* what;
        int32_t source;
        const std::vector<Pixel>* pixels;
        int32_t expected;
    };
    const std::vector<Pixel> none;
    const Case cases[] = {
        {"all alphas 250 or more", SourceAutomatic, &opaqueEnough, SourceBrightness},
        {"one alpha 249", SourceAutomatic, &onePixelBelow, SourceTransparency},
        {"no pixels", SourceAutomatic, &none, SourceBrightness},
        {"transparency stays", SourceTransparency, &opaqueEnough, SourceTransparency},
        {"brightness stays", SourceBrightness, &onePixelBelow, SourceBrightness},
        {"unknown values stay", 5, &onePixelBelow, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            ResolveCoverageSource(c.source, reinterpret_cast<const uint8_t*>(c.pixels->data()),
                                  c.pixels->size()),
            c.expected)
            << c.what;
    }
}

// The one-pass build for a source against resolving the source first and building then: the same
// map and the same resolved mode. Maps below and above the size at which a second thread helps,
// with one alpha of 249 (or of 250, which does not count) at the first pixel, the last, the end of
// a piece of the pass, the first pixel of the second thread's half and the middle of that half;
// every source; pixel counts that leave a rest after groups of sixteen.
TEST(CoverageSource, OnePassBuildMatchesResolvingThenBuilding) {
    std::mt19937 random(5);
    for (size_t count :
         {size_t(1), size_t(37), size_t(5000), size_t(1) << 20, (size_t(1) << 20) + 9}) {
        std::vector<Pixel> opaque(count);
        for (Pixel& p : opaque) {
            p = Pixel{uint8_t(random()), uint8_t(random()), uint8_t(random()),
                      uint8_t(250 + random() % 6)};
        }
        const size_t half = count / 2 / 64 * 64;  // where the second thread's share begins
        for (size_t at : {size_t(0), count - 1, std::min(count - 1, size_t(4095)), half,
                          half + (count - half) / 2}) {
            for (uint8_t alpha : {uint8_t(249), uint8_t(250), uint8_t(0)}) {
                std::vector<Pixel> pixels = opaque;
                pixels[at].a = alpha;
                for (int32_t source : {SourceAutomatic, SourceTransparency, SourceBrightness}) {
                    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(pixels.data());
                    const int32_t mode = ResolveCoverageSource(source, rgba, count);
                    const std::vector<uint8_t> expected = Build(mode, pixels);
                    std::vector<uint8_t> coverage(count, 0xAB);
                    ASSERT_EQ(BuildCoverageFor(source, rgba, count, coverage.data()), mode)
                        << count << " pixels, alpha " << int(alpha) << " at " << at << ", source "
                        << source;
                    ASSERT_TRUE(coverage == expected) << count << " pixels, alpha " << int(alpha)
                                                      << " at " << at << ", source " << source;
                }
            }
        }
    }
}

}  // namespace

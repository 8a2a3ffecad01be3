// The fast pass against the reference on random maps: odd sizes, short and long radii, radii
// longer than the line and far beyond it, every path and worker count.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "BlurTestSupport.h"
#include "BoxBlurReference.h"
#include "coverage/Coverage.h"

namespace {

using tests::blur::Map;

// Random bytes, or blocks of 0 and 255 (sums land on exact multiples and half-way points), or a
// smooth ramp; the fast forms must agree on all of them.
Map RandomMap(std::mt19937& random, int32_t width, int32_t height, int kind) {
    Map map(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t i = 0; i < map.size(); ++i) {
        switch (kind) {
            case 0: map[i] = static_cast<uint8_t>(byte(random)); break;
            case 1: map[i] = byte(random) < 128 ? 0 : 255; break;
            default:
                map[i] = static_cast<uint8_t>((i * 7 + (i / static_cast<size_t>(width)) * 3) & 255);
                break;
        }
    }
    return map;
}

void ExpectAllMatchReference(const Map& source, int32_t width, int32_t height, int32_t radius,
                             const std::string& what) {
    for (const bool horizontal : {true, false}) {
        Map expected;
        coverage::detail::BoxBlurPassReference(source, expected, width, height, radius, horizontal);
        for (const tests::blur::PassImplementation& pass : tests::blur::FastImplementations()) {
            Map actual(3, 0x11);
            pass.run(source, actual, width, height, radius, horizontal);
            ASSERT_EQ(actual, expected)
                << pass.name << (horizontal ? " rows " : " columns ") << what;
        }
    }
}

// The fused pair against the reference's two passes, every path and worker count.
void ExpectPairsMatchReference(const Map& source, int32_t width, int32_t height, int32_t radius,
                               const std::string& what) {
    const Map expected = tests::blur::ReferencePair(source, width, height, radius);
    for (const tests::blur::PairImplementation& pair : tests::blur::FusedPairs()) {
        Map actual(3, 0x11);
        pair.run(source, actual, width, height, radius);
        ASSERT_EQ(actual, expected) << pair.name << " " << what;
    }
}

std::string Describe(int32_t width, int32_t height, int32_t radius, int kind) {
    return std::to_string(width) + "x" + std::to_string(height) + " radius " +
           std::to_string(radius) + " kind " + std::to_string(kind);
}

// A random map of the kind, every pass and every fused pair against the reference.
void ExpectRandomMapMatchesReference(std::mt19937& random, int32_t width, int32_t height,
                                     int32_t radius, int kind) {
    const Map source = RandomMap(random, width, height, kind);
    ExpectAllMatchReference(source, width, height, radius, Describe(width, height, radius, kind));
    ExpectPairsMatchReference(source, width, height, radius, Describe(width, height, radius, kind));
}

TEST(BoxBlurEquivalence, RandomMapsAndRadii) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> side(1, 70);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t width = side(random);
        const int32_t height = side(random);
        const int32_t longer = std::max(width, height);
        // Small radii, radii around the line lengths, and radii far past them.
        const int32_t radii[] = {1,
                                 2,
                                 std::uniform_int_distribution<int32_t>(0, 40)(random),
                                 width - 1,
                                 width,
                                 height,
                                 longer + 1,
                                 3 * longer + 5};
        const int kind = trial % 3;
        const Map source = RandomMap(random, width, height, kind);
        for (const int32_t radius : radii) {
            ExpectAllMatchReference(source, width, height, std::max(radius, 0),
                                    Describe(width, height, radius, kind));
            ExpectPairsMatchReference(source, width, height, std::max(radius, 0),
                                      Describe(width, height, radius, kind));
            if (HasFatalFailure()) return;
        }
    }
}

// Huge radii only on a few short lines: the reference walks every position of the window.
TEST(BoxBlurEquivalence, HugeAndOutOfRangeRadii) {
    std::mt19937 random(99);
    const int32_t radii[] = {600,
                             100000,
                             2000000,
                             coverage::kMaxBlurRadius,
                             coverage::kMaxBlurRadius + 1,
                             std::numeric_limits<int32_t>::max(),
                             -1,
                             std::numeric_limits<int32_t>::min()};
    for (const int32_t radius : radii) {
        for (int kind = 0; kind < 2; ++kind) {
            ExpectRandomMapMatchesReference(random, 13, 2, radius, kind);
            ExpectRandomMapMatchesReference(random, 2, 13, radius, kind);
            if (HasFatalFailure()) return;
        }
    }
}

// Maps big enough for two workers and for several column blocks, with sizes off the vector and
// band widths, so the splits and the scalar edges are all exercised.
TEST(BoxBlurEquivalence, BigMapsSplitOverWorkers) {
    std::mt19937 random(4321);
    struct Case {
        int32_t width, height, radius;
    };
    const Case cases[] = {{1109, 1031, 3}, {2085, 523, 40}, {517, 2063, 257}, {1500, 700, 1600}};
    for (const Case& c : cases) {
        const Map source = RandomMap(random, c.width, c.height, 0);
        ExpectAllMatchReference(source, c.width, c.height, c.radius,
                                Describe(c.width, c.height, c.radius, 0));
        if (HasFatalFailure()) return;
    }
}

// The carried rounding at its edges: the radii where a slide may pass two divisors (101..127)
// or one (from 128), the largest radius it takes and the first it leaves to the fraction test;
// maps of 0/255 blocks make slides of a whole 255 either way, and the odd widths leave columns
// to the scalar steps.
TEST(BoxBlurEquivalence, CarriedRoundingAtItsEdges) {
    std::mt19937 random(2049);
    for (const int32_t radius : {101, 127, 128, 129, 1024, 1025}) {
        for (int kind = 0; kind < 3; ++kind) {
            ExpectRandomMapMatchesReference(random, 1037, 45, radius, kind);
            ExpectRandomMapMatchesReference(random, 77, 900, radius, kind);
            if (HasFatalFailure()) return;
        }
    }
}

// The row kernels' own edges: widths around the sixteen-sample transposes and the 64-byte pieces
// the AVX2 kernel copies, row counts around its 32-row bands (a last band of 1..31 rows), and
// radii that make its ring of samples wrap many times, just hold the window or hold the whole
// line.
TEST(BoxBlurEquivalence, RowBandsAtTileRingAndPieceEdges) {
    std::mt19937 random(31);
    for (const int32_t width : {1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 300}) {
        for (const int32_t height : {1, 16, 31, 32, 33, 70}) {
            const Map source = RandomMap(random, width, height, 0);
            for (const int32_t radius : {0, 1, 7, 31, 32, 33, 64, 100, 300}) {
                Map expected;
                coverage::detail::BoxBlurPassReference(source, expected, width, height, radius,
                                                       true);
                for (const tests::blur::PassImplementation& pass :
                     tests::blur::FastImplementations()) {
                    Map actual(3, 0x11);
                    pass.run(source, actual, width, height, radius, true);
                    ASSERT_EQ(actual, expected)
                        << pass.name << " rows " << Describe(width, height, radius, 0);
                }
            }
        }
    }
}

// The fused pair's own edges: heights around the sixteen-row bands and the ring (2r+17 rows
// rounded to a band) so that the ring wraps, just fills or is never full; a radius past the
// height; odd widths off the vector width; and maps big enough for two workers, split so that
// each worker's window reaches across the split and, for the long radius, over the whole map.
TEST(BoxBlurEquivalence, FusedPairAtBandRingAndSplitEdges) {
    std::mt19937 random(777);
    struct Case {
        int32_t width, height, radius;
    };
    const Case cases[] = {
        {17, 15, 1},       {17, 16, 1},      {17, 17, 1},       {33, 31, 0},     {33, 32, 7},
        {31, 33, 7},       {1, 97, 3},       {97, 1, 3},        {15, 48, 1},     {15, 49, 1},
        {19, 200, 23},     {40, 64, 40},     {23, 300, 2},      {29, 257, 100},  {5, 70, 300},
        {18, 161, 8},      {3, 500, 241},    {64, 95, 15},      {1109, 1031, 3}, {1031, 1109, 130},
        {1201, 1000, 700}, {1025, 1057, 64}, {1024, 1088, 520}, {70, 63, 2},     {65, 64, 15},
        {129, 97, 16},
    };
    for (const Case& c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            const Map source = RandomMap(random, c.width, c.height, kind);
            ExpectPairsMatchReference(source, c.width, c.height, c.radius,
                                      Describe(c.width, c.height, c.radius, kind));
            if (HasFatalFailure()) return;
        }
    }
}

// The pair's guards are those of the passes: sizes that do not describe the source only resize.
TEST(BoxBlurEquivalence, FusedPairOnSizesThatDoNotDescribeTheSource) {
    const Map source = {10, 20, 30, 40, 50, 60};
    const int32_t sizes[][2] = {{0, 6}, {6, 0}, {-2, -3}, {4, 2}, {1 << 30, 1 << 30}};
    for (const tests::blur::PairImplementation& pair : tests::blur::FusedPairs()) {
        for (const auto& size : sizes) {
            Map destination(6, 0xEE);
            pair.run(source, destination, size[0], size[1], 2);
            EXPECT_EQ(destination, Map(6, 0xEE)) << pair.name << " " << size[0] << "x" << size[1];
        }
    }
}

TEST(BoxBlurEquivalence, BlurCoverageIsSixReferencePasses) {
    std::mt19937 random(5);
    for (const int32_t radius : {1, 4, 19, 391}) {
        const Map source = RandomMap(random, 301, 203, 1);
        Map coverage = source;
        Map scratch;
        coverage::BlurCoverage(coverage, scratch, 301, 203, radius);
        EXPECT_EQ(coverage, tests::blur::SixPasses(tests::blur::AllImplementations()[0], source,
                                                   301, 203, radius))
            << "radius " << radius;
    }
}

}  // namespace

// The fast kernels round a window sum without lroundf; these tests prove, sum by sum, that the
// result is lroundf(float(sum) * (1 / (2r + 1))) all the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "BoxBlurKernels.h"
#include "BoxBlurLimits.h"
#include "coverage/Coverage.h"

namespace {

using coverage::detail::RoundWindowSum;

float FactorFor(int32_t radius) {
    return 1.0f / static_cast<float>(2 * radius + 1);
}

uint8_t ByLroundf(int32_t sum, float factor) {
    return static_cast<uint8_t>(std::lroundf(static_cast<float>(sum) * factor));
}

// Checks a batch of sums with the scalar rounding and each vector one with the fraction test
// (SSE2, and AVX2 where the processor has it).
void ExpectBatchRoundsLikeLroundf(const std::vector<int32_t>& sums, int32_t radius) {
    const float factor = FactorFor(radius);
    using RoundSums = void (*)(const int32_t*, int32_t, float, uint8_t*);
    std::vector<RoundSums> vectorForms;
#ifdef SIMD_SSE2
    vectorForms.push_back(&coverage::detail::RoundWindowSumsSse2);
#endif
#ifdef SIMD_AVX2
    if (coverage::detail::HasAvx2Path()) {
        vectorForms.push_back(&coverage::detail::RoundWindowSumsAvx2);
    }
#endif
    std::vector<std::vector<uint8_t>> vectorRounded;
    for (const RoundSums roundSums : vectorForms) {
        vectorRounded.emplace_back(sums.size());
        roundSums(sums.data(), static_cast<int32_t>(sums.size()), factor,
                  vectorRounded.back().data());
    }
    for (size_t i = 0; i < sums.size(); ++i) {
        const uint8_t expected = ByLroundf(sums[i], factor);
        ASSERT_EQ(RoundWindowSum(sums[i], factor), expected)
            << "radius " << radius << " sum " << sums[i];
        for (size_t form = 0; form < vectorRounded.size(); ++form) {
            ASSERT_EQ(vectorRounded[form][i], expected)
                << "radius " << radius << " sum " << sums[i] << " vector form " << form;
        }
    }
}

TEST(BoxBlurRounding, EverySumOfRadii1To2000) {
    std::vector<int32_t> sums;
    for (int32_t radius = 1; radius <= 2000; ++radius) {
        const int32_t largest = 255 * (2 * radius + 1);
        sums.resize(static_cast<size_t>(largest) + 1);
        for (int32_t sum = 0; sum <= largest; ++sum) {
            sums[static_cast<size_t>(sum)] = sum;
        }
        ExpectBatchRoundsLikeLroundf(sums, radius);
        if (HasFatalFailure()) return;
    }
}

// For large radii the sums around every half-way point (where rounding could go either way) and
// at both ends, plus random ones; past 2^24 the float conversion of the sum rounds as well.
TEST(BoxBlurRounding, SumsNearEveryHalfOfLargeRadii) {
    std::mt19937 random(2024);
    for (const int32_t radius : {2001, 4095, 8191, 32767, 65535, 65536, 100000, 1000000, 3199999,
                                 coverage::kMaxBlurRadius}) {
        const int64_t divisor = 2 * static_cast<int64_t>(radius) + 1;
        const int64_t largest = 255 * divisor;
        std::vector<int32_t> sums;
        for (int64_t level = 0; level <= 255; ++level) {
            const int64_t half = level * divisor + divisor / 2;  // just below level + 1/2
            for (int64_t offset = -300; offset <= 300; ++offset) {
                const int64_t sum = half + offset;
                if (sum >= 0 && sum <= largest) sums.push_back(static_cast<int32_t>(sum));
            }
            for (int64_t offset = -3; offset <= 3; ++offset) {
                const int64_t sum = level * divisor + offset;
                if (sum >= 0 && sum <= largest) sums.push_back(static_cast<int32_t>(sum));
            }
        }
        std::uniform_int_distribution<int64_t> anySum(0, largest);
        for (int i = 0; i < 200000; ++i) {
            sums.push_back(static_cast<int32_t>(anySum(random)));
        }
        ExpectBatchRoundsLikeLroundf(sums, radius);
        if (HasFatalFailure()) return;
    }
}

// The 16-bit multiply-high rounding of small windows: equal to lroundf for every sum wherever it
// is used, and available for the common radii (otherwise the kernels quietly fall back to the
// float form and lose their fast path).
TEST(BoxBlurRounding, ShortDivisionOfSmallRadii) {
    for (int32_t radius = 0; radius <= 140; ++radius) {
        const coverage::detail::ShortDivision division =
            coverage::detail::FindShortDivision(radius);
        if (radius >= 1 && radius <= 100) {
            EXPECT_TRUE(division.usable) << "radius " << radius;
        }
        if (!division.usable) continue;
        const float factor = FactorFor(radius);
        for (int32_t sum = 0; sum <= 255 * (2 * radius + 1); ++sum) {
            const int32_t rounded =
                ((sum + division.add) * division.multiplier) >> (16 + division.shift);
            ASSERT_EQ(rounded, ByLroundf(sum, factor)) << "radius " << radius << " sum " << sum;
        }
    }
}

// The carried quotient of wider windows: offered wherever the short division is not, from
// kMinCarriedRadius up to kMaxCarriedRadius (otherwise the kernels quietly fall back to the
// fraction test and lose their fast path), never beyond, where its check would cost too much per
// pass; and wherever offered, carrying quotient and remainder through every sum in turn, and
// through slides up and down by every step a window can take, gives lroundf's result.
TEST(BoxBlurRounding, CarriedDivisionOfWiderRadii) {
    using coverage::detail::CarrySum;
    using coverage::detail::QuotientAndRemainder;
    using coverage::detail::RoundingFor;
    using coverage::detail::RoundingForm;
    std::mt19937 random(2024);
    std::uniform_int_distribution<int32_t> delta(-255, 255);
    for (int32_t radius = 0; radius <= coverage::detail::kMaxCarriedRadius + 1; ++radius) {
        const coverage::detail::WindowRounding rounding = RoundingFor(radius);
        if (radius >= 1 && radius <= coverage::detail::kMaxCarriedRadius) {
            EXPECT_TRUE(rounding.division.usable || rounding.carried.usable) << "radius " << radius;
            // The kernels go by the form alone.
            EXPECT_NE(rounding.form, RoundingForm::kFractionTest) << "radius " << radius;
        }
        if (rounding.carried.usable) {
            EXPECT_EQ(rounding.form, 2 * radius + 1 < 256 ? RoundingForm::kCarriedTwice
                                                          : RoundingForm::kCarriedOnce)
                << "radius " << radius;
        }
        if (radius < coverage::detail::kMinCarriedRadius ||
            radius > coverage::detail::kMaxCarriedRadius) {
            EXPECT_FALSE(rounding.carried.usable) << "radius " << radius;
        }
        if (!rounding.carried.usable) continue;
        EXPECT_FALSE(rounding.division.usable) << "radius " << radius;
        const float factor = FactorFor(radius);
        ASSERT_EQ(rounding.factor, factor);
        ASSERT_EQ(rounding.carried.divisor, 2 * radius + 1);
        const int32_t largestSum = 255 * (2 * radius + 1);
        for (int32_t sum = 0; sum <= largestSum; ++sum) {
            const QuotientAndRemainder carried = CarrySum(sum, rounding.carried);
            ASSERT_EQ(carried.quotient, ByLroundf(sum, factor))
                << "radius " << radius << " sum " << sum;
            ASSERT_EQ(carried.quotient * (2 * radius + 1) + carried.remainder, sum + radius);
        }
        // A random walk over the sums, slid the way the kernels slide them.
        int32_t sum = largestSum / 2;
        QuotientAndRemainder carried = CarrySum(sum, rounding.carried);
        for (int step = 0; step < 20000; ++step) {
            int32_t d = delta(random);
            if (sum + d < 0 || sum + d > largestSum) d = -d;
            sum += d;
            coverage::detail::SlideCarriedSum(carried, d, rounding.carried);
            ASSERT_EQ(carried.quotient, ByLroundf(sum, factor))
                << "radius " << radius << " sum " << sum;
            ASSERT_GE(carried.remainder, 0);
            ASSERT_LT(carried.remainder, 2 * radius + 1);
        }
    }
}

}  // namespace

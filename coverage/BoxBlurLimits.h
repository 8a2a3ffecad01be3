// Input guards and the exact rounding shared by every form of the box-blur pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "coverage/Coverage.h"

namespace coverage::detail {

// Whether width x height bytes, both sides positive, fit in a source of this many bytes. A pass
// over anything else only resizes its destination instead of reading outside the source.
inline bool DescribesMap(size_t byteCount, int32_t width, int32_t height) {
    return width > 0 && height > 0 &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= byteCount;
}

// Negative radii blur nothing (radius 0 copies the line); radii past kMaxBlurRadius are held
// there so that 2r+1 and the window sum (at most 255 * (2r+1)) stay inside 32 bits.
inline int32_t ClampRadius(int32_t radius) {
    if (radius < 0) {
        return 0;
    }
    return radius > kMaxBlurRadius ? kMaxBlurRadius : radius;
}

// lroundf(float(sum) * factor) without a library call, for sum >= 0 and factor = 1/(2r+1).
// The product lies in 0..~255, where truncation to int is exact and so is the fraction
// product - trunc(product); comparing that fraction with one half rounds halves away from zero
// exactly as lroundf does. The SSE2 form in BoxBlurSse2.cpp performs the same IEEE operations
// lane by lane; tests compare both with lroundf for every sum of many radii.
inline int32_t RoundWindowSum(int32_t sum, float factor) {
    const float product = static_cast<float>(sum) * factor;
    const int32_t truncated = static_cast<int32_t>(product);
    return truncated + (product - static_cast<float>(truncated) >= 0.5f ? 1 : 0);
}

// Window sum of the line's first output: positions -r..r clamped to 0..n-1, without walking
// the r positions that fall off either end (r copies of the first sample, the samples
// 0..min(r, n-1), and r-(n-1) copies of the last one when the radius is longer than the line).
template <typename SampleAt>
inline int32_t FirstWindowSum(SampleAt sampleAt, int32_t n, int32_t radius) {
    const int32_t inside = radius < n - 1 ? radius : n - 1;
    int32_t sum = radius * static_cast<int32_t>(sampleAt(0));
    for (int32_t p = 0; p <= inside; ++p) {
        sum += sampleAt(p);
    }
    if (radius > n - 1) {
        sum += (radius - (n - 1)) * static_cast<int32_t>(sampleAt(n - 1));
    }
    return sum;
}

}  // namespace coverage::detail

namespace coverage::detail {

// Rounding of small windows in 16-bit integers: while every window sum and the half divisor
// fit 16 bits (radius up to 128), the rounded mean is ((sum + add) * multiplier) >> (16 + shift)
// for a 16-bit multiplier, which SSE2 evaluates eight lanes at a time (pmulhuw). The pair is only
// used after it has been checked against RoundWindowSum for every sum 0..255*(2r+1), so the
// result is that of lroundf by construction; `usable` is false when no pair passes.
struct ShortDivision {
    bool usable = false;
    uint16_t add = 0;
    uint16_t multiplier = 0;
    int shift = 0;
};

inline ShortDivision FindShortDivision(int32_t radius) {
    ShortDivision division;
    const int64_t divisor = 2 * static_cast<int64_t>(radius) + 1;
    const int64_t largestSum = 255 * divisor;
    const int64_t half = divisor / 2;
    if (largestSum + half > 0xFFFF) {
        return division;
    }
    const float factor = 1.0f / static_cast<float>(divisor);
    for (int shift = 0; shift < 16; ++shift) {
        const int64_t multiplier = ((int64_t{1} << (16 + shift)) + divisor - 1) / divisor;
        if (multiplier > 0xFFFF) {
            break;
        }
        bool exact = true;
        for (int64_t sum = 0; sum <= largestSum && exact; ++sum) {
            const int64_t quotient = ((sum + half) * multiplier) >> (16 + shift);
            exact = quotient == RoundWindowSum(static_cast<int32_t>(sum), factor);
        }
        if (exact) {
            division.usable = true;
            division.add = static_cast<uint16_t>(half);
            division.multiplier = static_cast<uint16_t>(multiplier);
            division.shift = shift;
            return division;
        }
    }
    return division;
}

}  // namespace coverage::detail

namespace coverage::detail {

// Rounding of wider windows without any multiplication: the rounded mean of a window sum S is
// floor((S + r) / (2r + 1)) (the divisor is odd, so S / (2r + 1) is never a half), and the kernels
// carry that quotient and its remainder from one output to the next instead of the sum. A slide
// changes the sum by head - tail, at most 255 either way, so once the divisor exceeds 255 the
// remainder leaves 0..2r by at most one divisor (one compare each way, one step of the quotient),
// and from radius 64 on by at most two (the same correction twice). Quotient (0..255) and
// remainder (0..2r) both fit 16-bit lanes, twice as many a register as the 32-bit sums. The exact
// quotient is lroundf's result unless single precision rounds the product across a half, so the
// form is only used after it has been checked against RoundWindowSum for every sum
// 0..255*(2r+1); the check walks quotient and remainder along with the sum, about a millisecond
// at the largest radius offered.
constexpr int32_t kMinCarriedRadius = 64;
constexpr int32_t kMaxCarriedRadius = 1024;

struct CarriedDivision {
    bool usable = false;
    int32_t divisor = 1;         // 2r + 1
    bool correctsTwice = false;  // divisor below 256: a slide may pass two divisors' worth
};

// Quotient and remainder of the window sum `sum` (0..255*(2r+1)) as the kernels carry them.
struct QuotientAndRemainder {
    int32_t quotient;
    int32_t remainder;
};

inline QuotientAndRemainder CarrySum(int32_t sum, const CarriedDivision& division) {
    const int32_t biased = sum + division.divisor / 2;
    return {biased / division.divisor, biased % division.divisor};
}

// The carried pair after the window slides by delta (-255..255).
inline void SlideCarriedSum(QuotientAndRemainder& carried, int32_t delta,
                            const CarriedDivision& division) {
    carried.remainder += delta;
    for (int correction = 0; correction < (division.correctsTwice ? 2 : 1); ++correction) {
        if (carried.remainder >= division.divisor) {
            carried.remainder -= division.divisor;
            ++carried.quotient;
        } else if (carried.remainder < 0) {
            carried.remainder += division.divisor;
            --carried.quotient;
        }
    }
}

inline CarriedDivision FindCarriedDivision(int32_t radius, float factor) {
    CarriedDivision division;
    if (radius < kMinCarriedRadius || radius > kMaxCarriedRadius) {
        return division;
    }
    const int32_t divisor = 2 * radius + 1;
    const int32_t largestSum = 255 * divisor;
    int32_t quotient = 0;
    int32_t remainder = radius;  // sum 0 carries as 0 remainder r
    for (int32_t sum = 0; sum <= largestSum; ++sum) {
        if (quotient != RoundWindowSum(sum, factor)) {
            return division;
        }
        if (++remainder == divisor) {
            remainder = 0;
            ++quotient;
        }
    }
    division.usable = true;
    division.divisor = divisor;
    division.correctsTwice = divisor < 256;
    return division;
}

}  // namespace coverage::detail

namespace coverage::detail {

// The portable row kernel looks its rounding up when the table of every window sum is small
// (radius up to 513); beyond that, or without the memory, it rounds each product inline and the
// table comes back empty.
inline std::vector<uint8_t> RoundingTable(int32_t radius, float factor) {
    constexpr int64_t kMaxRoundingTable = 1 << 18;
    std::vector<uint8_t> table;
    const int64_t tableSize = 255 * (2 * static_cast<int64_t>(radius) + 1) + 1;
    if (tableSize > kMaxRoundingTable) {
        return table;
    }
    try {
        table.resize(static_cast<size_t>(tableSize));
    } catch (const std::bad_alloc&) {
        return table;
    }
    for (int64_t sum = 0; sum < tableSize; ++sum) {
        table[static_cast<size_t>(sum)] =
            static_cast<uint8_t>(RoundWindowSum(static_cast<int32_t>(sum), factor));
    }
    return table;
}

}  // namespace coverage::detail

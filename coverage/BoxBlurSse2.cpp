// Box-blur kernels with SSE2: sixteen lines side by side in the byte lanes of one vector, the
// running sums in two vectors of 16-bit lanes or four of 32-bit lanes. The rounding performs,
// lane by lane, the same IEEE single-precision operations as RoundWindowSum, or one of the forms
// checked against it for every sum of the pass's radius (BoxBlurLimits.h), so results are
// identical to the portable kernels and to the reference.
#include "BoxBlurKernels.h"

#ifdef SIMD_SSE2

#include <algorithm>
#include <cstddef>

#include "BoxBlurLimits.h"

namespace coverage::detail {
namespace {

struct Sums {
    __m128i lane[4];  // lanes 0-3, 4-7, 8-11, 12-15
};

inline void Widen(__m128i bytes, __m128i out[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    out[0] = _mm_unpacklo_epi16(low, zero);
    out[1] = _mm_unpackhi_epi16(low, zero);
    out[2] = _mm_unpacklo_epi16(high, zero);
    out[3] = _mm_unpackhi_epi16(high, zero);
}

// sums += head - tail, sixteen lanes.
inline void SlideWide(Sums& sums, __m128i head, __m128i tail) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i diffLow =
        _mm_sub_epi16(_mm_unpacklo_epi8(head, zero), _mm_unpacklo_epi8(tail, zero));
    const __m128i diffHigh =
        _mm_sub_epi16(_mm_unpackhi_epi8(head, zero), _mm_unpackhi_epi8(tail, zero));
    // Sign-extend the 16-bit differences: duplicate each into both halves, shift right by 16.
    sums.lane[0] =
        _mm_add_epi32(sums.lane[0], _mm_srai_epi32(_mm_unpacklo_epi16(diffLow, diffLow), 16));
    sums.lane[1] =
        _mm_add_epi32(sums.lane[1], _mm_srai_epi32(_mm_unpackhi_epi16(diffLow, diffLow), 16));
    sums.lane[2] =
        _mm_add_epi32(sums.lane[2], _mm_srai_epi32(_mm_unpacklo_epi16(diffHigh, diffHigh), 16));
    sums.lane[3] =
        _mm_add_epi32(sums.lane[3], _mm_srai_epi32(_mm_unpackhi_epi16(diffHigh, diffHigh), 16));
}

// RoundWindowSum on four lanes: product, truncation, exact fraction, +1 where it is >= 1/2.
inline __m128i RoundFour(__m128i sum, __m128 factor) {
    const __m128 product = _mm_mul_ps(_mm_cvtepi32_ps(sum), factor);
    const __m128i truncated = _mm_cvttps_epi32(product);
    const __m128 fraction = _mm_sub_ps(product, _mm_cvtepi32_ps(truncated));
    const __m128i roundUp = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    return _mm_sub_epi32(truncated, roundUp);  // roundUp is all ones (-1) where set
}

inline __m128i RoundSixteen(const Sums& sums, __m128 factor) {
    __m128i rounded[4];
    for (int q = 0; q < 4; ++q) {
        rounded[q] = RoundFour(sums.lane[q], factor);
    }
    return _mm_packus_epi16(_mm_packs_epi32(rounded[0], rounded[1]),
                            _mm_packs_epi32(rounded[2], rounded[3]));
}

// The 16-bit form: sixteen sums in two vectors of eight, rounded by a checked multiply-high.
struct ShortSums {
    __m128i low;   // lanes 0-7
    __m128i high;  // lanes 8-15
};

struct ShortRounding {
    __m128i add;
    __m128i multiplier;
    __m128i shift;
    explicit ShortRounding(const ShortDivision& d)
        : add(_mm_set1_epi16(static_cast<short>(d.add))),
          multiplier(_mm_set1_epi16(static_cast<short>(d.multiplier))),
          shift(_mm_cvtsi32_si128(d.shift)) {}
};

inline __m128i RoundEight(__m128i sum, const ShortRounding& r) {
    return _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(sum, r.add), r.multiplier), r.shift);
}

inline __m128i RoundSixteenShort(const ShortSums& sums, const ShortRounding& r) {
    return _mm_packus_epi16(RoundEight(sums.low, r), RoundEight(sums.high, r));
}

// Sums stay below 2^16, so the lanes may wrap in between: modulo 2^16 the result is exact.
inline void SlideShort(ShortSums& sums, __m128i head, __m128i tail) {
    const __m128i zero = _mm_setzero_si128();
    sums.low = _mm_add_epi16(
        sums.low, _mm_sub_epi16(_mm_unpacklo_epi8(head, zero), _mm_unpacklo_epi8(tail, zero)));
    sums.high = _mm_add_epi16(
        sums.high, _mm_sub_epi16(_mm_unpackhi_epi8(head, zero), _mm_unpackhi_epi8(tail, zero)));
}

// The carried form (CarriedDivision): quotients and remainders of sixteen sums, eight a vector.
struct CarriedSums {
    __m128i quotientLow;   // lanes 0-7
    __m128i quotientHigh;  // lanes 8-15
    __m128i remainderLow;
    __m128i remainderHigh;
};

struct CarriedRounding {
    __m128i divisor;
    __m128i largestRemainder;
    explicit CarriedRounding(const CarriedDivision& d)
        : divisor(_mm_set1_epi16(static_cast<short>(d.divisor))),
          largestRemainder(_mm_set1_epi16(static_cast<short>(d.divisor - 1))) {}
};

// A remainder that left 0..divisor-1 goes back by one divisor, and its quotient takes a step.
inline void Correct(__m128i& quotient, __m128i& remainder, const CarriedRounding& r) {
    const __m128i over = _mm_cmpgt_epi16(remainder, r.largestRemainder);  // all ones where set
    const __m128i under = _mm_srai_epi16(remainder, 15);
    remainder = _mm_add_epi16(_mm_sub_epi16(remainder, _mm_and_si128(over, r.divisor)),
                              _mm_and_si128(under, r.divisor));
    quotient = _mm_add_epi16(_mm_sub_epi16(quotient, over), under);
}

// quotient, remainder += delta (-255..255), corrected once, or twice for divisors below 256.
template <bool kTwice>
inline void Carry(__m128i& quotient, __m128i& remainder, __m128i delta, const CarriedRounding& r) {
    remainder = _mm_add_epi16(remainder, delta);
    Correct(quotient, remainder, r);
    if (kTwice) {
        Correct(quotient, remainder, r);
    }
}

template <bool kTwice>
inline void SlideCarried(CarriedSums& sums, __m128i head, __m128i tail, const CarriedRounding& r) {
    const __m128i zero = _mm_setzero_si128();
    Carry<kTwice>(sums.quotientLow, sums.remainderLow,
                  _mm_sub_epi16(_mm_unpacklo_epi8(head, zero), _mm_unpacklo_epi8(tail, zero)), r);
    Carry<kTwice>(sums.quotientHigh, sums.remainderHigh,
                  _mm_sub_epi16(_mm_unpackhi_epi8(head, zero), _mm_unpackhi_epi8(tail, zero)), r);
}

inline CarriedSums Carried(const Sums& sums, const CarriedDivision& division) {
    alignas(16) int32_t wide[16];
    alignas(16) uint16_t quotient[16];
    alignas(16) uint16_t remainder[16];
    for (int q = 0; q < 4; ++q) {
        _mm_store_si128(reinterpret_cast<__m128i*>(wide + 4 * q), sums.lane[q]);
    }
    for (int j = 0; j < 16; ++j) {
        const QuotientAndRemainder carried = CarrySum(wide[j], division);
        quotient[j] = static_cast<uint16_t>(carried.quotient);
        remainder[j] = static_cast<uint16_t>(carried.remainder);
    }
    const auto load = [](const uint16_t* p) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    };
    return CarriedSums{load(quotient), load(quotient + 8), load(remainder), load(remainder + 8)};
}

inline ShortSums Narrow(const Sums& sums) {
    alignas(16) int32_t wide[16];
    alignas(16) uint16_t narrow[16];
    for (int q = 0; q < 4; ++q) {
        _mm_store_si128(reinterpret_cast<__m128i*>(wide + 4 * q), sums.lane[q]);
    }
    for (int j = 0; j < 16; ++j) {
        narrow[j] = static_cast<uint16_t>(wide[j]);
    }
    return ShortSums{_mm_load_si128(reinterpret_cast<const __m128i*>(narrow)),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(narrow + 8))};
}

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// One round of the 16 x 16 byte transpose: interleaving row i with row i + 8 rotates the 8-bit
// (row, column) index by one bit, so four rounds swap row and column.
inline void InterleaveRound(const __m128i in[16], __m128i out[16]) {
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = _mm_unpacklo_epi8(in[i], in[i + 8]);
        out[2 * i + 1] = _mm_unpackhi_epi8(in[i], in[i + 8]);
    }
}

// In-place transpose of a 16 x 16 byte block (x[row] byte col -> x[col] byte row), the rounds
// going back and forth between two arrays rather than copying after each.
inline void Transpose16(__m128i x[16]) {
    __m128i t[16];
    InterleaveRound(x, t);
    InterleaveRound(t, x);
    InterleaveRound(x, t);
    InterleaveRound(t, x);
}

// Sums of the first window of sixteen lines stored side by side, line j of sample p at
// lines[p * stride + j]; closed form for the positions that fall off the ends.
inline Sums FirstWindowSums(const uint8_t* lines, ptrdiff_t stride, int32_t n, int32_t radius) {
    const int32_t last = n - 1;
    const int32_t inside = std::min(radius, last);
    const int32_t extra = radius > last ? radius - last : 0;
    alignas(16) int32_t ends[16];
    for (int j = 0; j < 16; ++j) {
        ends[j] = radius * static_cast<int32_t>(lines[j]) +
                  extra * static_cast<int32_t>(lines[last * stride + j]);
    }
    Sums sums;
    for (int q = 0; q < 4; ++q) {
        sums.lane[q] = _mm_load_si128(reinterpret_cast<const __m128i*>(ends + 4 * q));
    }
    for (int32_t p = 0; p <= inside; ++p) {
        __m128i wide[4];
        Widen(Load(lines + p * stride), wide);
        for (int q = 0; q < 4; ++q) {
            sums.lane[q] = _mm_add_epi32(sums.lane[q], wide[q]);
        }
    }
    return sums;
}

// Copies sixteen rows starting at `rows` into the band, sample x of row j at band[x * 16 + j].
void TransposeIntoBand(const uint8_t* rows, ptrdiff_t stride, int32_t width, uint8_t* band) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i block[16];
        for (int j = 0; j < 16; ++j) {
            block[j] = Load(rows + j * stride + x);
        }
        Transpose16(block);
        for (int i = 0; i < 16; ++i) {
            Store(band + (x + i) * 16, block[i]);
        }
    }
    for (; x < width; ++x) {
        for (int j = 0; j < 16; ++j) {
            band[x * 16 + j] = rows[j * stride + x];
        }
    }
}

// Writes `count` (1..16) outputs per line, held as block[k][line], back into the sixteen rows.
void TransposeOutOfBlock(__m128i block[16], int32_t count, uint8_t* rows, ptrdiff_t stride,
                         int32_t x) {
    if (count == 16) {
        Transpose16(block);
        for (int j = 0; j < 16; ++j) {
            Store(rows + j * stride + x, block[j]);
        }
        return;
    }
    alignas(16) uint8_t values[16][16];
    for (int32_t k = 0; k < count; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(values[k]), block[k]);
    }
    for (int j = 0; j < 16; ++j) {
        for (int32_t k = 0; k < count; ++k) {
            rows[j * stride + x + k] = values[k][j];
        }
    }
}

// The sixteen running sums of a band in 16-bit lanes, rounded by the checked short division.
struct ShortLanes {
    ShortSums sums;
    ShortRounding rounding;
    ShortLanes(const Sums& first, const WindowRounding& r)
        : sums(Narrow(first)), rounding(r.division) {}
    __m128i Round() const { return RoundSixteenShort(sums, rounding); }
    void Slide(__m128i head, __m128i tail) { SlideShort(sums, head, tail); }
};

// Quotients and remainders of wider windows, carried (CarriedDivision).
template <bool kTwice>
struct CarriedLanes {
    CarriedSums sums;
    CarriedRounding rounding;
    CarriedLanes(const Sums& first, const WindowRounding& r)
        : sums(Carried(first, r.carried)), rounding(r.carried) {}
    __m128i Round() const { return _mm_packus_epi16(sums.quotientLow, sums.quotientHigh); }
    void Slide(__m128i head, __m128i tail) { SlideCarried<kTwice>(sums, head, tail, rounding); }
};

// 32-bit sums rounded with the fraction test, for windows wider than the carried form takes.
struct WideLanes {
    Sums sums;
    __m128 factor;
    WideLanes(const Sums& first, const WindowRounding& r)
        : sums(first), factor(_mm_set1_ps(r.factor)) {}
    __m128i Round() const { return RoundSixteen(sums, factor); }
    void Slide(__m128i head, __m128i tail) { SlideWide(sums, head, tail); }
};

// Blurs a transposed band (sample x of line j at band[x * 16 + j]) along its lines and writes
// the sixteen output rows, sixteen samples of each at a time.
template <typename Lanes>
void BlurBand(const uint8_t* band, int32_t width, int32_t radius, const WindowRounding& rounding,
              uint8_t* rows, ptrdiff_t stride) {
    Lanes lanes(FirstWindowSums(band, 16, width, radius), rounding);
    const int32_t last = width - 1;
    __m128i block[16];
    for (int32_t k = 0; k < width; k += 16) {
        const int32_t count = std::min(16, width - k);
        for (int32_t j = 0; j < count; ++j) {
            const int32_t at = k + j;
            const int32_t head = at < last - radius ? at + radius + 1 : last;
            const int32_t tail = at > radius ? at - radius : 0;
            block[j] = lanes.Round();
            lanes.Slide(Load(band + head * 16), Load(band + tail * 16));
        }
        TransposeOutOfBlock(block, count, rows, stride, k);
    }
}

}  // namespace

void BlurRowsSse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t firstRow,
                  int32_t lastRow, int32_t radius, const WindowRounding& rounding, uint8_t* band) {
    const ptrdiff_t stride = width;
    int32_t row = firstRow;
    for (; row + 16 <= lastRow; row += 16) {
        TransposeIntoBand(source + row * stride, stride, width, band);
        uint8_t* rows = destination + row * stride;
        if (rounding.division.usable) {
            BlurBand<ShortLanes>(band, width, radius, rounding, rows, stride);
        } else if (rounding.carried.usable && rounding.carried.correctsTwice) {
            BlurBand<CarriedLanes<true>>(band, width, radius, rounding, rows, stride);
        } else if (rounding.carried.usable) {
            BlurBand<CarriedLanes<false>>(band, width, radius, rounding, rows, stride);
        } else {
            BlurBand<WideLanes>(band, width, radius, rounding, rows, stride);
        }
    }
    // Fewer than sixteen rows left: not worth a band.
    BlurRowsPortable(source, destination, width, row, lastRow, radius, rounding.factor, nullptr);
}

void AddRowToSumsSse2(const uint8_t* row, ColumnSums& sums) {
    const int32_t vectorCount = sums.count & ~15;
    for (int32_t i = 0; i < vectorCount; i += 16) {
        __m128i wide[4];
        Widen(Load(row + i), wide);
        for (int q = 0; q < 4; ++q) {
            __m128i* lane = reinterpret_cast<__m128i*>(sums.wide + i + 4 * q);
            _mm_storeu_si128(lane, _mm_add_epi32(_mm_loadu_si128(lane), wide[q]));
        }
    }
    for (int32_t i = vectorCount; i < sums.count; ++i) {
        sums.wide[i] += row[i];
    }
}

void NarrowSums(ColumnSums& sums, const WindowRounding& rounding) {
    if (rounding.division.usable) {
        for (int32_t i = 0; i < sums.count; ++i) {
            sums.narrow[i] = static_cast<uint16_t>(sums.wide[i]);
        }
    } else if (rounding.carried.usable) {
        for (int32_t i = 0; i < sums.count; ++i) {
            const QuotientAndRemainder carried = CarrySum(sums.wide[i], rounding.carried);
            sums.narrow[i] = static_cast<uint16_t>(carried.quotient);
            sums.remainder[i] = static_cast<int16_t>(carried.remainder);
        }
    }
}

namespace {

// ColumnStepSse2 on the carried quotients and remainders.
template <bool kTwice>
void CarriedColumnStep(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                       const CarriedDivision& division) {
    const int32_t count = sums.count;
    const int32_t vectorCount = count & ~15;
    const CarriedRounding rounding(division);
    uint16_t* quotient = sums.narrow;
    int16_t* remainder = sums.remainder;
    for (int32_t i = 0; i < vectorCount; i += 16) {
        __m128i* q = reinterpret_cast<__m128i*>(quotient + i);
        __m128i* m = reinterpret_cast<__m128i*>(remainder + i);
        CarriedSums s{_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(m),
                      _mm_loadu_si128(m + 1)};
        Store(out + i, _mm_packus_epi16(s.quotientLow, s.quotientHigh));
        SlideCarried<kTwice>(s, Load(head + i), Load(tail + i), rounding);
        _mm_storeu_si128(q, s.quotientLow);
        _mm_storeu_si128(q + 1, s.quotientHigh);
        _mm_storeu_si128(m, s.remainderLow);
        _mm_storeu_si128(m + 1, s.remainderHigh);
    }
    for (int32_t i = vectorCount; i < count; ++i) {
        QuotientAndRemainder carried{quotient[i], remainder[i]};
        out[i] = static_cast<uint8_t>(carried.quotient);
        SlideCarriedSum(carried, head[i] - tail[i], division);
        quotient[i] = static_cast<uint16_t>(carried.quotient);
        remainder[i] = static_cast<int16_t>(carried.remainder);
    }
}

}  // namespace

void ColumnStepSse2(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                    const WindowRounding& rounding) {
    const int32_t count = sums.count;
    const int32_t vectorCount = count & ~15;
    const ShortDivision& division = rounding.division;
    if (division.usable) {
        const ShortRounding shortRounding(division);
        uint16_t* narrow = sums.narrow;
        for (int32_t i = 0; i < vectorCount; i += 16) {
            __m128i* lanes = reinterpret_cast<__m128i*>(narrow + i);
            ShortSums s{_mm_loadu_si128(lanes), _mm_loadu_si128(lanes + 1)};
            Store(out + i, RoundSixteenShort(s, shortRounding));
            SlideShort(s, Load(head + i), Load(tail + i));
            _mm_storeu_si128(lanes, s.low);
            _mm_storeu_si128(lanes + 1, s.high);
        }
        for (int32_t i = vectorCount; i < count; ++i) {
            out[i] = static_cast<uint8_t>(((narrow[i] + division.add) * division.multiplier) >>
                                          (16 + division.shift));
            narrow[i] = static_cast<uint16_t>(narrow[i] + head[i] - tail[i]);
        }
        return;
    }
    if (rounding.carried.usable) {
        if (rounding.carried.correctsTwice) {
            CarriedColumnStep<true>(head, tail, out, sums, rounding.carried);
        } else {
            CarriedColumnStep<false>(head, tail, out, sums, rounding.carried);
        }
        return;
    }
    const __m128 factor = _mm_set1_ps(rounding.factor);
    int32_t* wide = sums.wide;
    for (int32_t i = 0; i < vectorCount; i += 16) {
        Sums s;
        for (int q = 0; q < 4; ++q) {
            s.lane[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i + 4 * q));
        }
        Store(out + i, RoundSixteen(s, factor));
        SlideWide(s, Load(head + i), Load(tail + i));
        for (int q = 0; q < 4; ++q) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + i + 4 * q), s.lane[q]);
        }
    }
    for (int32_t i = vectorCount; i < count; ++i) {
        out[i] = static_cast<uint8_t>(RoundWindowSum(wide[i], rounding.factor));
        wide[i] += head[i] - tail[i];
    }
}

void RoundWindowSumsSse2(const int32_t* sums, int32_t count, float factor, uint8_t* out) {
    const __m128 factors = _mm_set1_ps(factor);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Sums s;
        for (int q = 0; q < 4; ++q) {
            s.lane[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 4 * q));
        }
        Store(out + i, RoundSixteen(s, factors));
    }
    for (; i < count; ++i) {
        out[i] = static_cast<uint8_t>(RoundWindowSum(sums[i], factor));
    }
}

}  // namespace coverage::detail

#endif  // SIMD_SSE2

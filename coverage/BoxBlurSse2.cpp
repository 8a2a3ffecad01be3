// Box-blur kernels with SSE2: sixteen lines side by side in the byte lanes of one vector, the
// running sums in two vectors of 16-bit lanes or four of 32-bit lanes. The rounding performs,
// lane by lane, the same IEEE single-precision operations as RoundWindowSum, or one of the forms
// checked against it for every sum of the pass's radius (BoxBlurLimits.h), so results are
// identical to the portable kernels and to the reference.
//
// Each rounding form is one type below (FractionTest, ShortDivisionForm, CarriedForm) with the
// same members: its sums of sixteen lines (Lanes) and its per-pass constants, the sums of a first
// window in its form, the rounded bytes, a slide, the sums loaded from and stored to a column
// block, and one column step in plain C++. The row and column kernels are written once over them.
#include "BoxBlurKernels.h"

#ifdef SIMD_SSE2

#include <algorithm>
#include <cstddef>

#include "BoxBlurLimits.h"

namespace coverage::detail {
namespace {

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
template <typename T>
inline __m128i LoadLanes(const T* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
template <typename T>
inline void StoreLanes(T* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The 32-bit sums of sixteen lines: lanes 0-3, 4-7, 8-11, 12-15.
struct Sums {
    __m128i lane[4];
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

// head - tail of sixteen lines in 16-bit lanes: lines 0-7 (low) or lines 8-15 (high). The slides
// take each just before they use it, which keeps the 16-bit forms within the registers.
inline __m128i DeltaLow(__m128i head, __m128i tail) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sub_epi16(_mm_unpacklo_epi8(head, zero), _mm_unpacklo_epi8(tail, zero));
}
inline __m128i DeltaHigh(__m128i head, __m128i tail) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sub_epi16(_mm_unpackhi_epi8(head, zero), _mm_unpackhi_epi8(tail, zero));
}

// Sixteen 32-bit sums stored to memory and read back as plain integers, for the set-up of the
// 16-bit forms.
struct SumsInMemory {
    alignas(16) int32_t value[16];
    explicit SumsInMemory(const Sums& sums) {
        for (int q = 0; q < 4; ++q) {
            _mm_store_si128(reinterpret_cast<__m128i*>(value + 4 * q), sums.lane[q]);
        }
    }
};

// ---- The fraction test: 32-bit sums, RoundWindowSum lane by lane ----

struct FractionTest {
    using Lanes = Sums;
    struct Constants {
        __m128 factor;
        explicit Constants(const WindowRounding& r) : factor(_mm_set1_ps(r.factor)) {}
    };

    static Lanes FromFirstWindow(const Sums& first, const WindowRounding&) { return first; }

    // lroundf of sum * factor in each 32-bit lane: product, truncation, exact fraction, +1 where
    // the fraction is at least one half.
    static __m128i Rounded(__m128i sum, __m128 factor) {
        const __m128 product = _mm_mul_ps(_mm_cvtepi32_ps(sum), factor);
        const __m128i truncated = _mm_cvttps_epi32(product);
        const __m128 fraction = _mm_sub_ps(product, _mm_cvtepi32_ps(truncated));
        const __m128i roundUp = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
        return _mm_sub_epi32(truncated, roundUp);  // roundUp is all ones (-1) where set
    }

    static __m128i Round(const Lanes& sums, const Constants& c) {
        __m128i rounded[4];
        for (int q = 0; q < 4; ++q) {
            rounded[q] = Rounded(sums.lane[q], c.factor);
        }
        return _mm_packus_epi16(_mm_packs_epi32(rounded[0], rounded[1]),
                                _mm_packs_epi32(rounded[2], rounded[3]));
    }

    static void Slide(Lanes& sums, __m128i head, __m128i tail, const Constants&) {
        const __m128i low = DeltaLow(head, tail);
        const __m128i high = DeltaHigh(head, tail);
        // Sign-extend the 16-bit differences: duplicate each into both halves, shift right by 16.
        sums.lane[0] =
            _mm_add_epi32(sums.lane[0], _mm_srai_epi32(_mm_unpacklo_epi16(low, low), 16));
        sums.lane[1] =
            _mm_add_epi32(sums.lane[1], _mm_srai_epi32(_mm_unpackhi_epi16(low, low), 16));
        sums.lane[2] =
            _mm_add_epi32(sums.lane[2], _mm_srai_epi32(_mm_unpacklo_epi16(high, high), 16));
        sums.lane[3] =
            _mm_add_epi32(sums.lane[3], _mm_srai_epi32(_mm_unpackhi_epi16(high, high), 16));
    }

    static Lanes LoadColumns(const ColumnSums& s, int32_t i) {
        Lanes sums;
        for (int q = 0; q < 4; ++q) {
            sums.lane[q] = LoadLanes(s.wide + i + 4 * q);
        }
        return sums;
    }
    static void StoreColumns(ColumnSums& s, int32_t i, const Lanes& sums) {
        for (int q = 0; q < 4; ++q) {
            StoreLanes(s.wide + i + 4 * q, sums.lane[q]);
        }
    }

    static uint8_t StepColumn(ColumnSums& s, int32_t i, int32_t delta, const WindowRounding& r) {
        const auto out = static_cast<uint8_t>(RoundWindowSum(s.wide[i], r.factor));
        s.wide[i] += delta;
        return out;
    }
};

// ---- The short division: 16-bit sums, rounded by the checked multiply-high ----

struct ShortDivisionForm {
    struct Lanes {
        __m128i low;   // lines 0-7
        __m128i high;  // lines 8-15
    };
    struct Constants {
        __m128i add;
        __m128i multiplier;
        __m128i shift;
        explicit Constants(const WindowRounding& r)
            : add(_mm_set1_epi16(static_cast<short>(r.division.add))),
              multiplier(_mm_set1_epi16(static_cast<short>(r.division.multiplier))),
              shift(_mm_cvtsi32_si128(r.division.shift)) {}
    };

    // Every first-window sum is below 2^16 where the short division holds.
    static Lanes FromFirstWindow(const Sums& first, const WindowRounding&) {
        const SumsInMemory wide(first);
        alignas(16) uint16_t narrow[16];
        for (int j = 0; j < 16; ++j) {
            narrow[j] = static_cast<uint16_t>(wide.value[j]);
        }
        return {LoadLanes(narrow), LoadLanes(narrow + 8)};
    }

    static __m128i Quotient(__m128i sum, const Constants& c) {
        return _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(sum, c.add), c.multiplier), c.shift);
    }
    static __m128i Round(const Lanes& sums, const Constants& c) {
        return _mm_packus_epi16(Quotient(sums.low, c), Quotient(sums.high, c));
    }

    // Sums stay below 2^16, so the lanes may wrap in between: modulo 2^16 the result is exact.
    static void Slide(Lanes& sums, __m128i head, __m128i tail, const Constants&) {
        sums.low = _mm_add_epi16(sums.low, DeltaLow(head, tail));
        sums.high = _mm_add_epi16(sums.high, DeltaHigh(head, tail));
    }

    static Lanes LoadColumns(const ColumnSums& s, int32_t i) {
        return {LoadLanes(s.narrow + i), LoadLanes(s.narrow + i + 8)};
    }
    static void StoreColumns(ColumnSums& s, int32_t i, const Lanes& sums) {
        StoreLanes(s.narrow + i, sums.low);
        StoreLanes(s.narrow + i + 8, sums.high);
    }

    static uint8_t StepColumn(ColumnSums& s, int32_t i, int32_t delta, const WindowRounding& r) {
        const ShortDivision& d = r.division;
        const auto out =
            static_cast<uint8_t>(((s.narrow[i] + d.add) * d.multiplier) >> (16 + d.shift));
        s.narrow[i] = static_cast<uint16_t>(s.narrow[i] + delta);
        return out;
    }
};

// ---- The carried quotient: quotient and remainder in 16-bit lanes (CarriedDivision) ----

template <bool kTwice>
struct CarriedForm {
    struct Lanes {
        __m128i quotientLow;   // lines 0-7
        __m128i quotientHigh;  // lines 8-15
        __m128i remainderLow;
        __m128i remainderHigh;
    };
    struct Constants {
        __m128i divisor;
        __m128i largestRemainder;
        explicit Constants(const WindowRounding& r)
            : divisor(_mm_set1_epi16(static_cast<short>(r.carried.divisor))),
              largestRemainder(_mm_set1_epi16(static_cast<short>(r.carried.divisor - 1))) {}
    };

    static Lanes FromFirstWindow(const Sums& first, const WindowRounding& r) {
        const SumsInMemory wide(first);
        alignas(16) uint16_t quotient[16];
        alignas(16) uint16_t remainder[16];
        for (int j = 0; j < 16; ++j) {
            const QuotientAndRemainder carried = CarrySum(wide.value[j], r.carried);
            quotient[j] = static_cast<uint16_t>(carried.quotient);
            remainder[j] = static_cast<uint16_t>(carried.remainder);
        }
        return {LoadLanes(quotient), LoadLanes(quotient + 8), LoadLanes(remainder),
                LoadLanes(remainder + 8)};
    }

    static __m128i Round(const Lanes& sums, const Constants&) {
        return _mm_packus_epi16(sums.quotientLow, sums.quotientHigh);
    }

    // A remainder that left 0..divisor-1 goes back by one divisor, and its quotient takes a step.
    static void Correct(__m128i& quotient, __m128i& remainder, const Constants& c) {
        const __m128i over = _mm_cmpgt_epi16(remainder, c.largestRemainder);  // all ones where set
        const __m128i under = _mm_srai_epi16(remainder, 15);
        remainder = _mm_add_epi16(_mm_sub_epi16(remainder, _mm_and_si128(over, c.divisor)),
                                  _mm_and_si128(under, c.divisor));
        quotient = _mm_add_epi16(_mm_sub_epi16(quotient, over), under);
    }

    // quotient, remainder += delta (-255..255), corrected once, or twice for divisors below 256.
    static void Carry(__m128i& quotient, __m128i& remainder, __m128i delta, const Constants& c) {
        remainder = _mm_add_epi16(remainder, delta);
        Correct(quotient, remainder, c);
        if (kTwice) {
            Correct(quotient, remainder, c);
        }
    }

    static void Slide(Lanes& sums, __m128i head, __m128i tail, const Constants& c) {
        Carry(sums.quotientLow, sums.remainderLow, DeltaLow(head, tail), c);
        Carry(sums.quotientHigh, sums.remainderHigh, DeltaHigh(head, tail), c);
    }

    static Lanes LoadColumns(const ColumnSums& s, int32_t i) {
        return {LoadLanes(s.narrow + i), LoadLanes(s.narrow + i + 8), LoadLanes(s.remainder + i),
                LoadLanes(s.remainder + i + 8)};
    }
    static void StoreColumns(ColumnSums& s, int32_t i, const Lanes& sums) {
        StoreLanes(s.narrow + i, sums.quotientLow);
        StoreLanes(s.narrow + i + 8, sums.quotientHigh);
        StoreLanes(s.remainder + i, sums.remainderLow);
        StoreLanes(s.remainder + i + 8, sums.remainderHigh);
    }

    static uint8_t StepColumn(ColumnSums& s, int32_t i, int32_t delta, const WindowRounding& r) {
        QuotientAndRemainder carried{s.narrow[i], s.remainder[i]};
        const auto out = static_cast<uint8_t>(carried.quotient);
        SlideCarriedSum(carried, delta, r.carried);
        s.narrow[i] = static_cast<uint16_t>(carried.quotient);
        s.remainder[i] = static_cast<int16_t>(carried.remainder);
        return out;
    }
};

// The form type of each rounding form, and how its column sums start from the wide ones.
template <RoundingForm kForm>
struct FormOf {
    using Type = FractionTest;
    static constexpr auto StartColumns = &KeepWideSums;
};
template <>
struct FormOf<RoundingForm::kShortDivision> {
    using Type = ShortDivisionForm;
    static constexpr auto StartColumns = &NarrowToShortSums;
};
template <>
struct FormOf<RoundingForm::kCarriedOnce> {
    using Type = CarriedForm<false>;
    static constexpr auto StartColumns = &CarryColumnSums;
};
template <>
struct FormOf<RoundingForm::kCarriedTwice> {
    using Type = CarriedForm<true>;
    static constexpr auto StartColumns = &CarryColumnSums;
};

// ---- Rows: bands of sixteen lines, transposed ----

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
inline void TransposeBlock(__m128i x[16]) {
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
        TransposeBlock(block);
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
        TransposeBlock(block);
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

// Blurs a transposed band (sample x of line j at band[x * 16 + j]) along its lines and writes
// the sixteen output rows, sixteen samples of each at a time.
template <typename Form>
void BlurBand(const uint8_t* band, int32_t width, int32_t radius, const WindowRounding& rounding,
              uint8_t* rows, ptrdiff_t stride) {
    const typename Form::Constants constants(rounding);
    typename Form::Lanes lanes =
        Form::FromFirstWindow(FirstWindowSums(band, 16, width, radius), rounding);
    const int32_t last = width - 1;
    __m128i block[16];
    for (int32_t k = 0; k < width; k += 16) {
        const int32_t count = std::min(16, width - k);
        for (int32_t j = 0; j < count; ++j) {
            const int32_t at = k + j;
            const int32_t head = at < last - radius ? at + radius + 1 : last;
            const int32_t tail = at > radius ? at - radius : 0;
            block[j] = Form::Round(lanes, constants);
            Form::Slide(lanes, Load(band + head * 16), Load(band + tail * 16), constants);
        }
        TransposeOutOfBlock(block, count, rows, stride, k);
    }
}

// Row blur sixteen rows at a time: each band is transposed into `band` (width * 16 bytes), so
// that the sixteen rows run side by side in the lanes of one vector, and transposed back.
template <RoundingForm kForm>
void BlurRows(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows,
              const BlurPlan& plan, uint8_t* band) {
    const ptrdiff_t stride = width;
    int32_t row = 0;
    for (; row + 16 <= rows; row += 16) {
        TransposeIntoBand(source + row * stride, stride, width, band);
        BlurBand<typename FormOf<kForm>::Type>(band, width, plan.radius, plan.rounding,
                                               destination + row * stride, stride);
    }
    // Fewer than sixteen rows left: not worth a band.
    BlurRowsPortable(source + row * stride, destination + row * stride, width, rows - row, plan,
                     nullptr);
}

// sums.wide += row, sixteen columns a vector.
void AddRow(const uint8_t* row, ColumnSums& sums) {
    const int32_t vectorCount = sums.count & ~15;
    for (int32_t i = 0; i < vectorCount; i += 16) {
        __m128i wide[4];
        Widen(Load(row + i), wide);
        for (int q = 0; q < 4; ++q) {
            int32_t* lane = sums.wide + i + 4 * q;
            StoreLanes(lane, _mm_add_epi32(LoadLanes(lane), wide[q]));
        }
    }
    for (int32_t i = vectorCount; i < sums.count; ++i) {
        sums.wide[i] += row[i];
    }
}

size_t RowWorkBytes(int32_t width, int32_t) {
    return static_cast<size_t>(width) * 16u;  // the band
}

template <RoundingForm kForm>
BlurKernels KernelsOf() {
    return {&BlurRows<kForm>,       &AddRow,       FormOf<kForm>::StartColumns,
            &ColumnStepSse2<kForm>, &RowWorkBytes, false};
}

}  // namespace

template <RoundingForm kForm>
void ColumnStepSse2(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                    const WindowRounding& rounding) {
    using Form = typename FormOf<kForm>::Type;
    const typename Form::Constants constants(rounding);
    // A copy of the pointers that the stores to `out` cannot alias, so they stay in registers.
    ColumnSums s = sums;
    const int32_t vectorCount = s.count & ~15;
    for (int32_t i = 0; i < vectorCount; i += 16) {
        typename Form::Lanes lanes = Form::LoadColumns(s, i);
        Store(out + i, Form::Round(lanes, constants));
        Form::Slide(lanes, Load(head + i), Load(tail + i), constants);
        Form::StoreColumns(s, i, lanes);
    }
    for (int32_t i = vectorCount; i < s.count; ++i) {
        out[i] = Form::StepColumn(s, i, head[i] - tail[i], rounding);
    }
}

template void ColumnStepSse2<RoundingForm::kFractionTest>(const uint8_t*, const uint8_t*, uint8_t*,
                                                          ColumnSums&, const WindowRounding&);
template void ColumnStepSse2<RoundingForm::kShortDivision>(const uint8_t*, const uint8_t*, uint8_t*,
                                                           ColumnSums&, const WindowRounding&);
template void ColumnStepSse2<RoundingForm::kCarriedOnce>(const uint8_t*, const uint8_t*, uint8_t*,
                                                         ColumnSums&, const WindowRounding&);
template void ColumnStepSse2<RoundingForm::kCarriedTwice>(const uint8_t*, const uint8_t*, uint8_t*,
                                                          ColumnSums&, const WindowRounding&);

BlurKernels Sse2Kernels(RoundingForm form) {
    switch (form) {
        case RoundingForm::kShortDivision: return KernelsOf<RoundingForm::kShortDivision>();
        case RoundingForm::kCarriedOnce: return KernelsOf<RoundingForm::kCarriedOnce>();
        case RoundingForm::kCarriedTwice: return KernelsOf<RoundingForm::kCarriedTwice>();
        case RoundingForm::kFractionTest: break;
    }
    return KernelsOf<RoundingForm::kFractionTest>();
}

void RoundWindowSumsSse2(const int32_t* sums, int32_t count, float factor, uint8_t* out) {
    WindowRounding rounding;
    rounding.factor = factor;
    const FractionTest::Constants constants(rounding);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Sums s;
        for (int q = 0; q < 4; ++q) {
            s.lane[q] = LoadLanes(sums + i + 4 * q);
        }
        Store(out + i, FractionTest::Round(s, constants));
    }
    for (; i < count; ++i) {
        out[i] = static_cast<uint8_t>(RoundWindowSum(sums[i], factor));
    }
}

}  // namespace coverage::detail

#endif  // SIMD_SSE2

// Box-blur kernels with AVX2, taken at run time on processors that have it (HasAvx2Path). They
// do the SSE2 kernels' work on 32 lanes a register:
// - rows: bands of 32 rows, transposed into a ring of samples that stays in the first-level
//   cache; rows j and j + 16 share a register, one in each 128-bit half (unpack and pack stay
//   inside the halves, so each half runs the SSE2 kernel's steps);
// - columns: 32 columns a step, the sums in memory in column order as for the other paths.
// The rounding takes the same checked forms as the SSE2 kernels (16-bit division, carried
// quotient and remainder) or performs the same IEEE single-precision operations (no fused
// multiply-add: the target adds AVX2 only), so results are byte-identical to them and to the
// reference.
//
// As in the SSE2 kernels, each rounding form is one type (FractionTest, ShortDivisionForm,
// CarriedForm): its per-pass constants, the running sums of a band of rows (Rows: set up from
// the first windows, rounded, slid) and one step of 32 columns; the row and column kernels are
// written once over them.
#include "BoxBlurKernels.h"

#ifdef SIMD_AVX2

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "BoxBlurLimits.h"

namespace coverage::detail {
namespace {

SIMD_AVX2_TARGET inline __m256i LoadU(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
SIMD_AVX2_TARGET inline void StoreU(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
// 16 bytes at `low` in the low half, 16 at `high` in the high half.
SIMD_AVX2_TARGET inline __m256i LoadHalves(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// The sums of a band of 32 rows: lane[q] holds rows 4q..4q+3 in its low half and rows
// 16+4q..16+4q+3 in its high half (the order in which unpacking a 32-byte sample of the ring
// widens it).
struct BandSums {
    __m256i lane[4];
};

SIMD_AVX2_TARGET inline void Widen(__m256i bytes, __m256i out[4]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_unpacklo_epi8(bytes, zero);
    const __m256i high = _mm256_unpackhi_epi8(bytes, zero);
    out[0] = _mm256_unpacklo_epi16(low, zero);
    out[1] = _mm256_unpackhi_epi16(low, zero);
    out[2] = _mm256_unpacklo_epi16(high, zero);
    out[3] = _mm256_unpackhi_epi16(high, zero);
}

// head - tail of a band's 32 rows in 16-bit lanes: rows 0-7 and 16-23 (low) or rows 8-15 and
// 24-31 (high). The slides take each just before they use it, as in the SSE2 kernels.
SIMD_AVX2_TARGET inline __m256i DeltaLow(__m256i head, __m256i tail) {
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_sub_epi16(_mm256_unpacklo_epi8(head, zero), _mm256_unpacklo_epi8(tail, zero));
}
SIMD_AVX2_TARGET inline __m256i DeltaHigh(__m256i head, __m256i tail) {
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_sub_epi16(_mm256_unpackhi_epi8(head, zero), _mm256_unpackhi_epi8(tail, zero));
}

// Columns i..i+31 of a row as 16-bit lanes (i..i+15, i+16..i+31) and 32-bit lanes (i..i+7).
SIMD_AVX2_TARGET inline __m256i ShortColumns(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
SIMD_AVX2_TARGET inline __m256i WideColumns(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// packus interleaves two registers of sixteen 16-bit columns by eight columns; this undoes it.
SIMD_AVX2_TARGET inline __m256i InColumnOrder(__m256i packed) {
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

// ---- The fraction test: 32-bit sums, RoundWindowSum lane by lane ----

struct FractionTest {
    struct Constants {
        __m256 factor;
        SIMD_AVX2_TARGET explicit Constants(const WindowRounding& r)
            : factor(_mm256_set1_ps(r.factor)) {}
    };

    // lroundf of sum * factor in each 32-bit lane: product, truncation, exact fraction, +1 where
    // the fraction is at least one half.
    SIMD_AVX2_TARGET static __m256i Rounded(__m256i sum, __m256 factor) {
        const __m256 product = _mm256_mul_ps(_mm256_cvtepi32_ps(sum), factor);
        const __m256i truncated = _mm256_cvttps_epi32(product);
        const __m256 fraction = _mm256_sub_ps(product, _mm256_cvtepi32_ps(truncated));
        const __m256i roundUp =
            _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ));
        return _mm256_sub_epi32(truncated, roundUp);  // roundUp is all ones (-1) where set
    }

    // Four registers of eight sums packed to bytes inside each half: in each half the bytes come
    // out in the order of the four registers (four each).
    SIMD_AVX2_TARGET static __m256i RoundAndPack(const __m256i sums[4], __m256 factor) {
        __m256i rounded[4];
        for (int q = 0; q < 4; ++q) {
            rounded[q] = Rounded(sums[q], factor);
        }
        return _mm256_packus_epi16(_mm256_packs_epi32(rounded[0], rounded[1]),
                                   _mm256_packs_epi32(rounded[2], rounded[3]));
    }

    // Rounded sums of 32 columns in column order: the packs interleave groups of four columns,
    // the permutation undoes it.
    SIMD_AVX2_TARGET static __m256i RoundColumns(const int32_t* sums, __m256 factor) {
        const __m256i lanes[4] = {LoadU(sums), LoadU(sums + 8), LoadU(sums + 16), LoadU(sums + 24)};
        return _mm256_permutevar8x32_epi32(RoundAndPack(lanes, factor),
                                           _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    class Rows {
    public:
        SIMD_AVX2_TARGET Rows(const BandSums& first, const WindowRounding& r)
            : sums_(first), constants_(r) {}
        SIMD_AVX2_TARGET __m256i Round() const {
            return RoundAndPack(sums_.lane, constants_.factor);
        }
        SIMD_AVX2_TARGET void Slide(__m256i head, __m256i tail) {
            const __m256i low = DeltaLow(head, tail);
            const __m256i high = DeltaHigh(head, tail);
            // Sign-extend the 16-bit differences: duplicate each into both halves, shift by 16.
            sums_.lane[0] = _mm256_add_epi32(
                sums_.lane[0], _mm256_srai_epi32(_mm256_unpacklo_epi16(low, low), 16));
            sums_.lane[1] = _mm256_add_epi32(
                sums_.lane[1], _mm256_srai_epi32(_mm256_unpackhi_epi16(low, low), 16));
            sums_.lane[2] = _mm256_add_epi32(
                sums_.lane[2], _mm256_srai_epi32(_mm256_unpacklo_epi16(high, high), 16));
            sums_.lane[3] = _mm256_add_epi32(
                sums_.lane[3], _mm256_srai_epi32(_mm256_unpackhi_epi16(high, high), 16));
        }

    private:
        BandSums sums_;
        Constants constants_;
    };

    // Columns [i, i + 32): round the wide sums, then slide them.
    SIMD_AVX2_TARGET static void StepColumns(const uint8_t* head, const uint8_t* tail, uint8_t* out,
                                             const ColumnSums& s, int32_t i, const Constants& c) {
        int32_t* wide = s.wide + i;
        StoreU(out, RoundColumns(wide, c.factor));
        for (int q = 0; q < 4; ++q) {
            const int32_t at = 8 * q;
            StoreU(wide + at,
                   _mm256_add_epi32(LoadU(wide + at), _mm256_sub_epi32(WideColumns(head + at),
                                                                       WideColumns(tail + at))));
        }
    }
};

// ---- The short division: 16-bit sums, rounded by the checked multiply-high ----

struct ShortDivisionForm {
    struct Constants {
        __m256i add;
        __m256i multiplier;
        __m128i shift;
        SIMD_AVX2_TARGET explicit Constants(const WindowRounding& r)
            : add(_mm256_set1_epi16(static_cast<short>(r.division.add))),
              multiplier(_mm256_set1_epi16(static_cast<short>(r.division.multiplier))),
              shift(_mm_cvtsi32_si128(r.division.shift)) {}
    };

    SIMD_AVX2_TARGET static __m256i Quotient(__m256i sum, const Constants& c) {
        return _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(sum, c.add), c.multiplier),
                                c.shift);
    }

    // The band's sums in 16-bit lanes (low: rows 0-7 and 16-23, high: rows 8-15 and 24-31). Sums
    // stay below 2^16, so the lanes may wrap in between.
    class Rows {
    public:
        SIMD_AVX2_TARGET Rows(const BandSums& first, const WindowRounding& r)
            : low_(_mm256_packus_epi32(first.lane[0], first.lane[1])),
              high_(_mm256_packus_epi32(first.lane[2], first.lane[3])),
              constants_(r) {}
        SIMD_AVX2_TARGET __m256i Round() const {
            return _mm256_packus_epi16(Quotient(low_, constants_), Quotient(high_, constants_));
        }
        SIMD_AVX2_TARGET void Slide(__m256i head, __m256i tail) {
            low_ = _mm256_add_epi16(low_, DeltaLow(head, tail));
            high_ = _mm256_add_epi16(high_, DeltaHigh(head, tail));
        }

    private:
        __m256i low_;
        __m256i high_;
        Constants constants_;
    };

    // Columns [i, i + 32): round the 16-bit sums, then slide them.
    SIMD_AVX2_TARGET static void StepColumns(const uint8_t* head, const uint8_t* tail, uint8_t* out,
                                             const ColumnSums& s, int32_t i, const Constants& c) {
        uint16_t* narrow = s.narrow + i;
        __m256i low = LoadU(narrow);
        __m256i high = LoadU(narrow + 16);
        StoreU(out, InColumnOrder(_mm256_packus_epi16(Quotient(low, c), Quotient(high, c))));
        low = _mm256_add_epi16(low, _mm256_sub_epi16(ShortColumns(head), ShortColumns(tail)));
        high = _mm256_add_epi16(high,
                                _mm256_sub_epi16(ShortColumns(head + 16), ShortColumns(tail + 16)));
        StoreU(narrow, low);
        StoreU(narrow + 16, high);
    }
};

// ---- The carried quotient: quotient and remainder in 16-bit lanes (CarriedDivision) ----

template <bool kTwice>
struct CarriedForm {
    struct Constants {
        __m256i divisor;
        __m256i largestRemainder;
        SIMD_AVX2_TARGET explicit Constants(const WindowRounding& r)
            : divisor(_mm256_set1_epi16(static_cast<short>(r.carried.divisor))),
              largestRemainder(_mm256_set1_epi16(static_cast<short>(r.carried.divisor - 1))) {}
    };

    // A remainder that left 0..divisor-1 goes back by one divisor, and its quotient takes a step:
    // `step` is +1 past the top and -1 below zero.
    SIMD_AVX2_TARGET static void Correct(__m256i& quotient, __m256i& remainder,
                                         const Constants& c) {
        const __m256i step = _mm256_sub_epi16(_mm256_srai_epi16(remainder, 15),
                                              _mm256_cmpgt_epi16(remainder, c.largestRemainder));
        quotient = _mm256_add_epi16(quotient, step);
        remainder = _mm256_sub_epi16(remainder, _mm256_sign_epi16(c.divisor, step));
    }

    // quotient, remainder += delta (-255..255), corrected once, or twice for divisors below 256.
    SIMD_AVX2_TARGET static void Carry(__m256i& quotient, __m256i& remainder, __m256i delta,
                                       const Constants& c) {
        remainder = _mm256_add_epi16(remainder, delta);
        Correct(quotient, remainder, c);
        if (kTwice) {
            Correct(quotient, remainder, c);
        }
    }

    // The band's quotients and remainders in 16-bit lanes (rows as for the short division).
    class Rows {
    public:
        SIMD_AVX2_TARGET Rows(const BandSums& first, const WindowRounding& r) : constants_(r) {
            int32_t sums[4][8];
            int32_t quotients[4][8];
            int32_t remainders[4][8];
            for (int q = 0; q < 4; ++q) {
                StoreU(sums[q], first.lane[q]);
                for (int i = 0; i < 8; ++i) {
                    const QuotientAndRemainder carried = CarrySum(sums[q][i], r.carried);
                    quotients[q][i] = carried.quotient;
                    remainders[q][i] = carried.remainder;
                }
            }
            quotientLow_ = _mm256_packus_epi32(LoadU(quotients[0]), LoadU(quotients[1]));
            quotientHigh_ = _mm256_packus_epi32(LoadU(quotients[2]), LoadU(quotients[3]));
            remainderLow_ = _mm256_packus_epi32(LoadU(remainders[0]), LoadU(remainders[1]));
            remainderHigh_ = _mm256_packus_epi32(LoadU(remainders[2]), LoadU(remainders[3]));
        }
        SIMD_AVX2_TARGET __m256i Round() const {
            return _mm256_packus_epi16(quotientLow_, quotientHigh_);
        }
        SIMD_AVX2_TARGET void Slide(__m256i head, __m256i tail) {
            Carry(quotientLow_, remainderLow_, DeltaLow(head, tail), constants_);
            Carry(quotientHigh_, remainderHigh_, DeltaHigh(head, tail), constants_);
        }

    private:
        __m256i quotientLow_;
        __m256i quotientHigh_;
        __m256i remainderLow_;
        __m256i remainderHigh_;
        Constants constants_;
    };

    // Columns [i, i + 32): the quotients are the output; then carry the slide.
    SIMD_AVX2_TARGET static void StepColumns(const uint8_t* head, const uint8_t* tail, uint8_t* out,
                                             const ColumnSums& s, int32_t i, const Constants& c) {
        uint16_t* quotient = s.narrow + i;
        int16_t* remainder = s.remainder + i;
        __m256i quotientLow = LoadU(quotient);
        __m256i quotientHigh = LoadU(quotient + 16);
        __m256i remainderLow = LoadU(remainder);
        __m256i remainderHigh = LoadU(remainder + 16);
        StoreU(out, InColumnOrder(_mm256_packus_epi16(quotientLow, quotientHigh)));
        Carry(quotientLow, remainderLow, _mm256_sub_epi16(ShortColumns(head), ShortColumns(tail)),
              c);
        Carry(quotientHigh, remainderHigh,
              _mm256_sub_epi16(ShortColumns(head + 16), ShortColumns(tail + 16)), c);
        StoreU(quotient, quotientLow);
        StoreU(quotient + 16, quotientHigh);
        StoreU(remainder, remainderLow);
        StoreU(remainder + 16, remainderHigh);
    }
};

// The form type of each rounding form; the column sums start as in the SSE2 kernels.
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

// ---- Rows: bands of 32 lines, rows j and j + 16 in the two halves of each register ----

// One round of a 16 x 16 byte transpose in each half (see TransposeBlock of the SSE2 kernels).
SIMD_AVX2_TARGET inline void InterleaveRound(const __m256i in[16], __m256i out[16]) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = _mm256_unpacklo_epi8(in[i], in[i + 8]);
        out[2 * i + 1] = _mm256_unpackhi_epi8(in[i], in[i + 8]);
    }
}

SIMD_AVX2_TARGET inline void TransposeHalves(__m256i x[16]) {
    __m256i t[16];
    InterleaveRound(x, t);
    InterleaveRound(t, x);
    InterleaveRound(x, t);
    InterleaveRound(t, x);
}

// TransposeHalves with the last round stored straight to `to` (16 results of 32 bytes): the
// block is in memory by then anyway, and GCC turns a loop of stores after the transpose into a
// string copy of it.
SIMD_AVX2_TARGET inline void TransposeHalvesInto(__m256i x[16], uint8_t* to) {
    __m256i t[16];
    InterleaveRound(x, t);
    InterleaveRound(t, x);
    InterleaveRound(x, t);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        StoreU(to + 64 * i, _mm256_unpacklo_epi8(t[i], t[i + 8]));
        StoreU(to + 64 * i + 32, _mm256_unpackhi_epi8(t[i], t[i + 8]));
    }
}

// A band of up to 32 rows blurred along its rows. The band is transposed, 64 samples at a time
// just ahead of the windows' heads, into a ring of samples (sample x: 32 bytes, one per row), so
// that what the running sums read stays in the first-level cache; the outputs go back through the
// same transpose. Rows of a wide map lie a multiple of 4 KiB apart and share the cache's sets, so
// both directions copy whole 64-byte pieces of each row through a small staging block rather
// than touching every row sixteen bytes at a time.
class RowBand {
public:
    static constexpr int32_t kPiece = 64;

    // `in[j]` and `out[j]` are row j of the band; rows past `rows` read row rows - 1 and are
    // not written.
    SIMD_AVX2_TARGET RowBand(const uint8_t* const in[32], uint8_t* const out[32], int32_t rows,
                             int32_t width, int32_t radius, uint8_t* ring, int32_t ringSamples)
        : in_(in),
          out_(out),
          rows_(rows),
          width_(width),
          radius_(radius),
          ring_(ring),
          mask_(ringSamples - 1) {}

    template <typename Lanes>
    SIMD_AVX2_TARGET void Blur(const WindowRounding& rounding) {
        const int32_t last = width_ - 1;
        Lanes lanes(FirstWindowSums(), rounding);
        __m256i block[16];
        for (int32_t piece = 0; piece < width_; piece += kPiece) {
            const int32_t pieceEnd = std::min(width_, piece + kPiece);
            for (int32_t k = piece; k < pieceEnd; k += 16) {
                const int32_t count = std::min(16, width_ - k);
                for (int32_t j = 0; j < count; ++j) {
                    const int32_t at = k + j;
                    const int32_t head = at < last - radius_ ? at + radius_ + 1 : last;
                    const int32_t tail = at > radius_ ? at - radius_ : 0;
                    if (head >= produced_) {
                        Produce();
                    }
                    block[j] = lanes.Round();
                    lanes.Slide(Sample(head), Sample(tail));
                }
                StageOutputs(block, k - piece, count);
            }
            WritePiece(piece, pieceEnd - piece);
        }
    }

private:
    SIMD_AVX2_TARGET __m256i Sample(int32_t x) const { return LoadU(ring_ + (x & mask_) * 32); }

    // Sixteen samples, at `at` of each of the 32 rows given, into the ring at sample x.
    SIMD_AVX2_TARGET void TransposeIn(const uint8_t* const* rows, ptrdiff_t at, int32_t x) {
        __m256i block[16];
        for (int j = 0; j < 16; ++j) {
            block[j] = LoadHalves(rows[j] + at, rows[j + 16] + at);
        }
        // Sample x + i of rows 0-15 (low half) and 16-31 (high half) to slot x + i; x is a
        // multiple of 16 slots, so the block never wraps.
        TransposeHalvesInto(block, ring_ + (x & mask_) * 32);
    }

    // The next 64 samples (or what is left of the line) into the ring.
    SIMD_AVX2_TARGET void Produce() {
        const int32_t x = produced_;
        if (x + kPiece <= width_) {
            // 32 rows far apart are more streams than the hardware prefetcher follows: ask for the
            // piece after next of each row now, so that it is there when its turn comes. Into the
            // second-level cache: in the first, the rows' pieces share one set and would evict
            // each other.
            const bool prefetch = x + 3 * kPiece <= width_;
            const uint8_t* staged[32];
            for (int j = 0; j < 32; ++j) {
                if (prefetch) {
                    _mm_prefetch(reinterpret_cast<const char*>(in_[j] + x + 2 * kPiece),
                                 _MM_HINT_T1);
                }
                StoreU(inStage_[j], LoadU(in_[j] + x));
                StoreU(inStage_[j] + 32, LoadU(in_[j] + x + 32));
                staged[j] = inStage_[j];
            }
            for (int32_t i = 0; i < kPiece; i += 16) {
                TransposeIn(staged, i, x + i);
            }
            produced_ = x + kPiece;
            return;
        }
        int32_t i = x;
        for (; i + 16 <= width_; i += 16) {
            TransposeIn(in_, i, i);
        }
        uint8_t* to = ring_ + (i & mask_) * 32;
        for (int32_t n = 0; n < width_ - i; ++n) {
            for (int j = 0; j < 32; ++j) {
                to[n * 32 + j] = in_[j][i + n];
            }
        }
        produced_ = width_;
    }

    // Sums of the first window: r copies of sample 0, samples 0..min(r, last), and r - last
    // copies of the last sample when the radius is longer than the line.
    SIMD_AVX2_TARGET BandSums FirstWindowSums() {
        const int32_t last = width_ - 1;
        const int32_t inside = std::min(radius_, last);
        const int32_t extra = radius_ > last ? radius_ - last : 0;
        while (produced_ <= inside) {
            Produce();
        }
        BandSums sums;
        __m256i wide[4];
        Widen(Sample(0), wide);
        for (int q = 0; q < 4; ++q) {
            sums.lane[q] = _mm256_mullo_epi32(wide[q], _mm256_set1_epi32(radius_));
        }
        for (int32_t p = 0; p <= inside; ++p) {
            Widen(Sample(p), wide);
            for (int q = 0; q < 4; ++q) {
                sums.lane[q] = _mm256_add_epi32(sums.lane[q], wide[q]);
            }
        }
        if (extra > 0) {
            Widen(Sample(last), wide);
            const __m256i copies = _mm256_set1_epi32(extra);
            for (int q = 0; q < 4; ++q) {
                sums.lane[q] = _mm256_add_epi32(sums.lane[q], _mm256_mullo_epi32(wide[q], copies));
            }
        }
        return sums;
    }

    // block[i] holds output `at + i` of the piece for the 32 rows: into the staging rows.
    SIMD_AVX2_TARGET void StageOutputs(__m256i block[16], int32_t at, int32_t count) {
        if (count == 16) {
            TransposeHalves(block);  // block[j]: row j (low), row j + 16 (high), 16 outputs
            for (int j = 0; j < 16; ++j) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(outStage_[j] + at),
                                 _mm256_castsi256_si128(block[j]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(outStage_[j + 16] + at),
                                 _mm256_extracti128_si256(block[j], 1));
            }
            return;
        }
        uint8_t values[16][32];
        for (int32_t i = 0; i < count; ++i) {
            StoreU(values[i], block[i]);
        }
        for (int j = 0; j < 32; ++j) {
            for (int32_t i = 0; i < count; ++i) {
                outStage_[j][at + i] = values[i][j];
            }
        }
    }

    // The staged outputs [0, count) into the rows at `piece`.
    SIMD_AVX2_TARGET void WritePiece(int32_t piece, int32_t count) {
        for (int32_t j = 0; j < rows_; ++j) {
            if (count == kPiece) {
                StoreU(out_[j] + piece, LoadU(outStage_[j]));
                StoreU(out_[j] + piece + 32, LoadU(outStage_[j] + 32));
            } else {
                std::memcpy(out_[j] + piece, outStage_[j], static_cast<size_t>(count));
            }
        }
    }

    const uint8_t* const* in_;
    uint8_t* const* out_;
    int32_t rows_;
    int32_t width_;
    int32_t radius_;
    uint8_t* ring_;
    int32_t mask_;
    int32_t produced_ = 0;  // samples [0, produced_) have been through the ring
    // 64 bytes of each row on their way into the ring, and out of the transposes into the rows.
    uint8_t inStage_[32][kPiece];
    uint8_t outStage_[32][kPiece];
};

// Row blur 32 rows at a time, rows j and j + 16 in the two halves of each register (a last band
// of fewer rows takes the same route without writing the missing ones). Each band is transposed
// into `ring` (RowWorkBytes) 64 samples at a time just ahead of the windows.
template <RoundingForm kForm>
SIMD_AVX2_TARGET void BlurRows(const uint8_t* source, uint8_t* destination, int32_t width,
                               int32_t rows, const BlurPlan& plan, uint8_t* ring) {
    const ptrdiff_t stride = width;
    const int32_t ringSamples = Avx2RowRingSamples(width, plan.radius);
    for (int32_t row = 0; row < rows; row += 32) {
        const int32_t count = std::min(32, rows - row);
        const uint8_t* in[32];
        uint8_t* out[32];
        for (int32_t j = 0; j < 32; ++j) {
            const ptrdiff_t at = row + std::min(j, count - 1);
            in[j] = source + at * stride;
            out[j] = destination + at * stride;
        }
        RowBand band(in, out, count, width, plan.radius, ring, ringSamples);
        band.Blur<typename FormOf<kForm>::Type::Rows>(plan.rounding);
    }
}

// sums.wide += row, eight columns a step (the first windows' sums).
SIMD_AVX2_TARGET void AddRow(const uint8_t* row, ColumnSums& sums) {
    const int32_t vectorCount = sums.count & ~7;
    for (int32_t i = 0; i < vectorCount; i += 8) {
        StoreU(sums.wide + i, _mm256_add_epi32(LoadU(sums.wide + i), WideColumns(row + i)));
    }
    for (int32_t i = vectorCount; i < sums.count; ++i) {
        sums.wide[i] += row[i];
    }
}

// One output row of a column blur, 32 columns a step in column order; the last columns (fewer
// than 32) with the SSE2 step.
template <RoundingForm kForm>
SIMD_AVX2_TARGET void ColumnStep(const uint8_t* head, const uint8_t* tail, uint8_t* out,
                                 ColumnSums& sums, const WindowRounding& rounding) {
    using Form = typename FormOf<kForm>::Type;
    const typename Form::Constants constants(rounding);
    // A copy of the pointers that the stores to `out` cannot alias, so they stay in registers.
    const ColumnSums s = sums;
    const int32_t vectorCount = s.count & ~31;
    for (int32_t i = 0; i < vectorCount; i += 32) {
        Form::StepColumns(head + i, tail + i, out + i, s, i, constants);
    }
    ColumnSums rest{s.wide + vectorCount, s.narrow + vectorCount, s.remainder + vectorCount,
                    s.count - vectorCount};
    ColumnStepSse2<kForm>(head + vectorCount, tail + vectorCount, out + vectorCount, rest,
                          rounding);
}

size_t RowWorkBytes(int32_t width, int32_t radius) {
    return static_cast<size_t>(Avx2RowRingSamples(width, radius)) * 32u;  // the ring
}

template <RoundingForm kForm>
BlurKernels KernelsOf() {
    return {&BlurRows<kForm>,   &AddRow,       FormOf<kForm>::StartColumns,
            &ColumnStep<kForm>, &RowWorkBytes, false};
}

}  // namespace

BlurKernels Avx2Kernels(RoundingForm form) {
    switch (form) {
        case RoundingForm::kShortDivision: return KernelsOf<RoundingForm::kShortDivision>();
        case RoundingForm::kCarriedOnce: return KernelsOf<RoundingForm::kCarriedOnce>();
        case RoundingForm::kCarriedTwice: return KernelsOf<RoundingForm::kCarriedTwice>();
        case RoundingForm::kFractionTest: break;
    }
    return KernelsOf<RoundingForm::kFractionTest>();
}

SIMD_AVX2_TARGET void RoundWindowSumsAvx2(const int32_t* sums, int32_t count, float factor,
                                          uint8_t* out) {
    const __m256 factors = _mm256_set1_ps(factor);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        StoreU(out + i, FractionTest::RoundColumns(sums + i, factors));
    }
    RoundWindowSumsSse2(sums + i, count - i, factor, out + i);
}

int32_t Avx2RowRingSamples(int32_t width, int32_t radius) {
    // The window, a sample either side and the 64 samples Produce may be ahead of the oldest tail
    // still to be read. A line shorter than that is held whole.
    const int64_t needed = std::min<int64_t>(width, 2 * int64_t{radius} + 2) + 64;
    int32_t samples = 64;
    while (samples < needed) {
        samples *= 2;
    }
    return samples;
}

}  // namespace coverage::detail

#endif  // SIMD_AVX2

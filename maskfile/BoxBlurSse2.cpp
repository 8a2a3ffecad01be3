// Box-blur kernels with SSE2: sixteen lines side by side in the byte lanes of one vector, the
// running sums in four vectors of 32-bit lanes. The rounding performs, lane by lane, the same
// IEEE single-precision operations as RoundWindowSum, so results are identical to the portable
// kernels and to the reference.
#include "BoxBlurKernels.h"

#ifdef SVG_SSE2

#include <algorithm>
#include <cstddef>

#include "BoxBlurLimits.h"

namespace maskfile::detail {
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
inline void Slide(Sums& sums, __m128i head, __m128i tail) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i diffLow = _mm_sub_epi16(_mm_unpacklo_epi8(head, zero), _mm_unpacklo_epi8(tail, zero));
    const __m128i diffHigh = _mm_sub_epi16(_mm_unpackhi_epi8(head, zero), _mm_unpackhi_epi8(tail, zero));
    // Sign-extend the 16-bit differences: duplicate each into both halves, shift right by 16.
    sums.lane[0] = _mm_add_epi32(sums.lane[0], _mm_srai_epi32(_mm_unpacklo_epi16(diffLow, diffLow), 16));
    sums.lane[1] = _mm_add_epi32(sums.lane[1], _mm_srai_epi32(_mm_unpackhi_epi16(diffLow, diffLow), 16));
    sums.lane[2] = _mm_add_epi32(sums.lane[2], _mm_srai_epi32(_mm_unpacklo_epi16(diffHigh, diffHigh), 16));
    sums.lane[3] = _mm_add_epi32(sums.lane[3], _mm_srai_epi32(_mm_unpackhi_epi16(diffHigh, diffHigh), 16));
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
    const __m128i low = _mm_packs_epi32(RoundFour(sums.lane[0], factor), RoundFour(sums.lane[1], factor));
    const __m128i high = _mm_packs_epi32(RoundFour(sums.lane[2], factor), RoundFour(sums.lane[3], factor));
    return _mm_packus_epi16(low, high);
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
    sums.low = _mm_add_epi16(sums.low, _mm_sub_epi16(_mm_unpacklo_epi8(head, zero), _mm_unpacklo_epi8(tail, zero)));
    sums.high = _mm_add_epi16(sums.high, _mm_sub_epi16(_mm_unpackhi_epi8(head, zero), _mm_unpackhi_epi8(tail, zero)));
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

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// In-place transpose of a 16 x 16 byte block (x[row] byte col -> x[col] byte row). Each round
// interleaves row i with row i + 8, which rotates the 8-bit (row, column) index by one bit;
// four rounds swap row and column.
inline void Transpose16(__m128i x[16]) {
    for (int round = 0; round < 4; ++round) {
        __m128i t[16];
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
            t[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
        }
        for (int i = 0; i < 16; ++i) {
            x[i] = t[i];
        }
    }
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

}  // namespace

void BlurRowsSse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t firstRow,
                  int32_t lastRow, int32_t radius, float factor, uint8_t* band) {
    const __m128 factors = _mm_set1_ps(factor);
    const ShortDivision division = FindShortDivision(radius);
    const ShortRounding shortRounding(division);
    const ptrdiff_t stride = width;
    const int32_t last = width - 1;
    int32_t row = firstRow;
    for (; row + 16 <= lastRow; row += 16) {
        TransposeIntoBand(source + row * stride, stride, width, band);
        Sums sums = FirstWindowSums(band, 16, width, radius);
        ShortSums shortSums = Narrow(sums);
        __m128i block[16];
        int32_t filled = 0;
        for (int32_t k = 0; k < width; ++k) {
            const int32_t head = k < last - radius ? k + radius + 1 : last;
            const int32_t tail = k > radius ? k - radius : 0;
            if (division.usable) {
                block[filled++] = RoundSixteenShort(shortSums, shortRounding);
                SlideShort(shortSums, Load(band + head * 16), Load(band + tail * 16));
            } else {
                block[filled++] = RoundSixteen(sums, factors);
                Slide(sums, Load(band + head * 16), Load(band + tail * 16));
            }
            if (filled == 16) {
                TransposeOutOfBlock(block, 16, destination + row * stride, stride, k - 15);
                filled = 0;
            }
        }
        if (filled > 0) {
            TransposeOutOfBlock(block, filled, destination + row * stride, stride, width - filled);
        }
    }
    // Fewer than sixteen rows left: not worth a band.
    BlurRowsPortable(source, destination, width, row, lastRow, radius, factor, nullptr);
}

void BlurColumnsSse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                     int32_t firstColumn, int32_t lastColumn, int32_t radius, float factor) {
    // Blocks of 1024 columns: 4 KiB of sums beside three 1 KiB row segments per step.
    constexpr int32_t kBlock = 1024;
    alignas(16) int32_t sums[kBlock];
    alignas(16) uint16_t shortSums[kBlock];
    const __m128 factors = _mm_set1_ps(factor);
    const ShortDivision division = FindShortDivision(radius);
    const ShortRounding shortRounding(division);
    const ptrdiff_t stride = width;
    const int32_t last = height - 1;
    for (int32_t x0 = firstColumn; x0 < lastColumn; x0 += kBlock) {
        const int32_t count = std::min(kBlock, lastColumn - x0);
        const int32_t vectorCount = count & ~15;
        const uint8_t* base = source + x0;
        // First windows row by row, so the set-up streams rows like the main loop does.
        const int32_t inside = std::min(radius, last);
        const int32_t extra = radius > last ? radius - last : 0;
        const uint8_t* lastRow = base + last * stride;
        for (int32_t i = 0; i < count; ++i) {
            sums[i] = radius * static_cast<int32_t>(base[i]) + extra * static_cast<int32_t>(lastRow[i]);
        }
        for (int32_t p = 0; p <= inside; ++p) {
            const uint8_t* row = base + p * stride;
            for (int32_t i = 0; i < vectorCount; i += 16) {
                __m128i wide[4];
                Widen(Load(row + i), wide);
                for (int q = 0; q < 4; ++q) {
                    __m128i* lane = reinterpret_cast<__m128i*>(sums + i + 4 * q);
                    _mm_store_si128(lane, _mm_add_epi32(_mm_load_si128(lane), wide[q]));
                }
            }
            for (int32_t i = vectorCount; i < count; ++i) {
                sums[i] += row[i];
            }
        }
        if (division.usable) {
            for (int32_t i = 0; i < count; ++i) {
                shortSums[i] = static_cast<uint16_t>(sums[i]);
            }
            for (int32_t k = 0; k < height; ++k) {
                const uint8_t* head = base + (k < last - radius ? k + radius + 1 : last) * stride;
                const uint8_t* tail = base + (k > radius ? k - radius : 0) * stride;
                uint8_t* out = destination + x0 + k * stride;
                for (int32_t i = 0; i < vectorCount; i += 16) {
                    __m128i* lanes = reinterpret_cast<__m128i*>(shortSums + i);
                    ShortSums s{_mm_load_si128(lanes), _mm_load_si128(lanes + 1)};
                    Store(out + i, RoundSixteenShort(s, shortRounding));
                    SlideShort(s, Load(head + i), Load(tail + i));
                    _mm_store_si128(lanes, s.low);
                    _mm_store_si128(lanes + 1, s.high);
                }
                for (int32_t i = vectorCount; i < count; ++i) {
                    out[i] = static_cast<uint8_t>(
                        ((shortSums[i] + division.add) * division.multiplier) >> (16 + division.shift));
                    shortSums[i] = static_cast<uint16_t>(shortSums[i] + head[i] - tail[i]);
                }
            }
            continue;
        }
        for (int32_t k = 0; k < height; ++k) {
            const uint8_t* head = base + (k < last - radius ? k + radius + 1 : last) * stride;
            const uint8_t* tail = base + (k > radius ? k - radius : 0) * stride;
            uint8_t* out = destination + x0 + k * stride;
            for (int32_t i = 0; i < vectorCount; i += 16) {
                Sums s;
                for (int q = 0; q < 4; ++q) {
                    s.lane[q] = _mm_load_si128(reinterpret_cast<const __m128i*>(sums + i + 4 * q));
                }
                Store(out + i, RoundSixteen(s, factors));
                Slide(s, Load(head + i), Load(tail + i));
                for (int q = 0; q < 4; ++q) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(sums + i + 4 * q), s.lane[q]);
                }
            }
            for (int32_t i = vectorCount; i < count; ++i) {
                out[i] = static_cast<uint8_t>(RoundWindowSum(sums[i], factor));
                sums[i] += head[i] - tail[i];
            }
        }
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

}  // namespace maskfile::detail

#endif  // SVG_SSE2

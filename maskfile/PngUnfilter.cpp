#include "PngUnfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELCORA_PNG_SSE2 1
#endif

namespace maskfile {

namespace {

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

#ifdef VELCORA_PNG_SSE2
__m128i Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
void Store4(uint8_t* p, __m128i v) {
    const int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
}

// Each pixel depends on the one to its left, so the four bytes of a pixel go together: sixteen
// bit lanes, the left pixel kept in a register.
void Sub4(const uint8_t* raw, uint8_t* row, size_t length) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < length; i += 4) {
        left = _mm_add_epi8(Load4(raw + i), left);
        Store4(row + i, left);
    }
}

void Average4(const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length) {
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;
    for (size_t i = 0; i < length; i += 4) {
        const __m128i up = _mm_unpacklo_epi8(Load4(prior + i), zero);
        const __m128i bytes = _mm_unpacklo_epi8(Load4(raw + i), zero);
        const __m128i average = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
        left = _mm_and_si128(_mm_add_epi16(bytes, average), _mm_set1_epi16(0xFF));
        Store4(row + i, _mm_packus_epi16(left, left));
    }
}

// Sixteen bytes at a time; each load comes before the store that may overwrite it when the row
// moves down in place.
void Up16(const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length) {
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i sum =
            _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
    }
    for (; i < length; ++i) row[i] = uint8_t(raw[i] + prior[i]);
}

// Each pixel waits for the one to its left, so only the steps that use it count: everything that
// depends on the row above alone (b, c, |b - c|) is worked out beside that chain.
// One Paeth step on 16-bit lanes: the new left pixel from the filtered bytes, the left (a), upper
// (b) and upper-left (c) pixels.
inline __m128i PaethStep(__m128i bytes, __m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i e = _mm_sub_epi16(b, c);  // p - a
    const __m128i pa = _mm_max_epi16(e, _mm_sub_epi16(zero, e));
    const __m128i eMinusC = _mm_sub_epi16(e, c), cMinusE = _mm_sub_epi16(c, e);
    const __m128i pb = _mm_max_epi16(_mm_sub_epi16(a, c), _mm_sub_epi16(c, a));  // |p - b|
    const __m128i pc =
        _mm_max_epi16(_mm_add_epi16(a, eMinusC), _mm_sub_epi16(cMinusE, a));  // |p - c|
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    // b where pb <= pc, else c.
    const __m128i bOrC = _mm_add_epi16(c, _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), e));
    const __m128i predictor = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
    return _mm_and_si128(_mm_add_epi16(bytes, predictor), _mm_set1_epi16(0xFF));
}

inline __m128i Widen(const uint8_t* p) {
    return _mm_unpacklo_epi8(Load4(p), _mm_setzero_si128());
}

void Paeth4(const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length) {
    __m128i a = _mm_setzero_si128(), c = a;  // left and upper left
    for (size_t i = 0; i < length; i += 4) {
        const __m128i b = Widen(prior + i);
        a = PaethStep(Widen(raw + i), a, b, c);
        c = b;
        Store4(row + i, _mm_packus_epi16(a, a));
    }
}
#endif

}  // namespace

#ifdef VELCORA_PNG_SSE2
namespace {

// Rows [0, kRows) of a Paeth run, row k at pixel x - 2k in step x, so that the pixel above it
// (row k - 1 at the same x) was finished two steps before. Lanes 0..3 of register p hold row 2p,
// lanes 4..7 row 2p + 1: each register is one dependent chain, and the chains of different
// registers run side by side in the core. A lane group outside its row (before its first pixel,
// after its last, or past kRows) sees zeros, which is what the next pixel's left edge needs.
// kChecked steps test each row's bounds; the middle steps, where every row is inside, do not.
template <int kRows, bool kChecked>
void PaethRowSteps(const uint8_t* const* raw, uint8_t* const* row, const uint8_t* prior, size_t w,
                   size_t from, size_t to, __m128i* a, __m128i* c) {
    constexpr int kRegisters = (kRows + 1) / 2;
    const __m128i zero = _mm_setzero_si128();
    for (size_t x = from; x < to; ++x) {
        for (int p = 0; p < kRegisters; ++p) {
            __m128i b[2] = {zero, zero}, bytes[2] = {zero, zero};
            bool live[2] = {false, false};
            for (int h = 0; h < 2; ++h) {
                const int k = 2 * p + h;
                if (k >= kRows) continue;
                live[h] = !kChecked || (x >= size_t(2 * k) && x - size_t(2 * k) < w);
                if (!live[h]) continue;
                const size_t at = 4 * (x - size_t(2 * k));
                b[h] = Widen((k == 0 ? prior : row[k - 1]) + at);
                bytes[h] = Widen(raw[k] + at);
            }
            const __m128i upper = _mm_unpacklo_epi64(b[0], b[1]);
            a[p] = PaethStep(_mm_unpacklo_epi64(bytes[0], bytes[1]), a[p], upper, c[p]);
            c[p] = upper;
            const __m128i packed = _mm_packus_epi16(a[p], a[p]);
            if (live[0]) Store4(row[2 * p] + 4 * (x - size_t(4 * p)), packed);
            if (live[1])
                Store4(row[2 * p + 1] + 4 * (x - size_t(4 * p + 2)), _mm_srli_si128(packed, 4));
        }
    }
}

template <int kRows>
void PaethRows(const uint8_t* const* raw, uint8_t* const* row, const uint8_t* prior, size_t w) {
    __m128i a[(kRows + 1) / 2] = {}, c[(kRows + 1) / 2] = {};
    const size_t steps = w + 2 * (kRows - 1);
    const size_t allInside = 2 * (kRows - 1);  // first step at which the last row has begun
    if (w <= allInside) {
        PaethRowSteps<kRows, true>(raw, row, prior, w, 0, steps, a, c);
        return;
    }
    PaethRowSteps<kRows, true>(raw, row, prior, w, 0, allInside, a, c);
    PaethRowSteps<kRows, false>(raw, row, prior, w, allInside, w, a, c);
    PaethRowSteps<kRows, true>(raw, row, prior, w, w, steps, a, c);
}

}  // namespace
#endif

void UnfilterPaethRows(int count, const uint8_t* const* raw, uint8_t* const* row,
                       const uint8_t* prior, size_t length) {
#ifdef VELCORA_PNG_SSE2
    const size_t w = length / 4;
    if (count == 2) return PaethRows<2>(raw, row, prior, w);
    if (count == 3) return PaethRows<3>(raw, row, prior, w);
    if (count == 4) return PaethRows<4>(raw, row, prior, w);
#endif
    for (int k = 0; k < count; ++k) Unfilter(4, raw[k], row[k], k ? row[k - 1] : prior, length, 4);
}

void UnfilterReference(int type, const uint8_t* raw, uint8_t* row, const uint8_t* prior,
                       size_t length, size_t bpp) {
    for (size_t i = 0; i < length; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior ? prior[i] : 0;
        const int c = prior && i >= bpp ? prior[i - bpp] : 0;
        int predictor = 0;
        if (type == 1) {
            predictor = a;
        } else if (type == 2) {
            predictor = b;
        } else if (type == 3) {
            predictor = (a + b) >> 1;
        } else if (type == 4) {
            predictor = Paeth(a, b, c);
        }
        row[i] = uint8_t(raw[i] + predictor);
    }
}

void Unfilter(int type, const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length,
              size_t bpp) {
    if (type == 0 || (type == 2 && !prior)) {
        if (row != raw) std::memmove(row, raw, length);
        return;
    }
    if (type == 2) {
#ifdef VELCORA_PNG_SSE2
        return Up16(raw, row, prior, length);
#else
        for (size_t i = 0; i < length; ++i) row[i] = uint8_t(raw[i] + prior[i]);
        return;
#endif
    }
    const size_t head = bpp < length ? bpp : length;
    if (type == 1 || !prior) {
        // Sub; and average and Paeth against a row of zeros: (a >> 1) and a.
#ifdef VELCORA_PNG_SSE2
        if (type != 3 && bpp == 4 && length % 4 == 0) return Sub4(raw, row, length);
#endif
        for (size_t i = 0; i < head; ++i) row[i] = raw[i];
        if (type == 3) {
            for (size_t i = bpp; i < length; ++i) row[i] = uint8_t(raw[i] + (row[i - bpp] >> 1));
        } else {
            for (size_t i = bpp; i < length; ++i) row[i] = uint8_t(raw[i] + row[i - bpp]);
        }
        return;
    }
#ifdef VELCORA_PNG_SSE2
    if (bpp == 4 && length % 4 == 0) {
        if (type == 3) return Average4(raw, row, prior, length);
        return Paeth4(raw, row, prior, length);
    }
#endif
    UnfilterReference(type, raw, row, prior, length, bpp);
}

}  // namespace maskfile

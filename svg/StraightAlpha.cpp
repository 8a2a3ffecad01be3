#include "StraightAlpha.h"

#include <algorithm>
#include <cstring>

#include "Sse2.h"

namespace svg {

namespace {

// 255 / a in 16.16 fixed point, rounded, and the same split into 16-bit halves repeated over
// four lanes (for the vector form); constant tables made by the compiler.
struct Reciprocals {
    uint32_t value[256] = {};
    uint64_t high[256] = {}, low[256] = {};
    constexpr Reciprocals() {
        for (uint32_t a = 1; a < 256; ++a) {
            value[a] = ((255u << 16) + a / 2) / a;
            high[a] = uint64_t(value[a] >> 16) * 0x0001000100010001ull;
            low[a] = uint64_t(value[a] & 0xFFFFu) * 0x0001000100010001ull;
        }
    }
};
constexpr Reciprocals kReciprocals{};

// The alpha byte and the colour bytes of a pixel read as a little-endian word.
constexpr uint32_t kAlphaBits = 0xFF000000u;
constexpr uint32_t kColourBits = 0x00FFFFFFu;

#ifdef SVG_SSE2
// Two pixels in 16-bit lanes times their reciprocals (high and low halves per lane), rounded
// and held to 255: c * high + (c * low + 32768) >> 16, which is c * reciprocal + 32768 >> 16 in
// pieces that fit 16 bits.
__m128i ScaleTwo(__m128i c, __m128i high, __m128i low) {
    const __m128i product = _mm_add_epi16(_mm_mullo_epi16(c, high), _mm_mulhi_epu16(c, low));
    const __m128i rounded = _mm_add_epi16(product, _mm_srli_epi16(_mm_mullo_epi16(c, low), 15));
    return _mm_sub_epi16(rounded, _mm_subs_epu16(rounded, _mm_set1_epi16(255)));
}

// Four pixels: a = 255 gives c back (reciprocal 1.0), a = 0 (whose colour is 0) gives 0, so no
// pixel needs a case of its own; alpha is put back afterwards.
void StraightFour(uint8_t* p, __m128i v) {
    const __m128i zero = _mm_setzero_si128();
    const int a0 = p[3], a1 = p[7], a2 = p[11], a3 = p[15];
    auto pair = [](const uint64_t* table, int first, int second) {
        return _mm_unpacklo_epi64(_mm_cvtsi64_si128(int64_t(table[first])),
                                  _mm_cvtsi64_si128(int64_t(table[second])));
    };
    const __m128i lo = ScaleTwo(_mm_unpacklo_epi8(v, zero), pair(kReciprocals.high, a0, a1),
                                pair(kReciprocals.low, a0, a1));
    const __m128i hi = ScaleTwo(_mm_unpackhi_epi8(v, zero), pair(kReciprocals.high, a2, a3),
                                pair(kReciprocals.low, a2, a3));
    const __m128i alpha = _mm_set1_epi32(int(kAlphaBits));
    const __m128i out =
        _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)), _mm_and_si128(v, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
}
#endif

}  // namespace

uint32_t StraightPixel(uint32_t v) {
    const uint32_t a = v >> 24;
    if ((v & kColourBits) == 0 || a == 255) return v;  // The same in both forms.
    uint32_t out = v & kAlphaBits;
    for (int c = 0; c < 3; ++c)
        out |= std::min(255u, (((v >> (8 * c)) & 0xFFu) * kReciprocals.value[a] + 32768u) >> 16)
               << (8 * c);
    return out;
}

void ToStraightAlpha(uint8_t* p, int n) {
    int i = 0;
#ifdef SVG_SSE2
    // Opaque pixels and pixels without colour (clear ones, and the black of most icons and
    // masks) need nothing: four of them are passed over at once.
    const __m128i alpha = _mm_set1_epi32(int(kAlphaBits));
    const __m128i colour = _mm_set1_epi32(int(kColourBits));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i unchanged = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(v, colour), zero),
                                               _mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha));
        if (_mm_movemask_epi8(unchanged) != 0xFFFF) StraightFour(p, v);
    }
#endif
    for (; i < n; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = StraightPixel(v);
        std::memcpy(p, &v, 4);
    }
}

}  // namespace svg

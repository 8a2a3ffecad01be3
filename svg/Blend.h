// Source-over of premultiplied 8-bit pixels scaled by a coverage, in integers:
//   out = round8(src * k) + round255(dst * (255 - round8(srcAlpha * k))),   k in 0..256,
// where round8(x) = (x + 128) >> 8 and round255 rounds x / 255 exactly. k = 0 leaves the
// destination as it is and k = 256 with an opaque source replaces it, so spans need no special
// cases. The SSE2 forms give the same bytes as the scalar ones four pixels at a time; the scalar
// forms serve the remainders and builds without SSE2.
#pragma once

#include <cstdint>
#include <cstring>

#include "Sse2.h"

namespace svg {

// x / 255 rounded, for x in [0, 255 * 255].
inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Coverage in [0, 1] as a blend factor 0..256.
inline uint32_t CoverageToFactor(float c) {
    return uint32_t(c * 256.0f + 0.5f);
}

inline void BlendPixel(uint8_t* d, const uint32_t s[4], uint32_t k) {
    const uint32_t keep = 255u - ((s[3] * k + 128u) >> 8);
    for (int ch = 0; ch < 4; ++ch)
        d[ch] = uint8_t(((s[ch] * k + 128u) >> 8) + Div255(d[ch] * keep));
}

// The same with the source as four bytes.
inline void BlendPixel(uint8_t* d, const uint8_t* s, uint32_t k) {
    const uint32_t px[4] = {s[0], s[1], s[2], s[3]};
    BlendPixel(d, px, k);
}

#ifdef SVG_SSE2
namespace detail {

// Two pixels in 16-bit lanes: source s, factors k (one per pixel, repeated over its 4 lanes).
inline __m128i BlendTwo(__m128i d, __m128i s, __m128i k) {
    const __m128i half = _mm_set1_epi16(128);
    const __m128i sk = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, k), half), 8);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sk, 0xFF), 0xFF);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, keep), half);
    t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    return _mm_add_epi16(sk, t);
}

// Four source pixels over the four destination pixels at d, with factors for the first two
// (klo) and the last two (khi).
inline void BlendFour(uint8_t* d, __m128i dst, __m128i src, __m128i klo, __m128i khi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = BlendTwo(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero), klo);
    const __m128i hi = BlendTwo(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero), khi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
}

// Four float factors in [0, 1] as 16-bit blend factors, two pixels per register.
inline void Factors(__m128 c, __m128i* lo, __m128i* hi) {
    const __m128i k32 =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(256.0f)), _mm_set1_ps(0.5f)));
    const __m128i k16 = _mm_packs_epi32(k32, k32);       // k0 k1 k2 k3 k0 k1 k2 k3
    const __m128i pairs = _mm_unpacklo_epi16(k16, k16);  // k0 k0 k1 k1 k2 k2 k3 k3
    *lo = _mm_unpacklo_epi32(pairs, pairs);
    *hi = _mm_unpackhi_epi32(pairs, pairs);
}

}  // namespace detail
#endif

// One colour (premultiplied bytes `s`) over n pixels with per-pixel coverage in [0, 1].
inline void BlendSolidSpan(uint8_t* d, const float* coverage, int n, const uint32_t s[4]) {
    int i = 0;
#ifdef SVG_SSE2
    using namespace detail;
    const __m128i zero = _mm_setzero_si128();
    const __m128i src = _mm_setr_epi16(short(s[0]), short(s[1]), short(s[2]), short(s[3]),
                                       short(s[0]), short(s[1]), short(s[2]), short(s[3]));
    // Uncovered pixels stay; fully covered ones are replaced when the colour is opaque or nothing
    // is there yet: the inside of a shape costs a store.
    const __m128i colour = _mm_set1_epi32(int(s[0] | s[1] << 8 | s[2] << 16 | s[3] << 24));
    const bool isOpaque = s[3] == 255;
    for (; i + 4 <= n; i += 4) {
        const __m128 c = _mm_loadu_ps(coverage + i);
        if (_mm_movemask_ps(_mm_cmpgt_ps(c, _mm_setzero_ps())) == 0) continue;
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        if (_mm_movemask_ps(_mm_cmpge_ps(c, _mm_set1_ps(1.0f))) == 0xF &&
            (isOpaque || _mm_movemask_epi8(_mm_cmpeq_epi8(dst, zero)) == 0xFFFF)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), colour);
            continue;
        }
        __m128i klo, khi;
        Factors(c, &klo, &khi);
        BlendFour(d + 4 * i, dst, colour, klo, khi);
    }
#endif
#ifdef SVG_SSE2
    // The few pixels left (the edges of a row's pieces are often short), one at a time in the
    // lower lanes.
    for (; i < n; ++i) {
        if (!(coverage[i] > 0.0f)) continue;
        const __m128i k = _mm_set1_epi16(short(CoverageToFactor(coverage[i])));
        uint32_t px;
        std::memcpy(&px, d + 4 * i, 4);
        const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(px)), zero);
        px = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(BlendTwo(dst, src, k), zero)));
        std::memcpy(d + 4 * i, &px, 4);
    }
#else
    for (; i < n; ++i) BlendPixel(d + 4 * i, s, CoverageToFactor(coverage[i]));
#endif
}

// One colour over n pixels with full coverage: the same bytes as BlendSolidSpan given coverage 1.
inline void BlendSolidRun(uint8_t* d, int n, const uint32_t s[4]) {
    const uint32_t colour = s[0] | s[1] << 8 | s[2] << 16 | s[3] << 24;
    int i = 0;
#ifdef SVG_SSE2
    using namespace detail;
    const __m128i zero = _mm_setzero_si128();
    const __m128i src = _mm_set1_epi32(int(colour));
    const __m128i k = _mm_set1_epi16(256);
    if (s[3] == 255) {
        for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), src);
        for (; i < n; ++i) std::memcpy(d + 4 * i, &colour, 4);
        return;
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(dst, zero)) == 0xFFFF)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), src);  // Nothing there yet.
        else
            BlendFour(d + 4 * i, dst, src, k, k);
    }
#else
    if (s[3] == 255) {
        for (; i < n; ++i) std::memcpy(d + 4 * i, &colour, 4);
        return;
    }
#endif
    for (; i < n; ++i) BlendPixel(d + 4 * i, s, 256);
}

// n premultiplied source pixels over n destination pixels, all scaled by one factor k (0..256).
inline void BlendLayerSpan(uint8_t* d, const uint8_t* s, int n, uint32_t k) {
    int i = 0;
#ifdef SVG_SSE2
    using namespace detail;
    const __m128i kk = _mm_set1_epi16(short(k));
    for (; i + 4 <= n; i += 4)
        BlendFour(d + 4 * i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i)),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)), kk, kk);
#endif
    for (; i < n; ++i) BlendPixel(d + 4 * i, s + 4 * i, k);
}

// As BlendLayerSpan with a factor per pixel: opacity * mask[i], both in [0, 1].
inline void BlendMaskedLayerSpan(uint8_t* d, const uint8_t* s, const float* mask, float opacity,
                                 int n) {
    int i = 0;
#ifdef SVG_SSE2
    using namespace detail;
    const __m128i zero = _mm_setzero_si128();
    const __m128 op = _mm_set1_ps(opacity);
    for (; i + 4 <= n; i += 4) {
        const __m128 k = _mm_mul_ps(_mm_loadu_ps(mask + i), op);
        if (_mm_movemask_ps(_mm_cmpgt_ps(k, _mm_setzero_ps())) == 0) continue;
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        if (_mm_movemask_ps(_mm_cmpge_ps(k, _mm_set1_ps(1.0f))) == 0xF &&
            _mm_movemask_epi8(_mm_cmpeq_epi8(dst, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), src);  // Nothing there yet.
            continue;
        }
        __m128i klo, khi;
        Factors(k, &klo, &khi);
        BlendFour(d + 4 * i, dst, src, klo, khi);
    }
#endif
    for (; i < n; ++i) BlendPixel(d + 4 * i, s + 4 * i, CoverageToFactor(mask[i] * opacity));
}

}  // namespace svg

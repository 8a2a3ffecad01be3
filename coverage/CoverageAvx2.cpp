// The brightness coverage with AVX2, taken at run time on processors that have it: the SSE2 form
// of CoverageMap.cpp on eight pixels a register, with the same IEEE single-precision operations
// in the same order (no fused multiply-add: the target adds AVX2 only), so the bytes are those of
// the per-pixel formula.
#include "CoverageKernels.h"

#ifdef SIMD_AVX2

#include <immintrin.h>

namespace coverage::detail {
namespace {

// n / 255 correctly rounded for every n = c * a: see QuotientBy255 in CoverageMap.cpp.
SIMD_AVX2_TARGET inline __m256 QuotientBy255(__m256i n) {
    const __m256i m = _mm256_add_epi32(_mm256_slli_epi32(n, 8), n);  // 257n, below 2^24: exact
    const __m256 y = _mm256_mul_ps(_mm256_cvtepi32_ps(m), _mm256_set1_ps(1.0f / 65536.0f));
    const __m256 series = _mm256_set1_ps(1.0f / 65536.0f + 1.0f / 4294967296.0f);
    return _mm256_add_ps(y, _mm256_mul_ps(y, series));
}

// The brightness of the pixels of a register, one per 32-bit lane; kOpaque as in the SSE2 form.
template <bool kOpaque>
SIMD_AVX2_TARGET inline __m256i BrightnessOf(__m256i pixels) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256 full = _mm256_set1_ps(255.0f);
    const __m256i red = _mm256_and_si256(pixels, low);
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), low);
    const __m256i blue = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), low);
    __m256 r;
    __m256 g;
    __m256 b;
    if (kOpaque) {
        r = _mm256_cvtepi32_ps(red);
        g = _mm256_cvtepi32_ps(green);
        b = _mm256_cvtepi32_ps(blue);
    } else {
        const __m256i alpha = _mm256_srli_epi32(pixels, 24);
        const __m256 white = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_set1_epi32(255), alpha));
        // Each channel times alpha is below 2^16: the low half of a 16-bit multiply is exact.
        r = _mm256_add_ps(QuotientBy255(_mm256_mullo_epi16(red, alpha)), white);
        g = _mm256_add_ps(QuotientBy255(_mm256_mullo_epi16(green, alpha)), white);
        b = _mm256_add_ps(QuotientBy255(_mm256_mullo_epi16(blue, alpha)), white);
    }
    const __m256 luma = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(0.299f)),
                                                    _mm256_mul_ps(g, _mm256_set1_ps(0.587f))),
                                      _mm256_mul_ps(b, _mm256_set1_ps(0.114f)));
    __m256 v = _mm256_sub_ps(full, luma);
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), full);
    const __m256i truncated = _mm256_cvttps_epi32(v);
    const __m256 fraction = _mm256_sub_ps(v, _mm256_cvtepi32_ps(truncated));
    return _mm256_sub_epi32(
        truncated, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ)));
}

}  // namespace

SIMD_AVX2_TARGET uint64_t BrightnessAvx2(const uint8_t* rgba, uint64_t pixelCount,
                                         uint8_t* coverage) {
    // How far ahead of its use each line of pixels is asked for, as in the SSE2 form.
    constexpr int32_t kPixelPrefetch = 1024;
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // The packs interleave groups of four pixels of the four registers; this puts them back.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    uint64_t first = 0;
    for (; first + 32 <= pixelCount; first += 32) {
        const uint8_t* in = rgba + first * 4;
        _mm_prefetch(reinterpret_cast<const char*>(in + kPixelPrefetch), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(in + kPixelPrefetch + 64), _MM_HINT_T0);
        // Four loads written out: as a loop GCC turns them into a copy to the stack.
        const __m256i pixels[4] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 96))};
        const __m256i alphas = _mm256_and_si256(_mm256_and_si256(pixels[0], pixels[1]),
                                                _mm256_and_si256(pixels[2], pixels[3]));
        const bool allOpaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(
                                   _mm256_and_si256(alphas, opaque), opaque)) == -1;
        __m256i eight[4];
        for (int q = 0; q < 4; ++q) {
            eight[q] = allOpaque ? BrightnessOf<true>(pixels[q]) : BrightnessOf<false>(pixels[q]);
        }
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(eight[0], eight[1]),
                                                  _mm256_packs_epi32(eight[2], eight[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coverage + first),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }
    return first;
}

}  // namespace coverage::detail

#endif  // SIMD_AVX2

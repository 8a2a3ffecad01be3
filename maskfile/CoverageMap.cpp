#include "maskfile/MaskFile.h"

#include <array>

#include "svg/Sse2.h"

namespace maskfile {
namespace {

// One channel premultiplied and laid over white, (c * a) / 255 + (255 - a), for every channel
// value c and alpha a, computed with exactly the float operations of the per-pixel formula so
// that the table is bit-identical to it. Indexed [a * 256 + c]; 256 KiB of static storage, built
// once on first use (no heap, so BuildCoverage cannot fail).
struct OverWhiteTable {
    std::array<float, 256 * 256> value;
    OverWhiteTable() {
        for (int a = 0; a < 256; ++a) {
            const float white = static_cast<float>(255 - a);
            for (int c = 0; c < 256; ++c) {
                const float premultiplied = static_cast<float>(c * a) / 255.0f;
                value[static_cast<size_t>(a * 256 + c)] = premultiplied + white;
            }
        }
    }
};

const OverWhiteTable& OverWhite() {
    static const OverWhiteTable table;
    return table;
}

// lroundf for a value already clamped to 0..255: truncation is exact there, and so is the
// fraction v - trunc(v), so comparing it with one half rounds halves up like lroundf does.
inline uint8_t RoundClamped(float v) {
    const int truncated = static_cast<int>(v);
    return static_cast<uint8_t>(truncated + (v - static_cast<float>(truncated) >= 0.5f ? 1 : 0));
}

void BuildFromAlpha(const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    for (uint64_t i = 0; i < pixelCount; ++i) {
        coverage[i] = rgba[i * 4 + 3];
    }
}

#ifdef SVG_SSE2
// Four pixels, one per 32-bit lane, through the same IEEE single-precision operations as the
// scalar form (divps and divss both round correctly), so the bytes are identical.
inline __m128i BrightnessOfFour(__m128i pixels) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i alpha = _mm_srli_epi32(pixels, 24);
    // Each channel times alpha is below 2^16, so the low half of a 16-bit multiply is exact and
    // the high half of every lane stays zero.
    const __m128i red = _mm_mullo_epi16(_mm_and_si128(pixels, low), alpha);
    const __m128i green = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(pixels, 8), low), alpha);
    const __m128i blue = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(pixels, 16), low), alpha);
    const __m128 divisor = _mm_set1_ps(255.0f);
    const __m128 white = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(255), alpha));
    const __m128 r = _mm_add_ps(_mm_div_ps(_mm_cvtepi32_ps(red), divisor), white);
    const __m128 g = _mm_add_ps(_mm_div_ps(_mm_cvtepi32_ps(green), divisor), white);
    const __m128 b = _mm_add_ps(_mm_div_ps(_mm_cvtepi32_ps(blue), divisor), white);
    const __m128 luma = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r, _mm_set1_ps(0.299f)),
                                              _mm_mul_ps(g, _mm_set1_ps(0.587f))),
                                   _mm_mul_ps(b, _mm_set1_ps(0.114f)));
    __m128 v = _mm_sub_ps(divisor, luma);
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), divisor);
    const __m128i truncated = _mm_cvttps_epi32(v);
    const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(truncated));
    return _mm_sub_epi32(truncated, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
}
#endif

void BuildFromBrightness(const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    const float* overWhite = OverWhite().value.data();
    uint64_t first = 0;
#ifdef SVG_SSE2
    for (; first + 16 <= pixelCount; first += 16) {
        const uint8_t* in = rgba + first * 4;
        __m128i four[4];
        for (int q = 0; q < 4; ++q) {
            four[q] = BrightnessOfFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * q)));
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(four[0], four[1]),
                                               _mm_packs_epi32(four[2], four[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage + first), bytes);
    }
#endif
    for (uint64_t i = first; i < pixelCount; ++i) {
        const uint8_t* pixel = rgba + i * 4;
        const float* row = overWhite + static_cast<size_t>(pixel[3]) * 256;
        // Luma over white with the BT.601 weights, in this grouping.
        const float luma = (row[pixel[0]] * 0.299f + row[pixel[1]] * 0.587f) + row[pixel[2]] * 0.114f;
        float v = 255.0f - luma;
        if (v < 0.0f) {
            v = 0.0f;
        }
        if (v > 255.0f) {
            v = 255.0f;
        }
        coverage[i] = RoundClamped(v);
    }
}

}  // namespace

void BuildCoverage(int32_t mode, const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    if (pixelCount == 0 || rgba == nullptr || coverage == nullptr) {
        return;
    }
    if (mode == kSourceTransparency) {
        BuildFromAlpha(rgba, pixelCount, coverage);
    } else {
        BuildFromBrightness(rgba, pixelCount, coverage);
    }
}

}  // namespace maskfile

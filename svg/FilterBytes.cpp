#include <algorithm>
#include <array>
#include <cstring>

#include "FilterImage.h"
#include "Sse2.h"

namespace svg {

FilterImage BytesToFilterImage(const uint8_t* pixels, size_t stride, int w, int h) {
    FilterImage image(w, h);
#ifdef SVG_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128 divisor = _mm_set1_ps(255.0f);
#else
    // Byte values as floats, read from a table of the same quotients (a division each is slow).
    static const auto kByteValues = [] {
        std::array<float, 256> v{};
        for (size_t i = 0; i < v.size(); ++i) v[i] = float(i) / 255.0f;
        return v;
    }();
#endif
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pixels + size_t(y) * stride;
        float* out = image.At(0, y);
#ifdef SVG_SSE2
        // A pixel at a time through one division of four lanes: the same quotients.
        for (size_t i = 0; i < size_t(w) * 4; i += 4) {
            int32_t bytes;
            std::memcpy(&bytes, row + i, 4);
            const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
            const __m128i ints = _mm_unpacklo_epi16(words, zero);
            _mm_storeu_ps(out + i, _mm_div_ps(_mm_cvtepi32_ps(ints), divisor));
        }
#else
        for (size_t i = 0; i < size_t(w) * 4; ++i) out[i] = kByteValues[row[i]];
#endif
    }
    return image;
}

void FilterImageToBytes(const FilterImage& image, uint8_t* pixels, size_t stride) {
#ifdef SVG_SSE2
    // The reference's steps on a whole pixel at once: min/max clamp as std::clamp does for
    // numbers, the same multiply and add, truncation as the byte conversion does; results
    // are in [0, 255.5), so the saturating packs change nothing.
    const __m128 zero = _mm_setzero_ps(), scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    for (int y = 0; y < image.h; ++y) {
        uint8_t* row = pixels + size_t(y) * stride;
        const float* p = image.At(0, y);
        for (size_t i = 0; i < size_t(image.w) * 4; i += 4) {
            const float a = std::clamp(p[i + 3], 0.0f, 1.0f);
            const __m128 v =
                _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p + i), zero), _mm_setr_ps(a, a, a, 1.0f));
            const __m128i k = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
            const __m128i words = _mm_packs_epi32(k, k);
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(row + i, &bytes, 4);
        }
    }
#else
    detail::FilterImageToBytesReference(image, pixels, stride);
#endif
}

namespace detail {

void FilterImageToBytesReference(const FilterImage& image, uint8_t* pixels, size_t stride) {
    for (int y = 0; y < image.h; ++y) {
        uint8_t* row = pixels + size_t(y) * stride;
        const float* p = image.At(0, y);
        for (size_t i = 0; i < size_t(image.w) * 4; i += 4) {
            const float a = std::clamp(p[i + 3], 0.0f, 1.0f);
            // Values are in [0, 1]: adding a half and truncating rounds them.
            row[i + 3] = uint8_t(a * 255.0f + 0.5f);
            for (size_t c = 0; c < 3; ++c)
                row[i + c] = uint8_t(std::clamp(p[i + c], 0.0f, a) * 255.0f + 0.5f);
        }
    }
}

}  // namespace detail

}  // namespace svg

#include <algorithm>
#include <array>
#include <cstring>

#include "FilterImage.h"
#include "Sse2.h"

namespace svg {

namespace {

// Byte values as floats: the same quotients as a division each, which is slow.
const std::array<float, 256>& ByteValues() {
    static const auto values = [] {
        std::array<float, 256> v{};
        for (size_t i = 0; i < v.size(); ++i) v[i] = float(i) / 255.0f;
        return v;
    }();
    return values;
}

// An opaque pixel's colours in linear light: what ConvertColorSpace makes of c / 255 over an
// alpha of exactly 1 (the division by it and the product with it change nothing).
const std::array<float, 256>& LinearByteValues() {
    static const auto values = [] {
        std::array<float, 256> v{};
        for (size_t i = 0; i < v.size(); ++i) v[i] = SrgbToLinear(float(i) / 255.0f);
        return v;
    }();
    return values;
}

}  // namespace

FilterImage BytesToFilterImage(const uint8_t* pixels, size_t stride, int w, int h, bool toLinear) {
    FilterImage image = FilterImage::Unset(w, h);
    const std::array<float, 256>& values = ByteValues();
    const std::array<float, 256>& linear = LinearByteValues();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pixels + size_t(y) * stride;
        float* out = image.At(0, y);
        // Flat areas repeat a pixel, so a run converts once (a transparent pixel is all zeros).
        uint32_t previous = 0;
        float value[4] = {};
        for (size_t i = 0; i < size_t(w) * 4; i += 4) {
            uint32_t bytes;
            std::memcpy(&bytes, row + i, 4);
            if (bytes != previous) {
                const uint8_t* b = row + i;
                if (toLinear && b[3] == 255) {
                    for (int c = 0; c < 3; ++c) value[c] = linear[b[c]];
                    value[3] = 1.0f;
                } else {
                    for (int c = 0; c < 4; ++c) value[c] = values[b[c]];
                    if (toLinear && b[3] != 0) ConvertPixelColorSpace(value, true);
                }
                previous = bytes;
            }
            std::copy_n(value, 4, out + i);
        }
    }
    return image;
}

void FilterImageToBytes(const FilterImage& image, uint8_t* pixels, size_t stride) {
#ifdef SVG_SSE2
    // The reference's steps on a whole pixel at once: min/max clamp as std::clamp does for
    // numbers, the same multiply and add, truncation as the byte conversion does; results
    // are in [0, 255.5), so the saturating packs change nothing.
    // Flat areas repeat a pixel, so a run converts once (all-zero bits give zero bytes).
    const __m128 zero = _mm_setzero_ps(), scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    for (int y = 0; y < image.h; ++y) {
        uint8_t* row = pixels + size_t(y) * stride;
        const float* p = image.At(0, y);
        __m128i previous = _mm_setzero_si128();
        int32_t bytes = 0;
        for (size_t i = 0; i < size_t(image.w) * 4; i += 4) {
            const __m128 pixel = _mm_loadu_ps(p + i);
            const __m128i bits = _mm_castps_si128(pixel);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(bits, previous)) != 0xFFFF) {
                const float a = std::clamp(p[i + 3], 0.0f, 1.0f);
                const __m128 v = _mm_min_ps(_mm_max_ps(pixel, zero), _mm_setr_ps(a, a, a, 1.0f));
                const __m128i k = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
                const __m128i words = _mm_packs_epi32(k, k);
                bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
                previous = bits;
            }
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

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FilterImage.h"
#include "Sse2.h"

namespace svg {

namespace {

constexpr int kTableSize = 4096;

// Conversion tables sampled at kTableSize + 1 points, read with linear interpolation.
struct ConversionTables {
    float toLinear[kTableSize + 1], toSrgb[kTableSize + 1];
    ConversionTables() {
        for (int i = 0; i <= kTableSize; ++i) {
            const double v = double(i) / kTableSize;
            toLinear[i] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
            toSrgb[i] = float(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
        }
    }
};

const ConversionTables& Tables() {
    static const ConversionTables tables;
    return tables;
}

float Lookup(const float* table, float v) {
    const float x = std::clamp(v, 0.0f, 1.0f) * float(kTableSize);
    const int i = std::min(int(x), kTableSize - 1);
    const float t = x - float(i);
    return table[i] + (table[i + 1] - table[i]) * t;
}

// Calls f(rgba) on each pixel's unpremultiplied, clamped values and premultiplies the result.
template <typename F>
void ForEachStraight(FilterImage* image, F f) {
    // Flat areas repeat a pixel, and f gives the same bits the same result: a run is computed
    // once.
    float previous[4], result[4];
    bool any = false;
    for (size_t i = 0; i < image->px.size(); i += 4) {
        float* p = &image->px[i];
        if (any && std::memcmp(p, previous, sizeof previous) == 0) {
            std::copy_n(result, 4, p);
            continue;
        }
        std::copy_n(p, 4, previous);
        float v[4] = {0, 0, 0, std::clamp(p[3], 0.0f, 1.0f)};
        if (v[3] > 0)
            for (int c = 0; c < 3; ++c) v[c] = std::clamp(p[c] / v[3], 0.0f, 1.0f);
        f(v);
        const float a = std::clamp(v[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) p[c] = std::clamp(v[c], 0.0f, 1.0f) * a;
        p[3] = a;
        std::copy_n(p, 4, result);
        any = true;
    }
}

float Transfer(const FilterPrimitive::Transfer& t, float c) {
    using T = FilterPrimitive::Transfer;
    const size_t n = t.values.size();
    switch (t.type) {
        case T::kIdentity: return c;
        case T::kTable: {
            if (n == 1) return t.values[0];
            const float x = c * float(n - 1);
            const size_t k = std::min(size_t(x), n - 2);
            return t.values[k] + (x - float(k)) * (t.values[k + 1] - t.values[k]);
        }
        case T::kDiscrete: return t.values[std::min(size_t(c * float(n)), n - 1)];
        case T::kLinear: return t.slope * c + t.intercept;
        case T::kGamma:
            return t.amplitude * float(std::pow(double(c), double(t.exponent))) + t.offset;
    }
    return c;
}

}  // namespace

float SrgbToLinear(float v) {
    return Lookup(Tables().toLinear, v);
}

void ConvertColorSpace(FilterImage* image, bool toLinear) {
#ifdef SVG_SSE2
    // The reference's steps on the three colours at once: the same IEEE operations in the same
    // order (min/max clamp as std::clamp does for numbers, truncation as int() for non-negatives),
    // so the results are the same bits.
    const float* table = toLinear ? Tables().toLinear : Tables().toSrgb;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 size = _mm_set1_ps(float(kTableSize));
    const __m128i last = _mm_set1_epi32(kTableSize - 1);
    const __m128 colours = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // Flat areas repeat a pixel, and the same bits convert to the same bits: a run converts
    // once. The first comparison fails, as an all-ones alpha is a NaN, which is never converted.
    __m128i previous = _mm_set1_epi32(-1);
    __m128 converted = zero;
    for (size_t i = 0; i < image->px.size(); i += 4) {
        float* p = &image->px[i];
        if (!(p[3] > 0)) continue;
        const __m128 pixel = _mm_loadu_ps(p);
        const __m128i bits = _mm_castps_si128(pixel);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(bits, previous)) != 0xFFFF) {
            const __m128 a = _mm_set1_ps(p[3]);
            const __m128 x =
                _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_div_ps(pixel, a), zero), one), size);
            __m128i index = _mm_cvttps_epi32(x);
            // No SSE2 minimum of 32-bit integers: pick by comparison.
            const __m128i over = _mm_cmpgt_epi32(index, last);
            index = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, index));
            const __m128 t = _mm_sub_ps(x, _mm_cvtepi32_ps(index));
            alignas(16) int32_t k[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
            const __m128 lo = _mm_setr_ps(table[k[0]], table[k[1]], table[k[2]], 0.0f);
            const __m128 hi = _mm_setr_ps(table[k[0] + 1], table[k[1] + 1], table[k[2] + 1], 0.0f);
            const __m128 v = _mm_mul_ps(_mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), t)), a);
            // The colours converted, the alpha as it was.
            converted = _mm_or_ps(_mm_and_ps(colours, v), _mm_andnot_ps(colours, pixel));
            previous = bits;
        }
        _mm_storeu_ps(p, converted);
    }
#else
    detail::ConvertColorSpaceReference(image, toLinear);
#endif
}

void ConvertPixelColorSpace(float* p, bool toLinear) {
    const float* table = toLinear ? Tables().toLinear : Tables().toSrgb;
    for (int c = 0; c < 3; ++c) p[c] = Lookup(table, p[c] / p[3]) * p[3];
}

namespace detail {

void ConvertColorSpaceReference(FilterImage* image, bool toLinear) {
    for (size_t i = 0; i < image->px.size(); i += 4) {
        float* p = &image->px[i];
        if (p[3] > 0) ConvertPixelColorSpace(p, toLinear);
    }
}

}  // namespace detail

void ColorMatrix(FilterImage* image, const float (&m)[20]) {
#ifdef SVG_SSE2
    // The reference's steps on a whole pixel at once, the matrix by columns so that each row's
    // sum adds in the same order. min(1, max(0, x)) is std::clamp(x, 0, 1) to the bit, signed
    // zeros and NaN included: both take the first operand only when the comparison holds.
    __m128 column[5];
    for (int k = 0; k < 5; ++k) column[k] = _mm_setr_ps(m[k], m[5 + k], m[10 + k], m[15 + k]);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 colours = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // Flat areas repeat a pixel: a run is computed once (see ForEachStraight).
    __m128i previous = _mm_setzero_si128();
    __m128 result = zero;
    bool any = false;
    for (size_t i = 0; i < image->px.size(); i += 4) {
        float* p = &image->px[i];
        const __m128 pixel = _mm_loadu_ps(p);
        const __m128i bits = _mm_castps_si128(pixel);
        if (!any || _mm_movemask_epi8(_mm_cmpeq_epi32(bits, previous)) != 0xFFFF) {
            const float a = std::clamp(p[3], 0.0f, 1.0f);
            const __m128 alpha = _mm_set1_ps(a);
            __m128 v = a > 0 ? _mm_min_ps(one, _mm_max_ps(zero, _mm_div_ps(pixel, alpha))) : zero;
            v = _mm_or_ps(_mm_and_ps(colours, v), _mm_andnot_ps(colours, alpha));
            __m128 sum = _mm_mul_ps(column[0], _mm_shuffle_ps(v, v, 0x00));
            sum = _mm_add_ps(sum, _mm_mul_ps(column[1], _mm_shuffle_ps(v, v, 0x55)));
            sum = _mm_add_ps(sum, _mm_mul_ps(column[2], _mm_shuffle_ps(v, v, 0xAA)));
            sum = _mm_add_ps(sum, _mm_mul_ps(column[3], _mm_shuffle_ps(v, v, 0xFF)));
            sum = _mm_add_ps(sum, column[4]);
            const __m128 clamped = _mm_min_ps(one, _mm_max_ps(zero, sum));
            const __m128 out =
                _mm_mul_ps(clamped, _mm_shuffle_ps(clamped, clamped, 0xFF));  // Times alpha.
            result = _mm_or_ps(_mm_and_ps(colours, out), _mm_andnot_ps(colours, clamped));
            previous = bits;
            any = true;
        }
        _mm_storeu_ps(p, result);
    }
#else
    detail::ColorMatrixReference(image, m);
#endif
}

namespace detail {

void ColorMatrixReference(FilterImage* image, const float (&m)[20]) {
    ForEachStraight(image, [&m](float* v) {
        float out[4];
        for (int row = 0; row < 4; ++row) {
            const float* r = m + row * 5;
            out[row] = r[0] * v[0] + r[1] * v[1] + r[2] * v[2] + r[3] * v[3] + r[4];
        }
        std::copy(out, out + 4, v);
    });
}

}  // namespace detail

void ComponentTransfer(FilterImage* image, const FilterPrimitive::Transfer (&t)[4]) {
    ForEachStraight(image, [&t](float* v) {
        for (int c = 0; c < 4; ++c) v[c] = Transfer(t[c], v[c]);
    });
}

}  // namespace svg

#include "Pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Paint.h"
#include "Sse2.h"

namespace svg {

namespace {

// std::floor without the library call (x86-64 without SSE4.1 has no rounding instruction): equal
// to it for every float. From 2^23 on every float is a whole number already.
inline float Floor(float v) {
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const float t = float(int(v));
    return t > v ? t - 1.0f : t;
}

// v, or the whole number within 1/65536 of it (relative to its size, for large ones).
inline float NearWhole(float v) {
    const float whole = std::nearbyint(v);
    return std::fabs(v - whole) <= std::max(1.0f, std::fabs(v)) * (1.0f / 65536.0f) ? whole : v;
}

}  // namespace

bool PatternSource::Prepare(const Pattern& pattern, float opacity, const Matrix& userToDevice,
                            const TileDrawer& draw) {
    tile_.clear();
    opacity_ = std::clamp(opacity, 0.0f, 1.0f);
    if (!(opacity_ > 0) || !(pattern.width > 0) || !(pattern.height > 0)) return false;
    if (pattern.content.children.empty() && !pattern.content.shape) return false;
    const Matrix toDevice = userToDevice * pattern.toUser;
    Matrix deviceToPattern;
    if (!toDevice.IsFinite() || !toDevice.Invert(&deviceToPattern)) return false;
    // One tile pixel per output pixel along each of the tile's axes (fewer beyond the largest
    // tile), so edges inside the tile keep their places; the period is then rarely a whole
    // number of pixels, and the raster is rounded up to hold it.
    float sx = std::hypot(toDevice.a, toDevice.b), sy = std::hypot(toDevice.c, toDevice.d);
    if (!std::isfinite(pattern.width * sx) || !std::isfinite(pattern.height * sy)) return false;
    sx = std::min(sx, float(kMaxTileSide) / pattern.width);
    sy = std::min(sy, float(kMaxTileSide) / pattern.height);
    // Rounding in a chain of transforms (a turn and its inverse, say) leaves periods and offsets
    // that should be whole pixels a few ulps off; within 1/65536 of one (relative, the resolution
    // of 16.16 fixed point) they are taken as whole, so that tile pixels meet output pixels.
    periodX_ = NearWhole(pattern.width * sx);
    periodY_ = NearWhole(pattern.height * sy);
    if (!(periodX_ > 0 && periodY_ > 0)) return false;
    sx = periodX_ / pattern.width;
    sy = periodY_ / pattern.height;
    w_ = int(std::clamp(std::ceil(periodX_), 1.0f, float(kMaxTileSide)));
    h_ = int(std::clamp(std::ceil(periodY_), 1.0f, float(kMaxTileSide)));
    const Matrix toTile = Matrix::Scale(sx, sy);
    deviceToTile_ = toTile * deviceToPattern;
    for (float* v : {&deviceToTile_.a, &deviceToTile_.b, &deviceToTile_.c, &deviceToTile_.d,
                     &deviceToTile_.e, &deviceToTile_.f})
        *v = NearWhole(*v);
    tile_.assign(size_t(w_) * size_t(h_) * 4, 0);
    if (!draw(pattern.content, toTile, tile_.data(), w_, h_)) {
        tile_.clear();
        return false;
    }
    return true;
}

// Per byte: a + (b - a) * w / 256, two channels at a time in 16-bit lanes of a word.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t rb =
        (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ag =
        ((((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

void PatternSource::Row(int y, int x0, int x1, uint8_t* out) const {
    const Matrix& m = deviceToTile_;
    const float py = float(y) + 0.5f;
    RowTerms row;
    row.opacity = uint32_t(opacity_ * 256.0f + 0.5f);  // 0..256
    // Along a row the tile position is linear in x: two per-row terms plus x times a step.
    row.x = m.c * py + m.e;
    row.y = m.d * py + m.f;
    row.inversePeriodX = 1.0f / periodX_;
    row.inversePeriodY = 1.0f / periodY_;
    // A tile upright on the output is read from the same two tile rows across the whole row; one
    // turned a quarter, from the same two columns.
    row.constantX = m.a == 0.0f && FixedAxis(row.x, periodX_, row.inversePeriodX, w_, &row.fixedX);
    row.constantY = m.b == 0.0f && FixedAxis(row.y, periodY_, row.inversePeriodY, h_, &row.fixedY);
    if (row.constantY && row.fixedY.w == 0 && CopyRow(row, x0, x1, out)) return;
    int x = x0;
#ifdef SVG_SSE2
    for (; x + 4 <= x1; x += 4)
        if (!SampleFour(row, x, out + size_t(x - x0) * 4))
            for (int k = 0; k < 4; ++k) Sample(row, x + k, out + size_t(x + k - x0) * 4);
    // The last one to three pixels (the edge pieces of a shape are often that short).
    uint8_t four[16];
    if (x < x1 && SampleFour(row, x, four)) {
        std::memcpy(out + size_t(x - x0) * 4, four, size_t(x1 - x) * 4);
        return;
    }
#endif
    for (; x < x1; ++x) Sample(row, x, out + size_t(x - x0) * 4);
}

// A tile at its own resolution, moved by whole pixels: every pixel centre falls on a tile pixel's
// centre, so the samples are the tile's pixels, read along the row's tile row with wrapping. Taken
// only where the sampling above computes exactly that (the position's floor of period counts is
// exact below 2^20), so the bytes are the same.
bool PatternSource::CopyRow(const RowTerms& row, int x0, int x1, uint8_t* out) const {
    const Matrix& m = deviceToTile_;
    constexpr float kExact = 1048576.0f;
    if (m.a != 1.0f || periodX_ != float(w_) || !(std::fabs(row.x) < kExact) ||
        row.x != Floor(row.x) || !(std::fabs(float(x0) + row.x) < kExact) ||
        !(std::fabs(float(x1) + row.x) < kExact))
        return false;
    const uint8_t* source = tile_.data() + size_t(row.fixedY.i0) * size_t(w_) * 4;
    int column = (x0 + int(row.x)) % w_;
    if (column < 0) column += w_;
    for (int x = x0; x < x1;) {
        const int n = std::min(x1 - x, w_ - column);
        std::memcpy(out + size_t(x - x0) * 4, source + size_t(column) * 4, size_t(n) * 4);
        x += n;
        column = 0;
    }
    if (row.opacity != 256)
        for (int i = 0; i < x1 - x0; ++i) {
            uint32_t v;
            std::memcpy(&v, out + size_t(i) * 4, 4);
            v = Lerp(0, v, row.opacity);
            std::memcpy(out + size_t(i) * 4, &v, 4);
        }
    return true;
}

// Into the first period, then between the centres (at half-integers) of the pixels to blend;
// neighbours past either end of the raster wrap round to the other. (Whole periods are taken off
// by floor, which is much cheaper than fmod; rounding can leave the result a hair outside
// [0, period), which the index clamps below absorb.)
PatternSource::AxisSample PatternSource::AxisAt(float t, float period, float inverse, int size) {
    t = t - Floor(t * inverse) * period - 0.5f;
    const float f = Floor(t);
    AxisSample sample;
    sample.w = uint32_t((t - f) * 256.0f);
    // Clamped while still floats: far from the tile, rounding may leave any value here.
    sample.i0 = f < 0 ? size - 1 : int(std::min(f, float(size - 1)));
    sample.i1 = sample.i0 + 1 < size ? sample.i0 + 1 : 0;
    return sample;
}

bool PatternSource::FixedAxis(float t, float period, float inverse, int size, AxisSample* sample) {
    if (!(std::fabs(t * inverse) < 8388608.0f)) return false;
    *sample = AxisAt(t, period, inverse, size);
    return true;
}

void PatternSource::Sample(const RowTerms& row, int x, uint8_t* pixel) const {
    const Matrix& m = deviceToTile_;
    const float px = float(x) + 0.5f;
    const float tx = m.a * px + row.x, ty = m.b * px + row.y;
    if (!std::isfinite(tx) || !std::isfinite(ty)) {
        std::memset(pixel, 0, 4);
        return;
    }
    const AxisSample sx = AxisAt(tx, periodX_, row.inversePeriodX, w_);
    const AxisSample sy = AxisAt(ty, periodY_, row.inversePeriodY, h_);
    const uint8_t* r0 = tile_.data() + size_t(sy.i0) * size_t(w_) * 4;
    const uint8_t* r1 = tile_.data() + size_t(sy.i1) * size_t(w_) * 4;
    uint32_t p00, p10, p01, p11;
    std::memcpy(&p00, r0 + sx.i0 * 4, 4);
    std::memcpy(&p10, r0 + sx.i1 * 4, 4);
    std::memcpy(&p01, r1 + sx.i0 * 4, 4);
    std::memcpy(&p11, r1 + sx.i1 * 4, 4);
    const uint32_t v = Lerp(Lerp(p00, p10, sx.w), Lerp(p01, p11, sx.w), sy.w);
    const uint32_t scaled = row.opacity == 256 ? v : Lerp(0, v, row.opacity);
    std::memcpy(pixel, &scaled, 4);
}

#ifdef SVG_SSE2
namespace {

// Floor of four floats below 2^23 in magnitude, as Floor above.
inline __m128 FloorFour(__m128 v) {
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
}

// All four below 2^23 in magnitude (and so finite).
inline bool SmallFour(__m128 v) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f))) == 0xF;
}

// Per pixel weights (32-bit lanes, below 256) as 16-bit factors: pixels 0 and 1 in *lo, 2 and 3
// in *hi, each repeated over its four channels.
inline void SpreadFour(__m128i w, __m128i* lo, __m128i* hi) {
    const __m128i w16 = _mm_packs_epi32(w, w);
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    *lo = _mm_unpacklo_epi32(pairs, pairs);
    *hi = _mm_unpackhi_epi32(pairs, pairs);
}

// Lerp in 16-bit lanes.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i w) {
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, keep), _mm_mullo_epi16(b, w)), 8);
}

// One axis of four samples: tile indices of the two neighbours and the weight of the second,
// as Sample computes them; false when a value is too large for the integer conversions.
inline bool AxisFour(__m128 t, float period, float inverse, int size, __m128i* i0, __m128i* i1,
                     __m128i* w) {
    const __m128 q = _mm_mul_ps(t, _mm_set1_ps(inverse));
    if (!SmallFour(q)) return false;
    t = _mm_sub_ps(_mm_sub_ps(t, _mm_mul_ps(FloorFour(q), _mm_set1_ps(period))), _mm_set1_ps(0.5f));
    if (!SmallFour(t)) return false;
    const __m128 f = FloorFour(t);
    *w = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(t, f), _mm_set1_ps(256.0f)));
    const __m128i last = _mm_set1_epi32(size - 1);
    const __m128i inside = _mm_cvttps_epi32(_mm_min_ps(f, _mm_set1_ps(float(size - 1))));
    const __m128i below = _mm_castps_si128(_mm_cmplt_ps(f, _mm_setzero_ps()));
    *i0 = _mm_or_si128(_mm_and_si128(below, last), _mm_andnot_si128(below, inside));
    const __m128i next = _mm_add_epi32(*i0, _mm_set1_epi32(1));
    *i1 = _mm_and_si128(next, _mm_cmplt_epi32(next, _mm_set1_epi32(size)));
    return true;
}

}  // namespace

bool PatternSource::SampleFour(const RowTerms& row, int x, uint8_t* pixels) const {
    const Matrix& m = deviceToTile_;
    const __m128 px =
        _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))),
                   _mm_set1_ps(0.5f));
    // Each axis is the row's fixed sample or computed per pixel from its position.
    auto axis = [px](bool fixed, const AxisSample& sample, float slope, float offset, float period,
                     float inverse, int size, __m128i* i0, __m128i* i1, __m128i* w) {
        if (fixed) {
            *i0 = _mm_set1_epi32(sample.i0);
            *i1 = _mm_set1_epi32(sample.i1);
            *w = _mm_set1_epi32(int(sample.w));
            return true;
        }
        const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(slope), px), _mm_set1_ps(offset));
        return AxisFour(t, period, inverse, size, i0, i1, w);
    };
    __m128i ix0, ix1, iy0, iy1, wx, wy;
    if (!axis(row.constantX, row.fixedX, m.a, row.x, periodX_, row.inversePeriodX, w_, &ix0, &ix1,
              &wx) ||
        !axis(row.constantY, row.fixedY, m.b, row.y, periodY_, row.inversePeriodY, h_, &iy0, &iy1,
              &wy))
        return false;
    alignas(16) int32_t x0[4], x1[4], y0[4], y1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), ix0);
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), ix1);
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), iy0);
    _mm_store_si128(reinterpret_cast<__m128i*>(y1), iy1);
    alignas(16) uint32_t p00[4], p10[4], p01[4], p11[4];
    for (int k = 0; k < 4; ++k) {
        const uint8_t* r0 = tile_.data() + size_t(y0[k]) * size_t(w_) * 4;
        const uint8_t* r1 = tile_.data() + size_t(y1[k]) * size_t(w_) * 4;
        std::memcpy(&p00[k], r0 + x0[k] * 4, 4);
        std::memcpy(&p10[k], r0 + x1[k] * 4, 4);
        std::memcpy(&p01[k], r1 + x0[k] * 4, 4);
        std::memcpy(&p11[k], r1 + x1[k] * 4, 4);
    }
    auto load = [](const uint32_t* p) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = load(p00), b = load(p10), c = load(p01), d = load(p11);
    __m128i wxLo, wxHi, wyLo, wyHi;
    SpreadFour(wx, &wxLo, &wxHi);
    SpreadFour(wy, &wyLo, &wyHi);
    const __m128i opacity = _mm_set1_epi16(short(row.opacity));
    auto blend = [&](__m128i p00, __m128i p10, __m128i p01, __m128i p11, __m128i kx, __m128i ky) {
        __m128i v = LerpLanes(LerpLanes(p00, p10, kx), LerpLanes(p01, p11, kx), ky);
        if (row.opacity != 256) v = _mm_srli_epi16(_mm_mullo_epi16(v, opacity), 8);
        return v;
    };
    const __m128i lo = blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                             _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero), wxLo, wyLo);
    const __m128i hi = blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                             _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero), wxHi, wyHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_packus_epi16(lo, hi));
    return true;
}
#endif

}  // namespace svg

/*
 * Turns a paint description into pixel colours in two stages: Prepare picks one of four modes and
 * precomputes what it can, then Row fills spans of a scanline in that mode. The mode flags, the
 * gradient pointer and the colour table are the state the two share, so Row relies on the latest
 * Prepare having returned true. Gradients run each pixel through the inverse transform to a
 * position t, fold t into [0, 1] and look the colour up. Patterns and pictures are handed on to
 * their own samplers.
 */
#include "Paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sse2.h"

namespace svg {

namespace {

// Opacity scales alpha first and alpha then scales the channels, so red 255 with alpha 255 at
// opacity 0.5 gives r = 0.5, a = 0.5.
PremultipliedColor Premultiply(Rgba c, float opacity) {
    const float a = c.a / 255.0f * opacity;
    return {c.r / 255.0f * a, c.g / 255.0f * a, c.b / 255.0f * a, a};
}

// Stops interpolate in straight colour; the result is premultiplied afterwards.
PremultipliedColor StopColorAt(const std::vector<GradientStop>& stops, float t, float opacity) {
    // Outside the stops the end colours hold. This also means the loop below starts with t above
    // the first offset. The list must not be empty.
    if (t <= stops.front().offset) return Premultiply(stops.front().color, opacity);
    if (t >= stops.back().offset) return Premultiply(stops.back().color, opacity);
    for (size_t i = 1; i < stops.size(); ++i) {
        // Stops at the first offset not below t. With stops at 0, 0.5, 0.5 and 1, t = 0.5 takes
        // the first of the pair and anything above it blends from the second, which gives a hard
        // edge.
        if (t > stops[i].offset) continue;
        const GradientStop& s0 = stops[i - 1];
        const GradientStop& s1 = stops[i];
        const float span = s1.offset - s0.offset;
        const float f = span > 0 ? (t - s0.offset) / span : 1.0f;
        auto mix = [f](uint8_t a, uint8_t b) { return float(a) + (float(b) - float(a)) * f; };
        const float alpha = mix(s0.color.a, s1.color.a) / 255.0f * opacity;
        return {mix(s0.color.r, s1.color.r) / 255.0f * alpha,
                mix(s0.color.g, s1.color.g) / 255.0f * alpha,
                mix(s0.color.b, s1.color.b) / 255.0f * alpha, alpha};
    }
    return Premultiply(stops.back().color, opacity);
}

}  // namespace

// Resets the mode before choosing, so one object can be prepared again for another paint. Only a
// pointer to the gradient is kept, so the gradient has to outlive the calls to Row.
bool PaintSource::Prepare(const Paint& paint, const Matrix& userToDevice,
                          const TileDrawer* drawTile) {
    gradient_ = nullptr;
    solid_ = true;
    usePattern_ = false;
    useImage_ = false;
    const float opacity = std::clamp(paint.opacity, 0.0f, 1.0f);
    // The negated comparison also turns away a NaN opacity.
    if (paint.kind == Paint::kNone || !(opacity > 0)) return false;
    if (paint.kind == Paint::kPattern) {
        solid_ = false;
        usePattern_ = drawTile && paint.pattern &&
                      pattern_.Prepare(*paint.pattern, opacity, userToDevice, *drawTile);
        return usePattern_;
    }
    if (paint.kind == Paint::kImage) {
        solid_ = false;
        useImage_ = paint.image && image_.Prepare(*paint.image, opacity, userToDevice);
        return useImage_;
    }
    if (paint.kind == Paint::kColor) {
        solidColor_ = Premultiply(paint.color, opacity);
        return solidColor_.a > 0;
    }
    // Whatever kind remains is handled as a gradient, so paint.gradient must be set here.
    const Gradient& g = *paint.gradient;
    if (g.stops.empty()) return false;
    // A gradient without extent paints its last stop's colour.
    const bool degenerate = g.radial ? !(g.r > 0) : (g.x1 == g.x2 && g.y1 == g.y2);
    Matrix inverse;
    // The product maps gradient space to pixels, and Row needs the opposite direction. When it
    // cannot be inverted, or there is just one stop, the paint falls back to a solid colour.
    if (degenerate || g.stops.size() == 1 || !(userToDevice * g.toUser).Invert(&inverse)) {
        solidColor_ = Premultiply(g.stops.back().color, opacity);
        return solidColor_.a > 0;
    }
    solid_ = false;
    gradient_ = &g;
    deviceToGradient_ = inverse;
    // Entry i holds the colour at t = i / 255, so both ends are exact. Opacity is baked in here
    // and Row does not apply it again.
    for (int i = 0; i < 256; ++i) {
        const PremultipliedColor c = StopColorAt(g.stops, float(i) / 255.0f, opacity);
        lut_[size_t(i)] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
    }
    if (g.radial) {
        // With the circles written as centre f + t (c - f), the point condition becomes a_ t² - 2
        // b t + c = 0. a_ is the same for all pixels, and is negative when one circle lies inside
        // the other.
        cdx_ = g.cx - g.fx;
        cdy_ = g.cy - g.fy;
        dr_ = g.r - g.fr;
        a_ = cdx_ * cdx_ + cdy_ * cdy_ - dr_ * dr_;
    } else {
        const float dx = g.x2 - g.x1, dy = g.y2 - g.y1;
        const float len2 = dx * dx + dy * dy;
        // Dividing by the squared length makes the dot product 0 at the start point and 1 at the
        // end point. From (0, 0) to (100, 0) linDx_ is 0.01, so x = 25 gives t = 0.25.
        linDx_ = dx / len2;
        linDy_ = dy / len2;
    }
    return true;
}

// Folds t into [0, 1]. For t = 1.25 pad gives 1, repeat 0.25 and reflect 0.75; for t = -0.25 they
// give 0, 0.75 and 0.25. Row replaces non-finite values before calling.
float PaintSource::SpreadT(float t) const {
    switch (gradient_->spread) {
        case Spread::kPad: return std::clamp(t, 0.0f, 1.0f);
        case Spread::kRepeat: return t - std::floor(t);
        case Spread::kReflect: {
            float u = std::fmod(std::fabs(t), 2.0f);
            return u > 1.0f ? 2.0f - u : u;
        }
    }
    return t;
}

// The output is indexed from x0, so out needs room for 4 * (x1 - x0) bytes.
void PaintSource::Row(int y, int x0, int x1, uint8_t* out) const {
    if (solid_) {
        const uint8_t bytes[4] = {ToByte(solidColor_.r), ToByte(solidColor_.g),
                                  ToByte(solidColor_.b), ToByte(solidColor_.a)};
        for (int x = x0; x < x1; ++x) std::memcpy(out + size_t(x - x0) * 4, bytes, 4);
        return;
    }
    if (usePattern_) {
        pattern_.Row(y, x0, x1, out);
        return;
    }
    if (useImage_) {
        image_.Row(y, x0, x1, out);
        return;
    }
    const Gradient& g = *gradient_;
    const Matrix& m = deviceToGradient_;
    const float py = float(y) + 0.5f;
    if (!g.radial) {
        // Along a row t is linear in x: t = t0 + x * dt, evaluated afresh at each pixel.
        const float dt = m.a * linDx_ + m.b * linDy_;
        // t0 gathers the terms that do not depend on x, which is the value of t at device x = 0.
        const float t0 = (m.c * py + m.e - g.x1) * linDx_ + (m.d * py + m.f - g.y1) * linDy_;
        int x = x0;
#ifdef SVG_SSE2
        // Padded and finite at both ends of the row (so everywhere between): four pixels at a
        // time, with the same arithmetic as below.
        if (g.spread == Spread::kPad && std::isfinite(t0 + (float(x0) + 0.5f) * dt) &&
            std::isfinite(t0 + (float(x1) + 0.5f) * dt)) {
            const __m128 offsets = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f);
            for (; x + 4 <= x1; x += 4) {
                const __m128 t = _mm_add_ps(
                    _mm_set1_ps(t0),
                    _mm_mul_ps(_mm_add_ps(_mm_set1_ps(float(x)), offsets), _mm_set1_ps(dt)));
                const __m128 u = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.0f));
                // u is already within [0, 1], so the sum lies in 0.5 to 255.5 and truncates to a
                // valid index without a further clamp.
                const __m128i index = _mm_cvttps_epi32(
                    _mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
                alignas(16) int32_t i[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
                for (int k = 0; k < 4; ++k)
                    std::memcpy(out + size_t(x - x0 + k) * 4, lut_[size_t(i[k])].data(), 4);
            }
        }
#endif
        // Finishes the pixels left over from the groups of four, or does the whole row when the
        // fast path was not taken.
        for (; x < x1; ++x) {
            float t = t0 + (float(x) + 0.5f) * dt;
            // Converting a NaN or infinity to int is undefined, so such pixels take the colour at
            // t = 0.
            if (!std::isfinite(t)) t = 0;
            const float u = g.spread == Spread::kPad ? std::clamp(t, 0.0f, 1.0f) : SpreadT(t);
            std::memcpy(out + size_t(x - x0) * 4,
                        lut_[size_t(std::clamp(int(u * 255.0f + 0.5f), 0, 255))].data(), 4);
        }
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const float px = float(x) + 0.5f;
        const float gx = m.a * px + m.c * py + m.e, gy = m.b * px + m.d * py + m.f;
        float t;
        if (!g.radial) {
            t = (gx - g.x1) * linDx_ + (gy - g.y1) * linDy_;
        } else {
            // Find the largest t whose circle (centre f + t (c - f), radius fr + t (r - fr))
            // passes through the point.
            const float pdx = gx - g.fx, pdy = gy - g.fy;
            const float b = pdx * cdx_ + pdy * cdy_ + g.fr * dr_;
            const float c = pdx * pdx + pdy * pdy - g.fr * g.fr;
            // When a_ nearly vanishes against its own terms, dividing by it would blow up. The
            // quadratic is then solved as the linear equation 2 b t = c.
            if (std::fabs(a_) < 1e-6f * (cdx_ * cdx_ + cdy_ * cdy_ + dr_ * dr_)) {
                t = b != 0 ? c / (2.0f * b) : 0.0f;
            } else {
                const float disc = b * b - a_ * c;
                // No circle of the family passes through this point, so the pixel stays
                // transparent.
                if (disc < 0) {
                    std::memset(out + size_t(x - x0) * 4, 0, 4);
                    continue;
                }
                const float root = std::sqrt(disc);
                t = (b + root) / a_;
                if (g.fr + t * dr_ < 0 || a_ < 0) {
                    const float other = (b - root) / a_;
                    // Dividing by a negative a_ reverses the order of the roots. For concentric
                    // circles with fr = 0 and r = 10, a point at distance 5 has a_ = -100, b = 0
                    // and root = 50, giving -0.5 and 0.5; the larger is the one wanted.
                    if (a_ < 0) t = std::max(t, other);
                    if (g.fr + t * dr_ < 0) {
                        std::memset(out + size_t(x - x0) * 4, 0, 4);
                        continue;
                    }
                }
            }
        }
        if (!std::isfinite(t)) t = 0;
        const float u = SpreadT(t);
        std::memcpy(out + size_t(x - x0) * 4,
                    lut_[size_t(std::clamp(int(u * 255.0f + 0.5f), 0, 255))].data(), 4);
    }
}

}  // namespace svg

#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace svg {

namespace {

PremultipliedColor Premultiply(Rgba c, float opacity) {
    const float a = c.a / 255.0f * opacity;
    return {c.r / 255.0f * a, c.g / 255.0f * a, c.b / 255.0f * a, a};
}

// Stops interpolate in straight colour; the result is premultiplied afterwards.
PremultipliedColor StopColorAt(const std::vector<GradientStop>& stops, float t, float opacity) {
    if (t <= stops.front().offset) return Premultiply(stops.front().color, opacity);
    if (t >= stops.back().offset) return Premultiply(stops.back().color, opacity);
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t > stops[i].offset) continue;
        const GradientStop& s0 = stops[i - 1];
        const GradientStop& s1 = stops[i];
        const float span = s1.offset - s0.offset;
        const float f = span > 0 ? (t - s0.offset) / span : 1.0f;
        auto mix = [f](uint8_t a, uint8_t b) { return float(a) + (float(b) - float(a)) * f; };
        const float alpha = mix(s0.color.a, s1.color.a) / 255.0f * opacity;
        return {mix(s0.color.r, s1.color.r) / 255.0f * alpha, mix(s0.color.g, s1.color.g) / 255.0f * alpha,
                mix(s0.color.b, s1.color.b) / 255.0f * alpha, alpha};
    }
    return Premultiply(stops.back().color, opacity);
}

}  // namespace

bool PaintSource::Prepare(const Paint& paint, const Matrix& userToDevice, const TileDrawer* drawTile) {
    gradient_ = nullptr;
    solid_ = true;
    usePattern_ = false;
    const float opacity = std::clamp(paint.opacity, 0.0f, 1.0f);
    if (paint.kind == Paint::kNone || !(opacity > 0)) return false;
    if (paint.kind == Paint::kPattern) {
        solid_ = false;
        usePattern_ = drawTile && paint.pattern && pattern_.Prepare(*paint.pattern, opacity, userToDevice, *drawTile);
        return usePattern_;
    }
    if (paint.kind == Paint::kColor) {
        solidColor_ = Premultiply(paint.color, opacity);
        return solidColor_.a > 0;
    }
    const Gradient& g = *paint.gradient;
    if (g.stops.empty()) return false;
    // A gradient without extent paints its last stop's colour.
    const bool degenerate = g.radial ? !(g.r > 0) : (g.x1 == g.x2 && g.y1 == g.y2);
    Matrix inverse;
    if (degenerate || g.stops.size() == 1 || !(userToDevice * g.toUser).Invert(&inverse)) {
        solidColor_ = Premultiply(g.stops.back().color, opacity);
        return solidColor_.a > 0;
    }
    solid_ = false;
    gradient_ = &g;
    deviceToGradient_ = inverse;
    for (int i = 0; i < 256; ++i) lut_[size_t(i)] = StopColorAt(g.stops, float(i) / 255.0f, opacity);
    if (g.radial) {
        cdx_ = g.cx - g.fx;
        cdy_ = g.cy - g.fy;
        dr_ = g.r - g.fr;
        a_ = cdx_ * cdx_ + cdy_ * cdy_ - dr_ * dr_;
    } else {
        const float dx = g.x2 - g.x1, dy = g.y2 - g.y1;
        const float len2 = dx * dx + dy * dy;
        linDx_ = dx / len2;
        linDy_ = dy / len2;
    }
    return true;
}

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

void PaintSource::Row(int y, int x0, int x1, PremultipliedColor* out) const {
    if (solid_) {
        std::fill(out, out + (x1 - x0), solidColor_);
        return;
    }
    if (usePattern_) {
        pattern_.Row(y, x0, x1, out);
        return;
    }
    const Gradient& g = *gradient_;
    const Matrix& m = deviceToGradient_;
    const float py = float(y) + 0.5f;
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
            if (std::fabs(a_) < 1e-6f * (cdx_ * cdx_ + cdy_ * cdy_ + dr_ * dr_)) {
                t = b != 0 ? c / (2.0f * b) : 0.0f;
            } else {
                const float disc = b * b - a_ * c;
                if (disc < 0) {
                    out[x - x0] = {};
                    continue;
                }
                const float root = std::sqrt(disc);
                t = (b + root) / a_;
                if (g.fr + t * dr_ < 0 || a_ < 0) {
                    const float other = (b - root) / a_;
                    if (a_ < 0) t = std::max(t, other);
                    if (g.fr + t * dr_ < 0) {
                        out[x - x0] = {};
                        continue;
                    }
                }
            }
        }
        if (!std::isfinite(t)) t = 0;
        const float u = SpreadT(t);
        out[x - x0] = lut_[size_t(std::clamp(int(u * 255.0f + 0.5f), 0, 255))];
    }
}

}  // namespace svg

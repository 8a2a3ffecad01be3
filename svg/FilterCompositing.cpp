#include <algorithm>
#include <cmath>

#include "FilterImage.h"

namespace svg {

namespace {

// A separable blend function of the backdrop and source colours (unpremultiplied).
float BlendChannel(FilterBlendMode mode, float b, float s) {
    switch (mode) {
        case FilterBlendMode::kNormal: return s;
        case FilterBlendMode::kMultiply: return b * s;
        case FilterBlendMode::kScreen: return b + s - b * s;
        case FilterBlendMode::kDarken: return std::min(b, s);
        case FilterBlendMode::kLighten: return std::max(b, s);
        case FilterBlendMode::kOverlay: return BlendChannel(FilterBlendMode::kHardLight, s, b);
        case FilterBlendMode::kColorDodge:
            if (b == 0) return 0;
            return s >= 1 ? 1 : std::min(1.0f, b / (1 - s));
        case FilterBlendMode::kColorBurn:
            if (b >= 1) return 1;
            return s <= 0 ? 0 : 1 - std::min(1.0f, (1 - b) / s);
        case FilterBlendMode::kHardLight:
            return s <= 0.5f ? b * 2 * s : BlendChannel(FilterBlendMode::kScreen, b, 2 * s - 1);
        case FilterBlendMode::kSoftLight: {
            if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
            const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
            return b + (2 * s - 1) * (d - b);
        }
        case FilterBlendMode::kDifference: return std::fabs(b - s);
        case FilterBlendMode::kExclusion: return b + s - 2 * b * s;
        case FilterBlendMode::kHue:
        case FilterBlendMode::kSaturation:
        case FilterBlendMode::kColor:
        case FilterBlendMode::kLuminosity: break;  // Whole-colour modes: BlendColor.
    }
    return s;
}

float Lum(const float* c) {
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}

// Moves the colour into [0, 1] keeping its luminosity.
void ClipColor(float* c) {
    const float l = Lum(c);
    const float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i) {
        if (n < 0 && l - n > 0) c[i] = l + (c[i] - l) * l / (l - n);
        if (x > 1 && x - l > 0) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
    }
}

void SetLum(float* c, float l) {
    const float d = l - Lum(c);
    for (int i = 0; i < 3; ++i) c[i] += d;
    ClipColor(c);
}

float Sat(const float* c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

void SetSat(float* c, float s) {
    int lo = 0, mid = 1, hi = 2;
    if (c[lo] > c[mid]) std::swap(lo, mid);
    if (c[mid] > c[hi]) std::swap(mid, hi);
    if (c[lo] > c[mid]) std::swap(lo, mid);
    if (c[hi] > c[lo]) {
        c[mid] = (c[mid] - c[lo]) * s / (c[hi] - c[lo]);
        c[hi] = s;
    } else {
        c[mid] = c[hi] = 0;
    }
    c[lo] = 0;
}

// Any mode on the unpremultiplied backdrop b and source s, into out: the non-separable ones on
// the whole colour, the others channel by channel.
void BlendColor(FilterBlendMode mode, const float* b, const float* s, float* out) {
    switch (mode) {
        case FilterBlendMode::kHue:
            std::copy(s, s + 3, out);
            SetSat(out, Sat(b));
            SetLum(out, Lum(b));
            return;
        case FilterBlendMode::kSaturation:
            std::copy(b, b + 3, out);
            SetSat(out, Sat(s));
            SetLum(out, Lum(b));
            return;
        case FilterBlendMode::kColor:
            std::copy(s, s + 3, out);
            SetLum(out, Lum(b));
            return;
        case FilterBlendMode::kLuminosity:
            std::copy(b, b + 3, out);
            SetLum(out, Lum(s));
            return;
        default:
            for (int i = 0; i < 3; ++i) out[i] = BlendChannel(mode, b[i], s[i]);
    }
}

}  // namespace

FilterImage Composite(const FilterImage& a, const FilterImage& b, CompositeOperator op,
                      const float (&k)[4]) {
    FilterImage out(a.w, a.h);
    for (size_t i = 0; i < out.px.size(); i += 4) {
        const float* pa = &a.px[i];
        const float* pb = &b.px[i];
        float* o = &out.px[i];
        const float aa = pa[3], ab = pb[3];
        float fa = 0, fb = 0;  // Porter-Duff weights of a and b.
        switch (op) {
            case CompositeOperator::kOver: fa = 1, fb = 1 - aa; break;
            case CompositeOperator::kIn: fa = ab; break;
            case CompositeOperator::kOut: fa = 1 - ab; break;
            case CompositeOperator::kAtop: fa = ab, fb = 1 - aa; break;
            case CompositeOperator::kXor: fa = 1 - ab, fb = 1 - aa; break;
            case CompositeOperator::kArithmetic: {
                for (int c = 0; c < 4; ++c)
                    o[c] = std::clamp(k[0] * pa[c] * pb[c] + k[1] * pa[c] + k[2] * pb[c] + k[3],
                                      0.0f, 1.0f);
                for (int c = 0; c < 3; ++c) o[c] = std::min(o[c], o[3]);
                continue;
            }
        }
        for (int c = 0; c < 4; ++c) o[c] = pa[c] * fa + pb[c] * fb;
    }
    return out;
}

FilterImage Blend(const FilterImage& top, const FilterImage& bottom, FilterBlendMode mode) {
    FilterImage out(top.w, top.h);
    for (size_t i = 0; i < out.px.size(); i += 4) {
        const float* s = &top.px[i];
        const float* b = &bottom.px[i];
        float* o = &out.px[i];
        const float as = s[3], ab = b[3];
        float mixed[3] = {};
        if (as > 0 && ab > 0) {
            const float sc[3] = {s[0] / as, s[1] / as, s[2] / as};
            const float bc[3] = {b[0] / ab, b[1] / ab, b[2] / ab};
            BlendColor(mode, bc, sc, mixed);
        }
        for (int c = 0; c < 3; ++c)
            o[c] = std::clamp(s[c] * (1 - ab) + b[c] * (1 - as) + as * ab * mixed[c], 0.0f, 1.0f);
        o[3] = as + ab - as * ab;
    }
    return out;
}

}  // namespace svg

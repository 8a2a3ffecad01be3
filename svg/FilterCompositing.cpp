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
    }
    return s;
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
        for (int c = 0; c < 3; ++c) {
            const float mixed =
                as > 0 && ab > 0 ? as * ab * BlendChannel(mode, b[c] / ab, s[c] / as) : 0.0f;
            o[c] = std::clamp(s[c] * (1 - ab) + b[c] * (1 - as) + mixed, 0.0f, 1.0f);
        }
        o[3] = as + ab - as * ab;
    }
    return out;
}

}  // namespace svg

/*
 * Combines two premultiplied images pixel by pixel into a new one, either weighting each input by
 * the other's alpha or mixing their colours through a blend mode. Both loops take their size from
 * the first image and use the same offsets in the second, so the two must match in size.
 */
#include <algorithm>
#include <cmath>

#include "BlendModes.h"
#include "FilterImage.h"

namespace svg {

FilterImage Composite(const FilterImage& a, const FilterImage& b, CompositeOperator op,
                      const float (&k)[4]) {
    FilterImage out = FilterImage::Unset(a.w, a.h);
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
                // A premultiplied colour may not exceed its alpha. With k = {0, 1, -1, 0}, alphas
                // 0.5 and 0.5 give 0 while colours 0.5 and 0 give 0.5, which is cut to 0 here.
                for (int c = 0; c < 3; ++c) o[c] = std::min(o[c], o[3]);
                continue;
            }
        }
        for (int c = 0; c < 4; ++c) o[c] = pa[c] * fa + pb[c] * fb;
    }
    return out;
}

FilterImage Blend(const FilterImage& top, const FilterImage& bottom, BlendMode mode) {
    FilterImage out = FilterImage::Unset(top.w, top.h);
    for (size_t i = 0; i < out.px.size(); i += 4) {
        const float* s = &top.px[i];
        const float* b = &bottom.px[i];
        float* o = &out.px[i];
        const float as = s[3], ab = b[3];
        float mixed[3] = {};
        // Unpremultiplying divides by alpha. When either is 0, as * ab drops `mixed` anyway.
        if (as > 0 && ab > 0) {
            const float sc[3] = {s[0] / as, s[1] / as, s[2] / as};
            const float bc[3] = {b[0] / ab, b[1] / ab, b[2] / ab};
            BlendColors(mode, bc, sc, mixed);
        }
        for (int c = 0; c < 3; ++c)
            o[c] = std::clamp(s[c] * (1 - ab) + b[c] * (1 - as) + as * ab * mixed[c], 0.0f, 1.0f);
        // Two half-opaque pixels give 0.5 + 0.5 - 0.25 = 0.75, as kOver would.
        o[3] = as + ab - as * ab;
    }
    return out;
}

}  // namespace svg

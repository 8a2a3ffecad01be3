/*
 * Mixes a source colour into a backdrop by blend mode, in floats, and applies that to rows of
 * premultiplied 8-bit pixels. BlendModeSpan scales bytes to fractions and passes each pixel to
 * BlendPixel, which divides out alpha, has BlendColors mix the straight colours and composites the
 * result by both alphas. Separable modes go channel by channel; the other four work on the whole
 * colour through SetSat and SetLum.
 */
#include "BlendModes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace svg {

namespace {

// Multiplies by 2cs up to one half and screens with 2cs - 1 above it; both forms give cb at cs =
// 0.5. For cb = 0.5, cs = 0.75 the result is 0.5 + 0.5 - 0.25 = 0.75.
float HardLight(float cb, float cs) {
    return cs <= 0.5f ? cb * 2.0f * cs : cb + (2.0f * cs - 1.0f) - cb * (2.0f * cs - 1.0f);
}

float SoftLight(float cb, float cs) {
    if (cs <= 0.5f) return cb - (1.0f - 2.0f * cs) * cb * (1.0f - cb);
    // The polynomial and the square root meet at cb = 0.25, where both give 0.5, so the curve has
    // no step.
    const float d = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(cb);
    return cb + (2.0f * cs - 1.0f) * (d - cb);
}

float Separable(BlendMode mode, float cb, float cs) {
    switch (mode) {
        case BlendMode::kMultiply: return cb * cs;
        case BlendMode::kScreen: return cb + cs - cb * cs;
        // The arguments are exchanged: here the backdrop chooses between multiplying and
        // screening.
        case BlendMode::kOverlay: return HardLight(cs, cb);
        case BlendMode::kDarken: return std::min(cb, cs);
        case BlendMode::kLighten: return std::max(cb, cs);
        case BlendMode::kColorDodge:
            // Tested before the source, so a black backdrop stays black even under cs = 1; the
            // next test keeps the divisor above zero.
            if (cb <= 0.0f) return 0.0f;
            if (cs >= 1.0f) return 1.0f;
            return std::min(1.0f, cb / (1.0f - cs));
        case BlendMode::kColorBurn:
            if (cb >= 1.0f) return 1.0f;
            if (cs <= 0.0f) return 0.0f;
            return 1.0f - std::min(1.0f, (1.0f - cb) / cs);
        case BlendMode::kHardLight: return HardLight(cb, cs);
        case BlendMode::kSoftLight: return SoftLight(cb, cs);
        case BlendMode::kDifference: return std::fabs(cb - cs);
        case BlendMode::kExclusion: return cb + cs - 2.0f * cb * cs;
        default: return cs;
    }
}

// The non-separable modes' luminosity and saturation.
float Lum(const float c[3]) {
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}

float Sat(const float c[3]) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// Brings a colour moved to another luminosity back into [0, 1] keeping that luminosity.
void ClipColor(float c[3]) {
    // Taken before the loop, which overwrites c. With l = 0.71 and x = 1.2, the channel at 1.2
    // becomes 0.71 + 0.49 * 0.29 / 0.49 = 1.
    const float l = Lum(c);
    const float n = std::min({c[0], c[1], c[2]});
    const float x = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i) {
        if (n < 0.0f) c[i] = l + (c[i] - l) * l / (l - n);
        if (x > 1.0f) c[i] = l + (c[i] - l) * (1.0f - l) / (x - l);
    }
}

void SetLum(const float c[3], float l, float out[3]) {
    // The weights in Lum sum to one, so adding d to every channel moves the luminosity by d.
    const float d = l - Lum(c);
    for (int i = 0; i < 3; ++i) out[i] = c[i] + d;
    ClipColor(out);
}

// The colour's hue with saturation `s`: its largest channel becomes s, its smallest 0.
void SetSat(const float c[3], float s, float out[3]) {
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return c[a] < c[b]; });
    const int lo = order[0], mid = order[1], hi = order[2];
    if (c[hi] > c[lo]) {
        // For c = (0.2, 0.6, 0.4) and s = 0.8 the middle channel becomes 0.2 * 0.8 / 0.4 = 0.4,
        // giving (0, 0.8, 0.4).
        out[mid] = (c[mid] - c[lo]) * s / (c[hi] - c[lo]);
        out[hi] = s;
    } else {
        // A grey has no hue to keep, and the formula above would divide by zero.
        out[mid] = out[hi] = 0.0f;
    }
    out[lo] = 0.0f;
}

}  // namespace

bool ParseBlendMode(const std::string& keyword, BlendMode* mode) {
    static const std::pair<const char*, BlendMode> kModes[] = {
        {"normal", BlendMode::kNormal},
        {"multiply", BlendMode::kMultiply},
        {"screen", BlendMode::kScreen},
        {"overlay", BlendMode::kOverlay},
        {"darken", BlendMode::kDarken},
        {"lighten", BlendMode::kLighten},
        {"color-dodge", BlendMode::kColorDodge},
        {"color-burn", BlendMode::kColorBurn},
        {"hard-light", BlendMode::kHardLight},
        {"soft-light", BlendMode::kSoftLight},
        {"difference", BlendMode::kDifference},
        {"exclusion", BlendMode::kExclusion},
        {"hue", BlendMode::kHue},
        {"saturation", BlendMode::kSaturation},
        {"color", BlendMode::kColor},
        {"luminosity", BlendMode::kLuminosity}};
    for (const auto& m : kModes) {
        if (keyword == m.first) {
            *mode = m.second;
            return true;
        }
    }
    return false;
}

void BlendColors(BlendMode mode, const float backdrop[3], const float source[3], float out[3]) {
    float t[3];
    switch (mode) {
        case BlendMode::kHue:
            // SetSat does not preserve luminosity, so SetLum has to come second.
            SetSat(source, Sat(backdrop), t);
            SetLum(t, Lum(backdrop), out);
            return;
        case BlendMode::kSaturation:
            SetSat(backdrop, Sat(source), t);
            SetLum(t, Lum(backdrop), out);
            return;
        case BlendMode::kColor: SetLum(source, Lum(backdrop), out); return;
        case BlendMode::kLuminosity: SetLum(backdrop, Lum(source), out); return;
        default:
            for (int i = 0; i < 3; ++i) out[i] = Separable(mode, backdrop[i], source[i]);
    }
}

void BlendPixel(BlendMode mode, const float backdrop[4], const float source[4], float out[4]) {
    const float ab = backdrop[3], as = source[3];
    float cb[3] = {0, 0, 0}, cs[3] = {0, 0, 0}, blended[3];
    for (int i = 0; i < 3; ++i) {
        // A transparent side stays black instead of dividing by zero; its colour has no effect,
        // because as * ab is then zero.
        if (ab > 0.0f) cb[i] = std::clamp(backdrop[i] / ab, 0.0f, 1.0f);
        if (as > 0.0f) cs[i] = std::clamp(source[i] / as, 0.0f, 1.0f);
    }
    BlendColors(mode, cb, cs, blended);
    for (int i = 0; i < 3; ++i)
        out[i] = source[i] * (1.0f - ab) + backdrop[i] * (1.0f - as) + as * ab * blended[i];
    out[3] = as + ab * (1.0f - as);
}

void BlendModeSpan(BlendMode mode, uint8_t* dest, const uint8_t* source, const float* coverage,
                   float opacity, int n) {
    for (int x = 0; x < n; ++x, dest += 4, source += 4) {
        const float factor = (coverage ? coverage[x] : 1.0f) * opacity / 255.0f;
        // Such a pixel would leave the backdrop as it is. The negated test also skips a NaN
        // factor.
        if (source[3] == 0 || !(factor > 0.0f)) continue;
        float b[4], s[4], o[4];
        for (int i = 0; i < 4; ++i) {
            b[i] = dest[i] / 255.0f;
            s[i] = source[i] * factor;
        }
        BlendPixel(mode, b, s, o);
        const float a = std::clamp(o[3], 0.0f, 1.0f);
        // Stored before the colours, which are capped by this byte.
        dest[3] = uint8_t(std::lround(a * 255.0f));
        // Premultiplied colour never exceeds its alpha.
        for (int i = 0; i < 3; ++i)
            dest[i] = std::min(dest[3], uint8_t(std::lround(std::clamp(o[i], 0.0f, a) * 255.0f)));
    }
}

}  // namespace svg

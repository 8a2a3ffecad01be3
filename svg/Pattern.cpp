#include "Pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Paint.h"

namespace svg {

bool PatternSource::Prepare(const Pattern& pattern, float opacity, const Matrix& userToDevice, const TileDrawer& draw) {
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
    periodX_ = pattern.width * sx;
    periodY_ = pattern.height * sy;
    if (!(periodX_ > 0 && periodY_ > 0)) return false;
    w_ = int(std::clamp(std::ceil(periodX_), 1.0f, float(kMaxTileSide)));
    h_ = int(std::clamp(std::ceil(periodY_), 1.0f, float(kMaxTileSide)));
    const Matrix toTile = Matrix::Scale(sx, sy);
    deviceToTile_ = toTile * deviceToPattern;
    tile_.assign(size_t(w_) * size_t(h_) * 4, 0);
    if (!draw(pattern.content, toTile, tile_.data(), w_, h_)) {
        tile_.clear();
        return false;
    }
    return true;
}

void PatternSource::Row(int y, int x0, int x1, uint8_t* out) const {
    const Matrix& m = deviceToTile_;
    const float py = float(y) + 0.5f;
    const uint32_t opacity = uint32_t(opacity_ * 256.0f + 0.5f);  // 0..256
    // Along a row the tile position is linear in x: two per-row terms plus x times a step.
    const float rowX = m.c * py + m.e, rowY = m.d * py + m.f;
    const float inversePeriodX = 1.0f / periodX_, inversePeriodY = 1.0f / periodY_;
    for (int x = x0; x < x1; ++x) {
        const float px = float(x) + 0.5f;
        float tx = m.a * px + rowX, ty = m.b * px + rowY;
        uint8_t* pixel = out + size_t(x - x0) * 4;
        if (!std::isfinite(tx) || !std::isfinite(ty)) {
            std::memset(pixel, 0, 4);
            continue;
        }
        // Into the first period, then between the centres (at half-integers) of the pixels to
        // blend; neighbours past either end of the raster wrap round to the other.
        // (Whole periods are taken off by floor, which is much cheaper than fmod; rounding can
        // leave the result a hair outside [0, period), which the index clamps below absorb.)
        auto wrap = [](float v, float period, float inverse) { return v - std::floor(v * inverse) * period; };
        tx = wrap(tx, periodX_, inversePeriodX) - 0.5f;
        ty = wrap(ty, periodY_, inversePeriodY) - 0.5f;
        const float fx = std::floor(tx), fy = std::floor(ty);
        // Bilinear weights in 1/256 steps; two channels at a time in 16-bit lanes of a word.
        const uint32_t wx = uint32_t((tx - fx) * 256.0f), wy = uint32_t((ty - fy) * 256.0f);
        // Clamped while still floats: far from the tile, rounding may leave any value here.
        const int ix0 = fx < 0 ? w_ - 1 : int(std::min(fx, float(w_ - 1)));
        const int iy0 = fy < 0 ? h_ - 1 : int(std::min(fy, float(h_ - 1)));
        const int ix1 = ix0 + 1 < w_ ? ix0 + 1 : 0, iy1 = iy0 + 1 < h_ ? iy0 + 1 : 0;
        const uint8_t* r0 = tile_.data() + size_t(iy0) * size_t(w_) * 4;
        const uint8_t* r1 = tile_.data() + size_t(iy1) * size_t(w_) * 4;
        uint32_t p00, p10, p01, p11;
        std::memcpy(&p00, r0 + ix0 * 4, 4);
        std::memcpy(&p10, r0 + ix1 * 4, 4);
        std::memcpy(&p01, r1 + ix0 * 4, 4);
        std::memcpy(&p11, r1 + ix1 * 4, 4);
        auto lerp = [](uint32_t a, uint32_t b, uint32_t w) {  // Per byte: a + (b - a) * w / 256.
            const uint32_t rb = (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
            const uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
            return rb | (ag << 8);
        };
        const uint32_t v = lerp(lerp(p00, p10, wx), lerp(p01, p11, wx), wy);
        const uint32_t scaled = lerp(0, v, opacity);
        std::memcpy(pixel, &scaled, 4);
    }
}

}  // namespace svg

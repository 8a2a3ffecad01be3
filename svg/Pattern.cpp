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
    const float scale = opacity_ / 255.0f;
    for (int x = x0; x < x1; ++x) {
        const float px = float(x) + 0.5f;
        float tx = m.a * px + m.c * py + m.e, ty = m.b * px + m.d * py + m.f;
        uint8_t* pixel = out + size_t(x - x0) * 4;
        if (!std::isfinite(tx) || !std::isfinite(ty)) {
            std::memset(pixel, 0, 4);
            continue;
        }
        // Into the first period, then between the centres (at half-integers) of the pixels to
        // blend; neighbours past either end of the raster wrap round to the other.
        auto wrap = [](float v, float period) {
            const float r = std::fmod(v, period);
            return r < 0 ? r + period : r;
        };
        tx = wrap(tx, periodX_) - 0.5f;
        ty = wrap(ty, periodY_) - 0.5f;
        const float fx = std::floor(tx), fy = std::floor(ty);
        const float wx = tx - fx, wy = ty - fy;
        const int ix0 = fx < 0 ? w_ - 1 : std::min(int(fx), w_ - 1), iy0 = fy < 0 ? h_ - 1 : std::min(int(fy), h_ - 1);
        const int ix1 = ix0 + 1 < w_ ? ix0 + 1 : 0, iy1 = iy0 + 1 < h_ ? iy0 + 1 : 0;
        const uint8_t* r0 = tile_.data() + size_t(iy0) * size_t(w_) * 4;
        const uint8_t* r1 = tile_.data() + size_t(iy1) * size_t(w_) * 4;
        for (int i = 0; i < 4; ++i) {
            const float top = r0[ix0 * 4 + i] + (float(r0[ix1 * 4 + i]) - float(r0[ix0 * 4 + i])) * wx;
            const float bottom = r1[ix0 * 4 + i] + (float(r1[ix1 * 4 + i]) - float(r1[ix0 * 4 + i])) * wx;
            pixel[i] = ToByte((top + (bottom - top) * wy) * scale);
        }
    }
}

}  // namespace svg

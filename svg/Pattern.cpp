#include "Pattern.h"

#include <algorithm>
#include <cmath>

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
    // One tile pixel per output pixel along each of the tile's axes, rounded up to whole pixels.
    const float sx = std::hypot(toDevice.a, toDevice.b), sy = std::hypot(toDevice.c, toDevice.d);
    const float fw = std::ceil(pattern.width * sx), fh = std::ceil(pattern.height * sy);
    if (!std::isfinite(fw) || !std::isfinite(fh)) return false;
    w_ = int(std::clamp(fw, 1.0f, float(kMaxTileSide)));
    h_ = int(std::clamp(fh, 1.0f, float(kMaxTileSide)));
    const Matrix toTile = Matrix::Scale(float(w_) / pattern.width, float(h_) / pattern.height);
    deviceToTile_ = toTile * deviceToPattern;
    tile_.assign(size_t(w_) * size_t(h_) * 4, 0);
    if (!draw(pattern.content, toTile, tile_.data(), w_, h_)) {
        tile_.clear();
        return false;
    }
    return true;
}

void PatternSource::Row(int y, int x0, int x1, PremultipliedColor* out) const {
    const Matrix& m = deviceToTile_;
    const float py = float(y) + 0.5f;
    const float scale = opacity_ / 255.0f;
    for (int x = x0; x < x1; ++x) {
        const float px = float(x) + 0.5f;
        // Tile pixel centres sit at half-integers; wrap both neighbours round the tile.
        const float tx = m.a * px + m.c * py + m.e - 0.5f, ty = m.b * px + m.d * py + m.f - 0.5f;
        if (!std::isfinite(tx) || !std::isfinite(ty)) {
            out[x - x0] = {};
            continue;
        }
        const float fx = std::floor(tx), fy = std::floor(ty);
        const float wx = tx - fx, wy = ty - fy;
        auto wrap = [](float v, int n) {
            float r = std::fmod(v, float(n));
            if (r < 0) r += float(n);
            return std::min(int(r), n - 1);
        };
        const int ix0 = wrap(fx, w_), iy0 = wrap(fy, h_);
        const int ix1 = ix0 + 1 < w_ ? ix0 + 1 : 0, iy1 = iy0 + 1 < h_ ? iy0 + 1 : 0;
        const uint8_t* r0 = tile_.data() + size_t(iy0) * size_t(w_) * 4;
        const uint8_t* r1 = tile_.data() + size_t(iy1) * size_t(w_) * 4;
        float c[4];
        for (int i = 0; i < 4; ++i) {
            const float top = r0[ix0 * 4 + i] + (float(r0[ix1 * 4 + i]) - float(r0[ix0 * 4 + i])) * wx;
            const float bottom = r1[ix0 * 4 + i] + (float(r1[ix1 * 4 + i]) - float(r1[ix0 * 4 + i])) * wx;
            c[i] = (top + (bottom - top) * wy) * scale;
        }
        out[x - x0] = {c[0], c[1], c[2], c[3]};
    }
}

}  // namespace svg

// Colour sources for the compositor: a solid colour (premultiplied RGBA floats in [0, 1]), a
// gradient evaluated per pixel (premultiplied RGBA bytes, from a table of 256 steps), a pattern
// tile or a picture.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "ImageSampler.h"
#include "Pattern.h"
#include "RenderTree.h"

namespace svg {

struct PremultipliedColor {
    float r = 0, g = 0, b = 0, a = 0;
};

// A channel in [0, 1] as a rounded byte.
inline uint8_t ToByte(float v) {
    return uint8_t(std::min(255.0f, std::max(0.0f, v * 255.0f + 0.5f)));
}

class PaintSource {
public:
    // `userToDevice` maps the painted shape's user space to output pixels. Returns false when
    // the paint draws nothing (none, fully transparent, or a degenerate gradient that SVG
    // defines as not painting). Patterns need `drawTile` to draw their tile; without it they
    // paint nothing.
    bool Prepare(const Paint& paint, const Matrix& userToDevice,
                 const TileDrawer* drawTile = nullptr);

    bool IsSolid() const { return solid_; }
    const PremultipliedColor& solid() const { return solidColor_; }
    // Gradient colours for pixels [x0, x1) of row y (sampled at pixel centres), 4 bytes each.
    void Row(int y, int x0, int x1, uint8_t* out) const;

private:
    float SpreadT(float t) const;

    bool solid_ = true;
    bool usePattern_ = false;
    PatternSource pattern_;
    bool useImage_ = false;
    ImageSampler image_;
    PremultipliedColor solidColor_;
    const Gradient* gradient_ = nullptr;
    Matrix deviceToGradient_;
    std::array<std::array<uint8_t, 4>, 256> lut_{};
    // Radial gradient terms, focal point made relative.
    float cdx_ = 0, cdy_ = 0, dr_ = 0, a_ = 0;
    float linDx_ = 0, linDy_ = 0;
};

}  // namespace svg

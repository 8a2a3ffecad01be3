// Pattern rows against a model of the sampling: each pixel centre mapped into the tile, wrapped
// into one period, and blended bilinearly from its four neighbours (wrapping round the raster).
// The row is built by several routes (whole-pixel copies, one axis fixed for a whole row, four
// pixels at a time, the one-pixel form for values too large for those); all must agree with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Pattern.h"

namespace svg {
namespace {

// Tile pixels with distinct, premultiplied values.
uint8_t TileByte(int x, int y, int channel) {
    const int alpha = 40 + (x * 37 + y * 23) % 216;
    return uint8_t(channel == 3 ? alpha : (x * 11 + y * 7 + channel * 53) % (alpha + 1));
}

struct Case {
    const char* name;
    Matrix userToDevice;
    float width, height;  // Of the tile, in user units.
    float opacity;
    bool modelled = true;  // False where float positions are too coarse to model in double.
};

// The expected colour of device pixel (x, y), channel c, from the prepared source's own mapping.
double Model(const Matrix& deviceToTile, float periodX, float periodY, int w, int h, float opacity,
             int x, int y, int c) {
    const double px = x + 0.5, py = y + 0.5;
    double tx = deviceToTile.a * px + deviceToTile.c * py + deviceToTile.e;
    double ty = deviceToTile.b * px + deviceToTile.d * py + deviceToTile.f;
    tx = tx - std::floor(tx / periodX) * periodX - 0.5;
    ty = ty - std::floor(ty / periodY) * periodY - 0.5;
    const double fx = std::floor(tx), fy = std::floor(ty), wx = tx - fx, wy = ty - fy;
    auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
    const int x0 = wrap(int(fx), w), x1 = wrap(int(fx) + 1, w), y0 = wrap(int(fy), h),
              y1 = wrap(int(fy) + 1, h);
    const double top = TileByte(x0, y0, c) * (1 - wx) + TileByte(x1, y0, c) * wx;
    const double bottom = TileByte(x0, y1, c) * (1 - wx) + TileByte(x1, y1, c) * wx;
    return (top * (1 - wy) + bottom * wy) * opacity;
}

TEST(Pattern, RowsSampleTheTileBilinearlyWithWrapping) {
    const Case kCases[] = {
        {"whole-pixel offset", Matrix::Translate(-7, 3), 13, 9, 1.0f},
        {"whole-pixel offset, translucent", Matrix::Translate(5, -2), 13, 9, 0.6f},
        {"half-pixel offset", Matrix::Translate(0.5f, 0.25f), 13, 9, 1.0f},
        {"quarter turn", Matrix::Translate(40, 0) * Matrix::Rotate(90), 12, 7, 1.0f},
        {"turn and its inverse", Matrix::Rotate(45) * Matrix::Rotate(-45), 20, 20, 1.0f},
        {"rotated and scaled", Matrix::Rotate(30) * Matrix::Scale(2.5f, 1.75f), 6.3f, 4.1f, 0.8f},
        {"skewed", Matrix::SkewX(20) * Matrix::Translate(3.3f, 1.1f), 9, 11, 1.0f},
        {"far from the tile", Matrix::Translate(-3.0e6f, 2.5e6f), 7, 5, 1.0f},
        {"beyond whole periods in float", Matrix::Translate(-1.0e8f, 3.0e8f), 7, 5, 1.0f, false},
    };
    for (const Case& c : kCases) {
        Pattern pattern;
        pattern.width = c.width;
        pattern.height = c.height;
        pattern.content.children.emplace_back();  // Drawn by the drawer below.
        int tileW = 0, tileH = 0;
        const TileDrawer draw = [&](const Node&, const Matrix&, uint8_t* rgba, int w, int h) {
            tileW = w;
            tileH = h;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        rgba[(size_t(y) * w + x) * 4 + ch] = TileByte(x, y, ch);
            return true;
        };
        PatternSource source;
        ASSERT_TRUE(source.Prepare(pattern, c.opacity, c.userToDevice, draw)) << c.name;
        // The model needs the mapping and periods the source settled on; recover them from its
        // tile size and the transform, as it derives them.
        Matrix deviceToUser;
        ASSERT_TRUE(c.userToDevice.Invert(&deviceToUser));
        const float sx = std::hypot(c.userToDevice.a, c.userToDevice.b);
        const float sy = std::hypot(c.userToDevice.c, c.userToDevice.d);
        const float periodX = c.width * sx, periodY = c.height * sy;
        const Matrix deviceToTile = Matrix::Scale(sx, sy) * deviceToUser;

        double worstBelow = 0, worstAbove = 0;
        constexpr int kWidth = 61;  // Rows of 61 pixels, handed over whole and in odd pieces.
        for (int y = 0; y < 23; ++y) {
            std::vector<uint8_t> whole(kWidth * 4), pieces(kWidth * 4);
            source.Row(y, 0, kWidth, whole.data());
            for (int x = 0; x < kWidth;) {
                const int n = std::min(kWidth - x, 1 + (x + y) % 6);
                source.Row(y, x, x + n, pieces.data() + size_t(x) * 4);
                x += n;
            }
            ASSERT_EQ(whole, pieces) << c.name << ", row " << y;
            for (int x = 0; x < kWidth && c.modelled; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const double expected =
                        Model(deviceToTile, periodX, periodY, tileW, tileH, c.opacity, x, y, ch);
                    const double error = whole[size_t(x) * 4 + ch] - expected;
                    worstBelow = std::min(worstBelow, error);
                    worstAbove = std::max(worstAbove, error);
                }
        }
        // Weights in 1/256 steps and truncating shifts: a little below the exact blend, never
        // above.
        EXPECT_GT(worstBelow, -4.0) << c.name;
        EXPECT_LT(worstAbove, 0.5) << c.name;
    }
}

}  // namespace
}  // namespace svg

// Pattern paint: the tile is drawn once into a raster at about the output's resolution, then
// sampled (bilinear, wrapping round) for each pixel a shape covers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Matrix.h"
#include "RenderTree.h"

namespace svg {

// Draws `content` into a cleared premultiplied RGBA raster of w x h pixels (rows w * 4 bytes
// apart), with `toTile` mapping pattern space to its pixels. False when it could not.
using TileDrawer =
    std::function<bool(const Node& content, const Matrix& toTile, uint8_t* rgba, int w, int h)>;

class PatternSource {
public:
    // Largest tile raster side; a tile that would be larger on the output is drawn coarser.
    static constexpr int kMaxTileSide = 2048;

    // False when the pattern paints nothing (empty tile, singular transform, drawing failed).
    bool Prepare(const Pattern& pattern, float opacity, const Matrix& userToDevice,
                 const TileDrawer& draw);
    // Premultiplied colours for pixels [x0, x1) of row y, sampled at pixel centres, 4 bytes each.
    void Row(int y, int x0, int x1, uint8_t* out) const;

private:
    // Where one axis of a sample falls in the tile: the two neighbouring tile columns (or rows),
    // wrapping round, and the weight of the second in 1/256 steps.
    struct AxisSample {
        int i0, i1;
        uint32_t w;
    };
    struct RowTerms {
        float x, y;  // Tile position of x = 0 on the row.
        float inversePeriodX, inversePeriodY;
        uint32_t opacity;  // 0..256
        // Set when every pixel of the row has the same sample along x (or y): fixedX (fixedY).
        bool constantX, constantY;
        AxisSample fixedX, fixedY;
    };
    // Row for a tile moved by whole pixels only; false (nothing written) when it is not.
    bool CopyRow(const RowTerms& row, int x0, int x1, uint8_t* out) const;
    // The sample along one axis at tile position t (finite).
    static AxisSample AxisAt(float t, float period, float inverse, int size);
    // The same where t needs no floor beyond the integer range; false for t too large or not
    // finite.
    static bool FixedAxis(float t, float period, float inverse, int size, AxisSample* sample);
    // The colour at pixel x of the row, into 4 bytes at `pixel`.
    void Sample(const RowTerms& row, int x, uint8_t* pixel) const;
    // The same for pixels x..x+3, the same bytes; false (nothing written) when a value is too
    // large for the vector form.
    bool SampleFour(const RowTerms& row, int x, uint8_t* pixels) const;

    std::vector<uint8_t> tile_;
    int w_ = 0, h_ = 0;
    float periodX_ = 1, periodY_ = 1;  // The tile's size in raster pixels.
    float opacity_ = 1.0f;
    Matrix deviceToTile_;
};

}  // namespace svg

#include "maskfile/MaskFile.h"

#include <cmath>

namespace maskfile {
namespace {

// Largest side a finite, positive drawing can come to: the cap plus the one pixel that rounding
// up may add.
constexpr float kMaxRoundedSide = kMaxSvgSide + 1.0f;

// Rounds a side up to whole pixels, at least one. NaN and anything beyond kMaxRoundedSide
// (infinite scales, overflow) give 0, the failure value, instead of an undefined conversion.
int32_t RoundSideUp(float side) {
    const float rounded = std::ceil(side);
    if (!(rounded <= kMaxRoundedSide)) {
        return 0;
    }
    if (rounded < 1.0f) {
        return 1;
    }
    return static_cast<int32_t>(rounded);
}

}  // namespace

SvgRasterSize ComputeSvgRasterSize(float drawingWidth, float drawingHeight, float viewportWidth,
                                   float viewportHeight) {
    SvgRasterSize size{0.0f, 0, 0};
    if (!(drawingWidth > 0.0f) || !(drawingHeight > 0.0f)) {
        return size;
    }
    // Single precision, one operation at a time in this order: the raster sizes are defined to
    // the bit, including the cases where the product lands just above a whole number.
    const float scaleX = viewportWidth / drawingWidth;
    const float scaleY = viewportHeight / drawingHeight;
    const float cover = scaleY > scaleX ? scaleY : scaleX;
    const float largerSide = (drawingHeight > drawingWidth ? drawingHeight : drawingWidth) * cover;
    const float cap = largerSide > kMaxSvgSide ? kMaxSvgSide / largerSide : 1.0f;
    size.scale = cover * cap;
    const int32_t width = RoundSideUp(drawingWidth * size.scale);
    const int32_t height = RoundSideUp(drawingHeight * size.scale);
    if (width == 0 || height == 0) {
        return SvgRasterSize{size.scale, 0, 0};
    }
    size.width = width;
    size.height = height;
    return size;
}

}  // namespace maskfile

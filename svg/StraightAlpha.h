// The rasteriser draws in premultiplied alpha; its callers get straight alpha.
#pragma once

#include <cstdint>

namespace svg {

// One pixel (bytes r, g, b, a read as a little-endian word), premultiplied to straight:
// c * 255 / a, rounded, through a 16.16 fixed-point reciprocal of a. Alpha stays.
uint32_t StraightPixel(uint32_t premultiplied);

// n pixels in place, each as StraightPixel gives it.
void ToStraightAlpha(uint8_t* pixels, int n);

}  // namespace svg

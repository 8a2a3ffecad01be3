// Turns a drawn mask layer into coverage: the value of each premultiplied pixel of a mask's
// content, its luminance or its alpha, scales what the masked group draws there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace svg {

// The mask value in [0, 1] of one premultiplied RGBA pixel: its alpha for alpha masks, else the
// luminance of its straight colour times its alpha (sRGB weights 0.2125, 0.7154, 0.0721).
float MaskValue(const uint8_t* premultiplied, bool alpha);

// Multiplies each of `w` x `h` coverage values (row-major, `w` a row) by the mask value of the
// pixel at the same place of the premultiplied layer `rgba` (rows `stride` bytes apart). Does not
// allocate.
void MultiplyByMaskLayer(const uint8_t* rgba, size_t stride, int w, int h, bool alpha,
                         float* coverage);

}  // namespace svg

// Blend modes (mix-blend-mode): how a group's layer meets its backdrop. The plain per-pixel form,
// in floats; spans of premultiplied bytes go through it pixel by pixel.
#pragma once

#include <cstdint>
#include <string>

#include "RenderTree.h"

namespace svg {

// The mode a keyword names ("multiply", "color-dodge", ...), for mix-blend-mode and feBlend's
// mode alike. False, with `*mode` untouched, for anything else.
bool ParseBlendMode(const std::string& keyword, BlendMode* mode);

// The blended colour B(backdrop, source) of one mode, all three colours straight and in [0, 1].
void BlendColors(BlendMode mode, const float backdrop[3], const float source[3], float out[3]);

// One pixel, all four premultiplied RGBA in [0, 1]: the source blended onto the backdrop, then
// composited source-over: a_s (1 - a_b) Cs + a_s a_b B(Cb, Cs) + (1 - a_s) a_b Cb.
void BlendPixel(BlendMode mode, const float backdrop[4], const float source[4], float out[4]);

// Blends `n` premultiplied RGBA pixels of `source` onto those of `dest` in place; each source
// pixel is first scaled by `opacity` and, when `coverage` is not null, by its coverage value.
// Does not allocate.
void BlendModeSpan(BlendMode mode, uint8_t* dest, const uint8_t* source, const float* coverage,
                   float opacity, int n);

}  // namespace svg

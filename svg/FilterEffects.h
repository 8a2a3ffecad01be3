// Runs a Filter chain on a layer: the element drawn into premultiplied RGBA bytes over the
// chain's device rectangle is replaced by the filter result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "FilterImage.h"
#include "RenderTree.h"

namespace svg {

// Filter region pixels times (primitives + 2) in one filter: the working images' budget.
constexpr int64_t kMaxFilterPixels = int64_t(1) << 25;
// Filtered pixels times primitives over one whole rendering (pattern tiles included), so that
// many filtered elements cannot add up to unbounded work.
constexpr int64_t kMaxFilterWork = int64_t(1) << 28;

// The primitives of the whole chain.
size_t FilterPrimitiveCount(const Filter& filter);

// The device rectangle covering the regions of the whole chain under `base` (drawing pixels to
// device), held within ±`limit`. Empty when a region does not map to a finite box.
PixelRect FilterDeviceRect(const Filter& filter, const Matrix& base, float limit);

// How far (device pixels) the chain can move content: the rectangle may be cropped to what is
// visible grown by this much without changing the visible result. Negative when the result
// depends on where the region ends (tiles, blur edge modes), so no cropping is possible.
float FilterReach(const Filter& filter, const Matrix& base);

// Draws a feImage's content with `base` into `rect`'s pixels (zeroed, premultiplied, rows of
// rect width * 4 bytes). False when it cannot (a limit of the drawing reached).
using FilterContentDrawer =
    std::function<bool(const Node& content, const PixelRect& rect, uint8_t* pixels)>;

// Filters the pixels of `rect` (row stride `stride` bytes, premultiplied) in place, the chain's
// regions cropped to `rect`; feImage content is drawn by `draw` (without one it is transparent).
// False, leaving the pixels as they were, when a filter's working images would
// pass kMaxFilterPixels or `draw` fails. Allocates the working images (bad_alloc escapes).
bool ApplyFilter(const Filter& filter, const Matrix& base, const PixelRect& rect, uint8_t* pixels,
                 size_t stride, const FilterContentDrawer& draw = {});

}  // namespace svg

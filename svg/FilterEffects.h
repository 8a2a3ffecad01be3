// Runs a Filter chain on a layer: the element drawn into premultiplied RGBA bytes over the
// chain's device rectangle is replaced by the filter result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FilterImage.h"
#include "RenderTree.h"
#include "WorkingMemory.h"

namespace svg {

// The filter work of one whole rendering (pattern tiles and feImage content included), in the
// steps of the drawing work (kMaxDrawingWork, Svg.h), which it counts against too: each filter is
// charged its device rectangle's pixels times what a pixel costs through its primitives (a blur
// 24, a morphology 88, a colour matrix 2, each input 4 more) and the passes that bring its layer
// in and out, before its layer is drawn; the rendering fails at the first that would pass this
// (under a second of filtering on one core).
constexpr int64_t kMaxFilterWork = int64_t(1) << 30;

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

// The filter work (kMaxFilterWork's steps) of running the chain over a device rectangle of
// `pixels`, as ApplyFilter runs it; the caller charges it before.
int64_t FilterWork(const Filter& filter, int64_t pixels);

// Filters the pixels of `rect` (row stride `stride` bytes, premultiplied) in place, the chain's
// regions cropped to `rect`; feImage content is drawn by `draw` (without one it is transparent).
// Primitives whose results nothing reads (directly or through the last one's inputs) are
// skipped. The working images, and the pixels feImage content is drawn into, count against
// `memory` (null: not counted). False, leaving the pixels as they were, when they would pass it
// (the reason then in `*error` when given) or when `draw` fails (its reason is the caller's).
// Allocates the working images (bad_alloc escapes).
bool ApplyFilter(const Filter& filter, const Matrix& base, const PixelRect& rect, uint8_t* pixels,
                 size_t stride, const FilterContentDrawer& draw, WorkingMemory* memory,
                 std::string* error);

}  // namespace svg

// Paint servers: a fill or stroke resolved to a colour, a gradient (linear, radial, href chains)
// or a pattern tile, once the painted shape's bounding box is known.
#pragma once

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// The paint `request` stands for on a shape with bounding box `bbox` (in its user space), with
// `opacity` (fill- or stroke-opacity). A reference that cannot be used paints its fallback colour,
// or nothing.
Paint ResolvePaint(BuildContext& context, const PaintSpec& request, float opacity,
                   const ComputedStyle& style, const Box& bbox);

}  // namespace svg

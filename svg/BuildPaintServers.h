// Paint servers: a fill or stroke resolved to a colour, a gradient (linear, radial, href chains)
// or a pattern tile, once the painted shape's bounding box is known.
#pragma once

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// The paint `request` stands for on a shape with bounding box `bbox` (in its user space), with
// `opacity` (fill- or stroke-opacity). A reference that cannot be used paints its fallback colour,
// or nothing.
// `space`, when given, maps the user space of `bbox` to the user space of the shape painted, for a
// paint server resolved on another element's bounds. A context paint naming a paint server paints
// the context's placeholder until ResolveContextPaints replaces it.
Paint ResolvePaint(BuildContext& context, const PaintSpec& request, float opacity,
                   const ComputedStyle& style, const Box& bbox, const Matrix* space = nullptr);

// Gives the shapes of `built` (not those inside paint servers or masks, which keep a transparent
// placeholder) that paint with the current context element's paint servers those paint servers,
// resolved on its bounds `bbox` in its user space, which `m` maps to drawing pixels.
void ResolveContextPaints(BuildContext& context, Node* built, const Box& bbox, const Matrix& m);

}  // namespace svg

// Markers: the marker content drawn at the vertices of a path, turned to the path's direction
// there.
#pragma once

#include "BuildContext.h"
#include "Path.h"
#include "RenderTree.h"

namespace svg {

// Adds the style's start, mid and end markers of `path` (a shape drawn with matrix `m` and a
// stroke `strokeWidth` wide) to `group`.
void AddMarkers(BuildContext& context, const Path& path, const ComputedStyle& style,
                float strokeWidth, const Matrix& m, Node* group);

}  // namespace svg

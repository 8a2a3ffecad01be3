// Geometry of the basic shapes: the path an element's attributes describe, and the bounds of
// what a built node covers.
#pragma once

#include <string>

#include "BuildContext.h"
#include "Path.h"
#include "RenderTree.h"

namespace svg {

// The path of a `path`, `rect`, `circle`, `ellipse`, `line`, `polyline` or `polygon` element
// (`name` is its local name) in its user units. False when the element draws nothing (missing or
// non-positive sizes, too few points, another element) or a point limit is exceeded, which also
// fails the build.
bool ShapePath(BuildContext& context, const XmlElement& e, const std::string& name, Path* path);

// True when the box can serve objectBoundingBox units: a positive width and height.
inline bool HasArea(const Box& box) {
    return !box.Empty() && box.Width() > 0 && box.Height() > 0;
}

// Bounds of a node's geometry (no stroke) mapped by `m` after each shape's own matrix.
Box NodeBounds(const Node& node, const Matrix& m);

}  // namespace svg

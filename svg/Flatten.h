// Turns paths into polylines: curves are split into straight pieces no farther than a tolerance
// from the true curve.
#pragma once

#include <vector>

#include "Path.h"

namespace svg {

struct Polyline {
    std::vector<Point> points;
    bool closed = false;  // The last point connects back to the first (not repeated).
};

// Tolerances are in the path's own units. Points closer than `distTol` to the previous one are
// dropped, but a subpath always keeps its first point so zero-length subpaths can get caps.
// Returns false when more than `maxPoints` points would be produced. Replaces the contents of
// *out, reusing the memory of the polylines already there.
bool FlattenPath(const Path& path, float tessTol, float distTol, size_t maxPoints,
                 std::vector<Polyline>* out);

// How many straight pieces a cubic needs for the given tolerance (1 to 4096).
int CubicSegments(Point p0, Point p1, Point p2, Point p3, float tessTol);

}  // namespace svg

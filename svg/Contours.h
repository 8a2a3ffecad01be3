// A set of closed polygons in one flat array, the common currency between the flattener, the
// stroker and the scan converter.
#pragma once

#include <cstdint>
#include <vector>

#include "Matrix.h"

namespace svg {

struct Contours {
    std::vector<Point> points;
    std::vector<uint32_t> ends;  // One past the last point of each contour.

    void Clear() {
        points.clear();
        ends.clear();
    }
    void Add(Point p) { points.push_back(p); }
    void EndContour() {
        const uint32_t start = ends.empty() ? 0 : ends.back();
        if (points.size() - start < 2)
            points.resize(start);  // Nothing to fill.
        else
            ends.push_back(uint32_t(points.size()));
    }
    void Transform(const Matrix& m) {
        for (Point& p : points) p = m.Apply(p);
    }
};

}  // namespace svg

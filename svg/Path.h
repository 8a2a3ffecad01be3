// Path geometry: move/line/cubic/close verbs in user units, the SVG path-data parser that fills
// it, and the shape helpers (arcs, rounded rectangles, ellipses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Matrix.h"

namespace svg {

struct Path {
    enum Verb : uint8_t { kMove, kLine, kCubic, kClose };
    std::vector<Verb> verbs;
    std::vector<Point> points;  // kMove, kLine: 1 point; kCubic: 3 points; kClose: none.

    void MoveTo(Point p);
    void LineTo(Point p);
    void CubicTo(Point c1, Point c2, Point p);
    void QuadTo(Point from, Point c, Point p);
    void Close();
    // Appends an elliptical arc as SVG's "A" command draws it, radii corrected when too small.
    void ArcTo(Point from, float rx, float ry, float angleDegrees, bool largeArc, bool sweep,
               Point to);

    bool Empty() const { return verbs.empty(); }
    // The exact bounds of the geometry (curve extremes, not control points).
    Box Bounds() const;
};

// Parses SVG path data. Drawing stops at the first error, keeping what came before (as SVG
// requires). Returns false only when the path would exceed `maxPoints`.
bool ParsePathData(const std::string& d, size_t maxPoints, Path* out);

void AddRect(Path* path, float x, float y, float w, float h, float rx, float ry);
void AddEllipse(Path* path, float cx, float cy, float rx, float ry);

}  // namespace svg

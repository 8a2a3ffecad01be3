#include "Flatten.h"

#include <cmath>

namespace svg {

int CubicSegments(Point p0, Point p1, Point p2, Point p3, float tessTol) {
    // Splitting a cubic into n equal parameter steps keeps the chords within
    // (1/8) * max|B''| / n^2 of the curve, and max|B''| <= 6 * max second difference.
    const double ax = double(p0.x) - 2.0 * p1.x + p2.x, ay = double(p0.y) - 2.0 * p1.y + p2.y;
    const double bx = double(p1.x) - 2.0 * p2.x + p3.x, by = double(p1.y) - 2.0 * p2.y + p3.y;
    const double m = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
    const double n = std::ceil(std::sqrt(0.75 * m / std::max(double(tessTol), 1e-6)));
    if (!(n >= 1.0)) return 1;
    if (n > 4096.0) return 4096;
    return int(n);
}

bool FlattenPath(const Path& path, float tessTol, float distTol, size_t maxPoints,
                 std::vector<Polyline>* out) {
    size_t total = 0, used = 0;
    Polyline* current = nullptr;
    Point last, start;
    const float distTol2 = distTol * distTol;
    auto begin = [&](Point p) {
        // Polylines left from an earlier path lend their memory.
        if (used == out->size()) out->emplace_back();
        current = &(*out)[used++];
        current->points.clear();
        current->closed = false;
        current->points.push_back(p);
        last = start = p;
        ++total;
    };
    auto add = [&](Point p) {
        if (!current) begin(start);
        const float dx = p.x - last.x, dy = p.y - last.y;
        if (dx * dx + dy * dy < distTol2 && current->points.size() > 0) {
            // Too close to keep, but remember that the subpath does have a length if it is the
            // only thing after the start point.
            return;
        }
        current->points.push_back(p);
        last = p;
        ++total;
    };
    size_t pi = 0;
    struct TrimOnExit {
        std::vector<Polyline>* out;
        const size_t& used;
        ~TrimOnExit() { out->resize(used); }
    } trim{out, used};
    for (Path::Verb v : path.verbs) {
        if (total > maxPoints) return false;
        switch (v) {
            case Path::kMove: begin(path.points[pi++]); break;
            case Path::kLine: add(path.points[pi++]); break;
            case Path::kCubic: {
                const Point p0 = last, p1 = path.points[pi], p2 = path.points[pi + 1],
                            p3 = path.points[pi + 2];
                pi += 3;
                if (!current) begin(start);
                const int n = CubicSegments(p0, p1, p2, p3, tessTol);
                for (int i = 1; i <= n; ++i) {
                    const float t = float(i) / float(n), u = 1.0f - t;
                    const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t,
                                b3 = t * t * t;
                    add(i == n ? p3
                               : Point{b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                                       b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
                }
                break;
            }
            case Path::kClose:
                if (current) {
                    current->closed = true;
                    auto& pts = current->points;
                    if (pts.size() > 1) {
                        const float dx = pts.back().x - pts.front().x,
                                    dy = pts.back().y - pts.front().y;
                        if (dx * dx + dy * dy < distTol2) pts.pop_back();
                    }
                }
                // A drawing command after "z" starts a new subpath at the same start point.
                current = nullptr;
                last = start;
                break;
        }
    }
    return total <= maxPoints;
}

}  // namespace svg

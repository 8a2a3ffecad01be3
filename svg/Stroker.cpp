#include "Stroker.h"

#include <algorithm>
#include <cmath>

namespace svg {

namespace {

constexpr double kPi = 3.14159265358979323846;

float Length(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Ends the current contour, turning it around first if it winds the wrong way.
void EndPositive(Contours* out, size_t start) {
    double area = 0;
    const size_t n = out->points.size() - start;
    for (size_t i = 0; i < n; ++i) {
        const Point a = out->points[start + i], b = out->points[start + (i + 1) % n];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (!(std::fabs(area) > 0.0)) {
        out->points.resize(start);
        return;
    }
    if (area < 0) std::reverse(out->points.begin() + long(start), out->points.end());
    out->EndContour();
}

int CircleSegments(float radius, float tolerance) {
    if (!(radius > tolerance)) return 8;
    const double n = std::ceil(kPi / std::acos(1.0 - double(tolerance) / radius));
    if (!(n >= 8)) return 8;
    if (n > 1024) return 1024;
    return int(n);
}

void AddCircle(Point c, float r, float tolerance, Contours* out) {
    const size_t start = out->points.size();
    const int n = CircleSegments(r, tolerance);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        out->Add({c.x + r * float(std::cos(a)), c.y + r * float(std::sin(a))});
    }
    EndPositive(out, start);
}

void AddPolygon(std::initializer_list<Point> pts, Contours* out) {
    const size_t start = out->points.size();
    for (Point p : pts) out->Add(p);
    EndPositive(out, start);
}

struct StrokeContext {
    const StrokeStyle& style;
    float hw;
    float tolerance;
    Contours* out;

    void Join(Point p, Point d0, Point d1) const {
        const float cross = d0.x * d1.y - d0.y * d1.x;
        const float dot = d0.x * d1.x + d0.y * d1.y;
        if (std::fabs(cross) < 1e-6f && dot > 0) return;  // Straight on.
        const float s = cross > 0 ? -1.0f : 1.0f;
        const Point n0{-d0.y * hw * s, d0.x * hw * s}, n1{-d1.y * hw * s, d1.x * hw * s};
        const Point a{p.x + n0.x, p.y + n0.y}, b{p.x + n1.x, p.y + n1.y};
        // cos of half the turn angle: how far a round join would bulge past a bevel.
        const float cosHalf = std::sqrt(std::max(0.0f, (1.0f + dot) / 2.0f));
        LineJoin join = style.join;
        if (join == LineJoin::kRound) {
            if (hw * (1.0f - cosHalf) <= tolerance) join = LineJoin::kBevel;
            else {
                AddCircle(p, hw, tolerance, out);
                return;
            }
        }
        if (join != LineJoin::kBevel && cosHalf > 1e-6f && 1.0f / cosHalf <= style.miterLimit) {
            const float k = 1.0f / (1.0f + dot);
            const Point m{p.x + (n0.x + n1.x) * k, p.y + (n0.y + n1.y) * k};
            AddPolygon({p, a, m, b}, out);
            return;
        }
        if (join == LineJoin::kMiterClip && cosHalf > 1e-6f) {
            // Cut the miter off at miterLimit * hw from the joint.
            const Point dir{(n0.x + n1.x), (n0.y + n1.y)};
            const float len = std::hypot(dir.x, dir.y);
            if (len > 0) {
                const Point u{dir.x / len, dir.y / len};
                const float clipDist = style.miterLimit * hw;
                // Points on the two outer edges where they cross the clip line.
                const float ta = (clipDist - (n0.x * u.x + n0.y * u.y)) / (d0.x * u.x + d0.y * u.y);
                const float tb = (clipDist - (n1.x * u.x + n1.y * u.y)) / (-d1.x * u.x - d1.y * u.y);
                if (std::isfinite(ta) && std::isfinite(tb) && ta > 0 && tb > 0) {
                    AddPolygon({p, a, {a.x + d0.x * ta, a.y + d0.y * ta},
                                {b.x - d1.x * tb, b.y - d1.y * tb}, b},
                               out);
                    return;
                }
            }
        }
        AddPolygon({p, a, b}, out);
    }

    void Cap(Point p, Point d, bool atStart) const {
        // d points along the line away from the line's body at this end.
        (void)atStart;
        if (style.cap == LineCap::kRound) {
            AddCircle(p, hw, tolerance, out);
        } else if (style.cap == LineCap::kSquare) {
            const Point n{-d.y * hw, d.x * hw}, f{d.x * hw, d.y * hw};
            AddPolygon({{p.x + n.x, p.y + n.y},
                        {p.x + n.x + f.x, p.y + n.y + f.y},
                        {p.x - n.x + f.x, p.y - n.y + f.y},
                        {p.x - n.x, p.y - n.y}},
                       out);
        }
    }

    void Line(const Polyline& input) const {
        // Repeated points carry no direction; drop them so every segment has one.
        Polyline line;
        line.closed = input.closed;
        for (const Point& p : input.points)
            if (line.points.empty() || p.x != line.points.back().x || p.y != line.points.back().y)
                line.points.push_back(p);
        if (line.closed && line.points.size() > 1 && line.points.back().x == line.points[0].x &&
            line.points.back().y == line.points[0].y)
            line.points.pop_back();
        const auto& pts = line.points;
        const size_t n = pts.size();
        if (n == 0) return;
        if (n == 1) {
            // A zero-length subpath shows only its caps, facing along x.
            if (style.cap != LineCap::kButt) {
                Cap(pts[0], {1, 0}, false);
                Cap(pts[0], {-1, 0}, true);
            }
            return;
        }
        const size_t segments = line.closed ? n : n - 1;
        std::vector<Point> dirs(segments);
        for (size_t i = 0; i < segments; ++i) {
            const Point a = pts[i], b = pts[(i + 1) % n];
            const float len = Length(a, b);
            dirs[i] = len > 0 ? Point{(b.x - a.x) / len, (b.y - a.y) / len} : Point{1, 0};
            const Point nn{-dirs[i].y * hw, dirs[i].x * hw};
            AddPolygon({{a.x + nn.x, a.y + nn.y}, {b.x + nn.x, b.y + nn.y},
                        {b.x - nn.x, b.y - nn.y}, {a.x - nn.x, a.y - nn.y}},
                       out);
        }
        for (size_t i = 1; i < segments; ++i) Join(pts[i], dirs[i - 1], dirs[i]);
        if (line.closed) {
            Join(pts[0], dirs[segments - 1], dirs[0]);
        } else {
            Cap(pts[n - 1], dirs[segments - 1], false);
            Cap(pts[0], {-dirs[0].x, -dirs[0].y}, true);
        }
    }
};

}  // namespace

bool ApplyDashes(const std::vector<Polyline>& lines, const std::vector<float>& dashes, float offset,
                 size_t maxPieces, std::vector<Polyline>* out) {
    double sum = 0;
    for (float d : dashes) sum += d;
    if (dashes.empty() || !(sum > 0) || !std::isfinite(sum)) {
        *out = lines;
        return true;
    }
    // Estimate the dash count first so a tiny pattern on a long path fails cleanly.
    double total = 0;
    for (const auto& l : lines)
        for (size_t i = 0; i + 1 < l.points.size() + (l.closed ? 1 : 0); ++i)
            total += Length(l.points[i], l.points[(i + 1) % l.points.size()]);
    if (total / sum * double(dashes.size()) > double(maxPieces)) return false;

    double start = std::fmod(double(offset), sum);
    if (start < 0) start += sum;
    for (const auto& line : lines) {
        if (line.points.size() < 2) continue;
        size_t index = 0;
        double pos = start;
        while (pos >= dashes[index]) {
            pos -= dashes[index];
            index = (index + 1) % dashes.size();
        }
        double remaining = dashes[index] - pos;
        bool on = index % 2 == 0;
        const size_t firstPiece = out->size();
        const bool startsOn = on;
        if (on) out->push_back(Polyline{{line.points[0]}, false});
        const size_t n = line.points.size();
        const size_t segments = line.closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            Point a = line.points[i];
            const Point b = line.points[(i + 1) % n];
            double segLen = Length(a, b);
            while (segLen > remaining) {
                const float t = float(remaining / segLen);
                const Point m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
                if (on) out->back().points.push_back(m);
                on = !on;
                if (on) out->push_back(Polyline{{m}, false});
                segLen -= remaining;
                a = m;
                index = (index + 1) % dashes.size();
                remaining = dashes[index];
            }
            remaining -= segLen;
            if (on) out->back().points.push_back(b);
        }
        // On a closed line a dash running through the start point is one dash.
        if (line.closed && on && startsOn && out->size() - firstPiece >= 2) {
            Polyline& last = out->back();
            Polyline& first = (*out)[firstPiece];
            last.points.insert(last.points.end(), first.points.begin() + 1, first.points.end());
            first.points = std::move(last.points);
            out->pop_back();
        }
    }
    return true;
}

void StrokePolylines(const std::vector<Polyline>& lines, const StrokeStyle& style, float tolerance,
                     Contours* out) {
    const StrokeContext context{style, style.width / 2.0f, tolerance, out};
    for (const auto& line : lines) context.Line(line);
}

}  // namespace svg

#include "Stroker.h"

#include <algorithm>
#include <cmath>

namespace svg {

namespace {

constexpr double kPi = 3.14159265358979323846;

float Length(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Ends the current contour, turned around if needed to wind negatively. Stroke outlines below
// always wind negatively (shoelace sign in y-down space), so separate dots and caps must too, or
// overlaps would cancel under the non-zero rule.
void EndOriented(Contours* out, size_t start) {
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
    if (area > 0) std::reverse(out->points.begin() + long(start), out->points.end());
    out->EndContour();
}

int ArcSegments(float radius, float tolerance, double angle) {
    if (!(radius > tolerance)) return std::max(1, int(std::ceil(std::fabs(angle) / (kPi / 4))));
    const double step = 2.0 * std::acos(1.0 - double(tolerance) / radius);
    const double n = std::ceil(std::fabs(angle) / std::max(step, 1e-3));
    if (!(n >= 1)) return 1;
    if (n > 1024) return 1024;
    return int(n);
}

// Points on the arc around c from direction `from` (length r) turning by `angle` radians,
// excluding the start, including the end.
void AddArc(Point c, Point from, double angle, float r, float tolerance, Contours* out) {
    const int n = ArcSegments(r, tolerance, angle);
    const double a0 = std::atan2(from.y, from.x);
    for (int i = 1; i <= n; ++i) {
        const double a = a0 + angle * i / n;
        out->Add({c.x + r * float(std::cos(a)), c.y + r * float(std::sin(a))});
    }
}

// The stroke of a polyline as one outline per side pass: along the left offset forwards, round
// the end cap, back along the right offset, round the start cap. An inner corner is where the two
// offset lines meet when that is close enough to the vertex; else it goes through the vertex
// itself, and the small loop that makes is covered by the band and filled by the non-zero rule,
// as are places where the path crosses itself (every band winds the same way).
struct StrokeContext {
    const StrokeStyle& style;
    float hw;
    float tolerance;
    Contours* out;

    // Appends the offset points at vertex p between directions d0 (in) and d1 (out), on the side
    // of the normal (-d.y, d.x); the segments meeting there are len0 and len1 long.
    void Corner(Point p, Point d0, Point d1, float len0, float len1) const {
        const Point n0{-d0.y * hw, d0.x * hw}, n1{-d1.y * hw, d1.x * hw};
        const float cross = d0.x * d1.y - d0.y * d1.x;
        const float dot = d0.x * d1.x + d0.y * d1.y;
        const Point a{p.x + n0.x, p.y + n0.y}, b{p.x + n1.x, p.y + n1.y};
        if (std::fabs(cross) < 1e-6f && dot > 0) {
            out->Add(a);
            return;
        }
        if (cross > 0) {
            // The offset side is the inside of the turn. The offset lines meet t from the vertex
            // along either segment; where each segment gives up at most half its length to it,
            // neighbouring corners cannot pass each other and the outline stays simple there (a
            // curve's stroke then has no loops, which the scan converter fills exactly).
            const float t = hw * cross / (1.0f + dot);
            if (dot > 0 && t <= 0.5f * std::min(len0, len1)) {
                const float k = 1.0f / (1.0f + dot);
                out->Add({p.x + (n0.x + n1.x) * k, p.y + (n0.y + n1.y) * k});
                return;
            }
            out->Add(a);
            out->Add(p);
            out->Add(b);
            return;
        }
        out->Add(a);
        const float cosHalf = std::sqrt(std::max(0.0f, (1.0f + dot) / 2.0f));
        switch (style.join) {
            case LineJoin::kRound: {
                double turn = std::atan2(double(cross), double(dot));  // Negative here.
                AddArc(p, n0, turn, hw, tolerance, out);
                return;
            }
            case LineJoin::kMiter:
            case LineJoin::kArcs:
            case LineJoin::kMiterClip:
                if (cosHalf > 1e-6f && 1.0f / cosHalf <= style.miterLimit) {
                    const float k = 1.0f / (1.0f + dot);
                    out->Add({p.x + (n0.x + n1.x) * k, p.y + (n0.y + n1.y) * k});
                } else if (style.join == LineJoin::kMiterClip && cosHalf > 1e-6f) {
                    // Cut the miter off at miterLimit * hw from the vertex.
                    const Point dir{n0.x + n1.x, n0.y + n1.y};
                    const float len = std::hypot(dir.x, dir.y);
                    const Point u{dir.x / len, dir.y / len};
                    const float clip = style.miterLimit * hw;
                    const float ta = (clip - (n0.x * u.x + n0.y * u.y)) / (d0.x * u.x + d0.y * u.y);
                    const float tb =
                        (clip - (n1.x * u.x + n1.y * u.y)) / (-d1.x * u.x - d1.y * u.y);
                    if (std::isfinite(ta) && std::isfinite(tb) && ta > 0 && tb > 0) {
                        out->Add({a.x + d0.x * ta, a.y + d0.y * ta});
                        out->Add({b.x - d1.x * tb, b.y - d1.y * tb});
                    }
                }
                break;
            case LineJoin::kBevel: break;
        }
        out->Add(b);
    }

    // From p + n to p - n around the end p of a line going in direction d.
    void Cap(Point p, Point d) const {
        const Point n{-d.y * hw, d.x * hw};
        switch (style.cap) {
            case LineCap::kButt: break;
            case LineCap::kSquare:
                out->Add({p.x + n.x + d.x * hw, p.y + n.y + d.y * hw});
                out->Add({p.x - n.x + d.x * hw, p.y - n.y + d.y * hw});
                break;
            case LineCap::kRound:
                AddArc(p, n, -kPi, hw, tolerance, out);
                return;  // The arc ends on p - n.
        }
        out->Add({p.x - n.x, p.y - n.y});
    }

    void Dot(Point p) const {
        // A zero-length subpath shows only its caps, facing along x.
        const size_t start = out->points.size();
        if (style.cap == LineCap::kRound) {
            out->Add({p.x + hw, p.y});
            AddArc(p, {hw, 0}, 2 * kPi - 1e-9, hw, tolerance, out);
            out->points.pop_back();
        } else if (style.cap == LineCap::kSquare) {
            out->Add({p.x - hw, p.y - hw});
            out->Add({p.x + hw, p.y - hw});
            out->Add({p.x + hw, p.y + hw});
            out->Add({p.x - hw, p.y + hw});
        }
        if (out->points.size() > start) EndOriented(out, start);
    }

    // One side of a polyline, vertices in the given order, with the direction and length of
    // each segment.
    void Side(const std::vector<Point>& pts, const std::vector<Point>& dirs,
              const std::vector<float>& lens, bool closed) const {
        const size_t n = pts.size();
        const size_t segments = dirs.size();
        if (closed) {
            for (size_t i = 0; i < n; ++i) {
                const size_t before = (i + segments - 1) % segments;
                Corner(pts[i], dirs[before], dirs[i], lens[before], lens[i]);
            }
            return;
        }
        out->Add({pts[0].x - dirs[0].y * hw, pts[0].y + dirs[0].x * hw});
        for (size_t i = 1; i + 1 < n; ++i)
            Corner(pts[i], dirs[i - 1], dirs[i], lens[i - 1], lens[i]);
        const Point d = dirs[segments - 1];
        out->Add({pts[n - 1].x - d.y * hw, pts[n - 1].y + d.x * hw});
    }

    void Line(const Polyline& input) const {
        // Repeated points carry no direction; drop them so every segment has one.
        std::vector<Point> pts;
        for (const Point& p : input.points)
            if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
        // A closed two-point path is the segment out and back, with joins at both ends.
        const bool closed = input.closed;
        if (closed && pts.size() > 1 && pts.back().x == pts[0].x && pts.back().y == pts[0].y)
            pts.pop_back();
        if (pts.empty()) return;
        if (pts.size() == 1) {
            Dot(pts[0]);
            return;
        }
        const size_t n = pts.size();
        const size_t segments = closed ? n : n - 1;
        std::vector<Point> dirs(segments), backDirs(segments), back(pts.rbegin(), pts.rend());
        std::vector<float> lens(segments), backLens(segments);
        for (size_t i = 0; i < segments; ++i) {
            const Point a = pts[i], b = pts[(i + 1) % n];
            lens[i] = Length(a, b);
            dirs[i] = {(b.x - a.x) / lens[i], (b.y - a.y) / lens[i]};
        }
        // Reversed order: back[i] = pts[n-1-i]; segment i of back runs opposite to a forward one.
        for (size_t i = 0; i < segments; ++i) {
            const size_t forward = closed ? (2 * n - 2 - i) % n : segments - 1 - i;
            backDirs[i] = {-dirs[forward].x, -dirs[forward].y};
            backLens[i] = lens[forward];
        }
        Side(pts, dirs, lens, closed);
        if (closed) {
            out->EndContour();
            Side(back, backDirs, backLens, closed);
            out->EndContour();
            return;
        }
        Cap(pts[n - 1], dirs[segments - 1]);
        // Side() of the reversed line begins at its own offset of the last point, which is where
        // the cap ended, so drop that duplicate.
        const size_t before = out->points.size();
        Side(back, backDirs, backLens, false);
        out->points.erase(out->points.begin() + long(before));
        Cap(pts[0], {-dirs[0].x, -dirs[0].y});
        out->points.pop_back();  // The cap ends where the contour began.
        out->EndContour();
    }
};

}  // namespace

double DashSum(const std::vector<float>& dashes) {
    double sum = 0;
    for (float d : dashes) sum += d;
    return sum;
}

bool ApplyDashes(const std::vector<Polyline>& lines, const std::vector<float>& dashes, double sum,
                 float offset, size_t maxPieces, std::vector<Polyline>* out) {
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

// Stroke outlines: filled with the non-zero rule they cover exactly the points within half the
// width of the line (round joins and caps), and along smooth curves the outlines are simple
// polygons (inner corners meet where the offset lines cross, without loops).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Stroker.h"

namespace svg {
namespace {

Polyline Arc(float cx, float cy, float r, float from, float to, int n, bool closed) {
    Polyline line;
    line.closed = closed;
    for (int i = 0; i < n; ++i) {
        const float a = from + (to - from) * float(i) / float(closed ? n : n - 1);
        line.points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return line;
}

float DistanceToSegment(Point p, Point a, Point b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float t =
        std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

int Winding(const Contours& contours, Point p) {
    int winding = 0;
    uint32_t start = 0;
    for (uint32_t end : contours.ends) {
        for (uint32_t i = start; i < end; ++i) {
            const Point a = contours.points[i], b = contours.points[i + 1 < end ? i + 1 : start];
            if ((a.y <= p.y) != (b.y <= p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                winding += a.y < b.y ? 1 : -1;
        }
        start = end;
    }
    return winding;
}

bool SegmentsCross(Point a, Point b, Point c, Point d) {
    auto side = [](Point p, Point q, Point r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const float s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
    return ((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0));
}

TEST(Stroke, OutlinesCoverWhatLiesWithinHalfTheWidth) {
    constexpr float kPi = 3.14159265f;
    const struct {
        const char* name;
        Polyline line;
        bool smooth;  // Outlines must be simple.
    } kCases[] = {
        {"circle", Arc(50, 50, 30, 0, 2 * kPi, 120, true), true},
        {"open arc, turning the other way", Arc(50, 50, 30, kPi, 0.2f, 60, false), true},
        // Sharp inner corners with segments shorter than the half width: these keep the vertex.
        {"zigzag of short steps",
         Polyline{{{10, 50}, {14, 47}, {16, 53}, {19, 46}, {40, 52}, {41, 49}, {70, 50}}, false},
         false},
        {"hairpin", Polyline{{{10, 40}, {80, 45}, {10, 50}}, false}, false},
        {"U-turn on a step shorter than the width",
         Polyline{{{10, 40}, {80, 40}, {80, 42}, {10, 42}}, false}, false},
        {"closed thin box", Polyline{{{20, 60}, {80, 60}, {80, 63}, {20, 63}}, true}, false},
        {"curl tighter than the half width", Arc(50, 30, 2.5f, 0, 1.5f * kPi, 24, false), false},
        // Offset lines that meet beyond both (short) segments: the meeting point is outside.
        {"short legs at a sharp turn", Polyline{{{40, 80}, {41, 80}, {41.17f, 80.98f}}, false},
         false},
    };
    StrokeStyle style;
    style.width = 8;
    // Round joins and caps: the covered set is then exactly the points within half the width.
    style.join = LineJoin::kRound;
    style.cap = LineCap::kRound;
    const float hw = style.width / 2;
    for (const auto& c : kCases) {
        Contours contours;
        StrokePolylines({c.line}, style, 0.01f, &contours);
        const auto& pts = c.line.points;
        const size_t segments = c.line.closed ? pts.size() : pts.size() - 1;
        int checked = 0;
        for (float y = 0.25f; y < 100; y += 0.5f)
            for (float x = 0.25f; x < 100; x += 0.5f) {
                float distance = INFINITY;
                for (size_t i = 0; i < segments; ++i)
                    distance = std::min(
                        distance, DistanceToSegment({x, y}, pts[i], pts[(i + 1) % pts.size()]));
                if (std::fabs(distance - hw) < 0.05f) continue;  // Round parts are polygons.
                ASSERT_EQ(Winding(contours, {x, y}) != 0, distance < hw)
                    << c.name << " at " << x << "," << y;
                ++checked;
            }
        EXPECT_GT(checked, 1000) << c.name;
        if (!c.smooth) continue;
        uint32_t start = 0;
        for (uint32_t end : contours.ends) {
            const uint32_t n = end - start;
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t j = i + 2; j < n; ++j) {
                    if (i == 0 && j == n - 1) continue;  // Neighbours across the start.
                    const Point* p = contours.points.data() + start;
                    ASSERT_FALSE(SegmentsCross(p[i], p[i + 1], p[j], p[(j + 1) % n]))
                        << c.name << ": edges " << i << " and " << j << " cross";
                }
            start = end;
        }
    }
}

}  // namespace
}  // namespace svg

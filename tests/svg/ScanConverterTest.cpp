// Scan conversion against geometry: simple polygons get the exact area of each pixel, and
// overlapping or self-crossing ones resolve their winding like a fine point sampling does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ScanConverter.h"

namespace svg {
namespace {

// Polygons are filled by ScanConverter and the coverage of each pixel is compared with a reference
// worked out another way. Scan serves both tests: it turns polygons into contours, runs the fill
// and gathers the reported spans into one array, row by row. For simple polygons PixelArea gives
// the exact answer by cutting the polygon down to the pixel. Where contours overlap or cross, that
// area would not follow the fill rule, so SampledCoverage counts points instead, and the limits
// there are looser.
constexpr int kSize = 24;
using Polygon = std::vector<Point>;

// Coverage per pixel of a kSize x kSize raster clipped to [clipX0, clipX1).
std::vector<float> Scan(const std::vector<Polygon>& polygons, FillRule rule, int clipX0 = 0,
                        int clipX1 = kSize) {
    Contours contours;
    for (const Polygon& polygon : polygons) {
        // The first point is not repeated at the end: the edge back to it is implied, as the
        // modulo in PixelArea and SampledCoverage also assumes.
        for (Point p : polygon) contours.Add(p);
        contours.EndContour();
    }
    std::vector<float> coverage(kSize * kSize, 0.0f);
    ScanConverter scan;
    scan.Fill(contours, rule, clipX0, 0, clipX1, kSize, [&](int y, int x0, int x1, const float* c) {
        // The values in c start at the span's x0, not at column 0. They are added, so a pixel
        // reported twice would show up as too much coverage.
        for (int x = x0; x < x1; ++x) coverage[size_t(y * kSize + x)] += c[x - x0];
    });
    return coverage;
}

// Area of a simple polygon inside the unit square at (px, py): the polygon clipped by each side.
float PixelArea(const Polygon& polygon, int px, int py) {
    Polygon clipped = polygon;
    // One pass cuts the polygon along one side: points inside are kept, and an edge that changes
    // side adds its crossing. Cross is called just for such edges, whose ends differ in the tested
    // coordinate, so its division is never by zero. A polygon wholly outside becomes empty and its
    // area 0.
    auto clip = [&clipped](auto inside, auto cross) {
        Polygon out;
        for (size_t i = 0; i < clipped.size(); ++i) {
            const Point a = clipped[i], b = clipped[(i + 1) % clipped.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) out.push_back(cross(a, b));
        }
        clipped = out;
    };
    auto atX = [](float x) {
        return [x](Point a, Point b) {
            return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
        };
    };
    auto atY = [](float y) {
        return [y](Point a, Point b) {
            return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
        };
    };
    const float x0 = float(px), x1 = float(px + 1), y0 = float(py), y1 = float(py + 1);
    clip([x0](Point p) { return p.x >= x0; }, atX(x0));
    clip([x1](Point p) { return p.x <= x1; }, atX(x1));
    clip([y0](Point p) { return p.y >= y0; }, atY(y0));
    clip([y1](Point p) { return p.y <= y1; }, atY(y1));
    double area = 0;
    for (size_t i = 0; i < clipped.size(); ++i) {
        const Point a = clipped[i], b = clipped[(i + 1) % clipped.size()];
        // Summed over the edges this is twice the signed area: the unit square from (1, 1) gives
        // -1 + 2 + 2 - 1 = 2. Products reach several hundred while the result is at most 1, hence
        // double.
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return float(std::fabs(area) / 2);
}

TEST(ScanConverter, SimplePolygonsGetTheExactAreaOfEachPixel) {
    const struct {
        const char* name;
        Polygon polygon;
        int clipX0, clipX1;
    } kCases[] = {
        {"triangle", {{2.3f, 1.7f}, {21.6f, 6.2f}, {7.1f, 20.9f}}, 0, kSize},
        {"rotated square, other winding",
         {{12, 1.5f}, {2.5f, 11}, {12, 20.5f}, {21.5f, 11}},
         0,
         kSize},
        {"sliver", {{1, 3}, {23, 4.2f}, {23, 4.6f}}, 0, kSize},
        {"concave arrow",
         {{2, 12}, {12, 2.5f}, {12, 8}, {22, 8.4f}, {21.7f, 15.5f}, {12, 16}, {12, 21.5f}},
         0,
         kSize},
        {"cut by the clip on both sides", {{-5.5f, 3.2f}, {30.2f, 9.7f}, {12.4f, 22.8f}}, 3, 19},
        // Rows of vertical edges only are drawn once and repeated until an edge ends or begins.
        {"rectangle off the pixel grid",
         {{2.25f, 3.5f}, {20.75f, 3.5f}, {20.75f, 19.25f}, {2.25f, 19.25f}},
         0,
         kSize},
        {"staircase, steps inside rows",
         {{2, 2},
          {10.5f, 2},
          {10.5f, 7.3f},
          {18, 7.3f},
          {18, 15},
          {21.5f, 15},
          {21.5f, 22},
          {2, 22}},
         0,
         kSize},
        {"rectangle cut by the clip", {{-3, 2.5f}, {30, 2.5f}, {30, 12.5f}, {-3, 12.5f}}, 4, 17},
    };
    for (const auto& c : kCases) {
        const std::vector<float> coverage =
            Scan({c.polygon}, FillRule::kNonZero, c.clipX0, c.clipX1);
        float worst = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Columns outside the clip must stay at zero even where the polygon reaches them.
                // For the rectangle off the grid, corner pixel (2, 3) expects 0.75 * 0.5 = 0.375.
                const float expected =
                    x >= c.clipX0 && x < c.clipX1 ? PixelArea(c.polygon, x, y) : 0.0f;
                worst = std::max(worst, std::fabs(coverage[size_t(y * kSize + x)] - expected));
            }
        // Sample lines alone would be off by up to 1/32 on slanted edges.
        EXPECT_LT(worst, 2e-3f) << c.name;
    }
}

// Coverage by 64 x 64 point samples a pixel, the rule applied to the winding at each point.
float SampledCoverage(const std::vector<Polygon>& polygons, FillRule rule, int px, int py) {
    int inside = 0;
    for (int sy = 0; sy < 64; ++sy)
        for (int sx = 0; sx < 64; ++sx) {
            const float x = float(px) + (float(sx) + 0.5f) / 64,
                        y = float(py) + (float(sy) + 0.5f) / 64;
            int winding = 0;
            for (const Polygon& polygon : polygons)
                for (size_t i = 0; i < polygon.size(); ++i) {
                    const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                    // Counts the edges crossed by a ray to the right. Taking a.y <= y at both ends
                    // counts a vertex shared by two edges once, and skips horizontal edges before
                    // the division by b.y - a.y.
                    if ((a.y <= y) != (b.y <= y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))
                        winding += a.y < b.y ? 1 : -1;
                }
            // The lowest bit also tells odd from even for negative windings, as -1 & 1 is 1.
            inside += rule == FillRule::kNonZero ? winding != 0 : (winding & 1) != 0;
        }
    return float(inside) / 4096.0f;
}

TEST(ScanConverter, OverlapsAndCrossingsFollowTheFillRule) {
    const Polygon star{{12, 1}, {18.5f, 21}, {1.5f, 8.6f}, {22.5f, 8.6f}, {5.5f, 21}};
    const Polygon square{{3, 3}, {15, 3}, {15, 15}, {3, 15}};
    const Polygon shifted{{8.5f, 8.3f}, {20.5f, 8.3f}, {20.5f, 20.7f}, {8.5f, 20.7f}};
    // It runs against the outer square, so the windings cancel to 0 inside and non-zero leaves a
    // hole. The star's centre and the squares' overlap have a winding of 2, where the two rules
    // differ.
    const Polygon reversedInside{{6, 6}, {6, 12}, {12, 12}, {12, 6}};
    const struct {
        const char* name;
        std::vector<Polygon> polygons;
        FillRule rule;
    } kCases[] = {
        {"star, non-zero", {star}, FillRule::kNonZero},
        {"star, even-odd", {star}, FillRule::kEvenOdd},
        {"overlapping squares, non-zero", {square, shifted}, FillRule::kNonZero},
        {"overlapping squares, even-odd", {square, shifted}, FillRule::kEvenOdd},
        {"square with a hole", {square, reversedInside}, FillRule::kNonZero},
    };
    for (const auto& c : kCases) {
        const std::vector<float> coverage = Scan(c.polygons, c.rule);
        float worst = 0, total = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float got = coverage[size_t(y * kSize + x)];
                // More than 1 would mean that overlapping parts were added up instead of resolved
                // by the rule.
                ASSERT_LE(got, 1.0f) << c.name;
                const float error = std::fabs(got - SampledCoverage(c.polygons, c.rule, x, y));
                worst = std::max(worst, error);
                total += error;
            }
        // A single pixel may be off by more, as where edges cross, but the mean over all 576 must
        // stay small, so a slight error spread over the raster fails too.
        EXPECT_LT(worst, 0.07f) << c.name;
        EXPECT_LT(total / (kSize * kSize), 0.005f) << c.name;
    }
}

}  // namespace
}  // namespace svg

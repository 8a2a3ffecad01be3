// Polygon scan conversion with anti-aliasing: each pixel row is sampled on kSubScanlines
// horizontal lines; on each line the spans inside the polygon (non-zero or even-odd) are found
// exactly and added with their exact horizontal extent, so vertical edges get exact coverage and
// other edges a 1/kSubScanlines vertical resolution. Winding is resolved per sample line, so
// overlapping contours never add up to more than full coverage. Only rows the polygons cover are
// visited.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Contours.h"
#include "RenderTree.h"

namespace svg {

constexpr int kSubScanlines = 16;

class ScanConverter {
public:
    // Fills `contours` (device pixels) within the clip rectangle [x0, x1) x [y0, y1). For each
    // covered row calls sink(y, first, last, coverage), where coverage[i] in [0, 1] belongs to
    // pixel first + i, for first <= pixel < last.
    template <class Sink>
    void Fill(const Contours& contours, FillRule rule, int x0, int y0, int x1, int y1, Sink&& sink);

private:
    struct Edge {
        float x0, y0, y1, dxdy;
        int dir;
    };
    struct Crossing {
        float x;
        int dir;
        uint32_t edge;
    };
    void AddSpan(float a, float b, float weight);
    static void SortCrossings(Crossing* crossings, size_t count);

    std::vector<Edge> edges_;
    std::vector<uint32_t> active_;
    std::vector<Crossing> crossings_;
    std::vector<float> delta_;  // Per pixel change in coverage; prefix sums give the coverage.
    std::vector<float> coverage_;
    int clipX0_ = 0, clipX1_ = 0;
    int touchedMin_ = 0, touchedMax_ = -1;
};

template <class Sink>
void ScanConverter::Fill(const Contours& contours, FillRule rule, int x0, int y0, int x1, int y1,
                         Sink&& sink) {
    if (x1 <= x0 || y1 <= y0) return;
    edges_.clear();
    // Vertex heights are held to a 1/1024 pixel grid. Drawings made on a 1/32 px grid put many
    // edges exactly on a sample line; float rounding in the path's arithmetic (relative
    // coordinates added up, transforms) leaves them a hair to either side, which would flip a
    // whole 1/16 of the row's coverage. On the grid they lie on the line and the half-open rule
    // below (a sample belongs to the edge that starts on it) decides consistently.
    const auto snap = [](Point p) { return Point{p.x, std::nearbyint(p.y * 1024.0f) / 1024.0f}; };
    float minY = INFINITY, maxY = -INFINITY;
    uint32_t start = 0;
    for (uint32_t end : contours.ends) {
        for (uint32_t i = start; i < end; ++i) {
            Point a = snap(contours.points[i]);
            Point b = snap(contours.points[i + 1 < end ? i + 1 : start]);
            if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y)))
                continue;
            if (a.y == b.y) continue;
            int dir = 1;
            if (a.y > b.y) {
                std::swap(a, b);
                dir = -1;
            }
            const float dxdy = (b.x - a.x) / (b.y - a.y);
            if (!std::isfinite(dxdy)) continue;  // Flatter than float can slope: no area to add.
            edges_.push_back({a.x, a.y, b.y, dxdy, dir});
            minY = std::min(minY, a.y);
            maxY = std::max(maxY, b.y);
        }
        start = end;
    }
    if (edges_.empty()) return;
    // Clamp in floating point before converting, so huge coordinates never overflow an int.
    const int rowStart = int(std::floor(std::clamp(minY, float(y0), float(y1))));
    const int rowEnd = int(std::ceil(std::clamp(maxY, float(y0), float(y1))));
    if (rowStart >= rowEnd) return;
    std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

    clipX0_ = x0;
    clipX1_ = x1;
    const size_t width = size_t(x1 - x0);
    if (delta_.size() < width + 2) delta_.assign(width + 2, 0.0f);
    if (coverage_.size() < width + 1) coverage_.resize(width + 1);
    active_.clear();
    if (crossings_.size() < edges_.size()) crossings_.resize(edges_.size());
    size_t next = 0;
    const float weight = 1.0f / kSubScanlines;
    for (int y = rowStart; y < rowEnd; ++y) {
        touchedMin_ = int(width);
        touchedMax_ = -1;
        for (int s = 0; s < kSubScanlines; ++s) {
            const float sy = float(y) + (float(s) + 0.5f) / kSubScanlines;
            while (next < edges_.size() && edges_[next].y0 <= sy) active_.push_back(uint32_t(next++));
            size_t count = 0;
            for (uint32_t index : active_) {
                const Edge& e = edges_[index];
                if (e.y1 <= sy) continue;  // Finished: drop it.
                crossings_[count++] = Crossing{e.x0 + (sy - e.y0) * e.dxdy, e.dir, index};
            }
            SortCrossings(crossings_.data(), count);
            active_.resize(count);
            for (size_t i = 0; i < count; ++i) active_[i] = crossings_[i].edge;
            if (count < 2) continue;
            int winding = 0;
            for (size_t i = 0; i + 1 < count; ++i) {
                winding += crossings_[i].dir;
                const bool inside = rule == FillRule::kNonZero ? winding != 0 : (winding & 1) != 0;
                if (inside) AddSpan(crossings_[i].x, crossings_[i + 1].x, weight);
            }
        }
        if (touchedMax_ < touchedMin_) continue;
        float sum = 0.0f;
        const int first = touchedMin_, last = std::min(touchedMax_ + 1, int(width));
        for (int i = first; i <= touchedMax_ + 1 && i < int(width) + 2; ++i) {
            sum += delta_[size_t(i)];
            delta_[size_t(i)] = 0.0f;
            if (i < last) coverage_[size_t(i - first)] = std::min(1.0f, std::max(0.0f, sum));
        }
        if (last > first) sink(y, x0 + first, x0 + last, coverage_.data());
    }
}

// Active edges are kept in the order of their last crossings, which rarely changes from one
// sample line to the next, so an insertion sort is close to linear. Many edges that start on the
// same line (thousands of dashes of one stroke), or many edges that cross one another, would make
// it quadratic: once it has moved more than a few places per crossing it hands over to a sort
// whose cost is bounded whatever the order. Crossings at the same x may end in any order; the
// spans between them are empty.
inline void ScanConverter::SortCrossings(Crossing* crossings, size_t count) {
    size_t budget = 8 * count + 64;
    for (size_t i = 1; i < count; ++i) {
        const Crossing c = crossings[i];
        size_t j = i;
        while (j > 0 && crossings[j - 1].x > c.x) {
            crossings[j] = crossings[j - 1];
            --j;
            if (--budget == 0) {
                crossings[j] = c;
                std::sort(crossings, crossings + count,
                          [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
                return;
            }
        }
        crossings[j] = c;
    }
}

inline void ScanConverter::AddSpan(float a, float b, float weight) {
    const float lo = float(clipX0_), hi = float(clipX1_);
    if (!(a == a) || !(b == b)) return;  // NaN never reaches the integer conversions below.
    a = std::clamp(a, lo, hi) - lo;
    b = std::clamp(b, lo, hi) - lo;
    if (!(b > a)) return;
    const int ia = int(a), ib = int(b);
    float* d = delta_.data();
    if (ia == ib) {
        d[ia] += (b - a) * weight;
        d[ia + 1] -= (b - a) * weight;
    } else {
        const float fa = float(ia + 1) - a, fb = b - float(ib);
        d[ia] += fa * weight;
        d[ia + 1] += (1.0f - fa) * weight;
        d[ib] += (fb - 1.0f) * weight;
        d[ib + 1] -= fb * weight;
    }
    touchedMin_ = std::min(touchedMin_, ia);
    touchedMax_ = std::max(touchedMax_, ib);
}

}  // namespace svg

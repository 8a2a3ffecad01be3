// Polygon scan conversion with anti-aliasing. Only rows the polygons cover are visited.
//
// Most rows are simple: the edges crossing the row do not cross one another there, and every
// point of the row is either outside or inside with winding +1 (or -1) alone. Such a row gets
// exact area coverage: each edge adds the signed area to its right, pixel by pixel, which sums to
// the exact area inside for every pixel. The test costs about two sample lines; a row that fails
// it (overlapping contours, edges crossing, many vertices in one row) is sampled instead: on
// kSubScanlines horizontal lines the spans inside the polygon (non-zero or even-odd) are found
// exactly and added with their exact horizontal extent, so vertical edges get exact coverage and
// other edges a 1/kSubScanlines vertical resolution. Winding is resolved per sample line, so
// overlapping contours never add up to more than full coverage.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Contours.h"
#include "RenderTree.h"

namespace svg {

constexpr int kSubScanlines = 16;

class ScanConverter {
public:
    // Fills `contours` (device pixels) within the clip rectangle [x0, x1) x [y0, y1). For the
    // covered pieces of each row calls sink(y, first, last, coverage), where coverage[i] in [0, 1]
    // belongs to pixel first + i, for first <= pixel < last. A row may come in several pieces,
    // left to right; long uncovered runs between them are left out.
    template <class Sink>
    void Fill(const Contours& contours, FillRule rule, int x0, int y0, int x1, int y1, Sink&& sink);

    // Whether coverage handed to the sink is a run of full coverage (the inside of a shape), so
    // that the sink may fill it without reading it.
    bool IsFullRun(const float* coverage) const { return coverage == ones_.data(); }

    // What the last Fill did that grows with its edges: the edges of the rows it covered exactly,
    // one per row, and the crossings it sorted on the sample lines of the other rows, each
    // counted 1 + log2 of their number on its line (the sort's cost), for callers that budget it.
    struct Work {
        uint64_t exactEdges = 0, sampledCrossings = 0;
    };
    const Work& LastWork() const { return work_; }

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
    struct RowCrossing {
        float top, bottom;
        int dir;
    };
    void AddSpan(float a, float b, float weight);
    // Coverage of pixels [first, last) of row y from the prefix sums of the deltas, which are
    // cleared up to `end` (inclusive), handed to the sink in pieces (x0 is the clip's left edge).
    template <class Sink>
    void EmitRow(int y, int x0, int first, int last, int end, Sink& sink);
    // The same for a row made by ExactRow, whose deltas lie only in the ranges of cells_: the
    // runs between them are constant and cost nothing when uncovered.
    template <class Sink>
    void EmitExactRow(int y, int x0, int first, int last, Sink& sink);
    static void SortCrossings(Crossing* crossings, size_t count);
    // Adds exact coverage for row y when the row is simple (see above); returns false, having
    // added nothing, when it must be sampled. Takes the edges that start in the row from *next.
    bool ExactRow(int y, size_t* next);
    // Adds `weight` times the area to the right of the line from (xTop, top) to (xBottom, top + h)
    // within the row, h <= 1.
    void AddEdgeArea(float xTop, float xBottom, float weight);

    std::vector<Edge> edges_;
    std::vector<uint32_t> active_;
    std::vector<Crossing> crossings_;
    std::vector<float> delta_;  // Per pixel change in coverage; prefix sums give the coverage.
    std::vector<float> coverage_;
    std::vector<float> ones_;  // Full coverage for any run of a row.
    // ExactRow's edges crossing the row and their crossings in one piece of it (as many as
    // there are edges).
    std::vector<uint32_t> band_;
    std::vector<RowCrossing> rowCrossings_;
    struct CellRange {
        int first, last;  // Inclusive delta indices.
    };
    std::vector<CellRange> cells_;  // Written by AddEdgeArea in the current row.
    // Set by ExactRow when every edge of the row is vertical and spans it.
    bool rowVertical_ = false;
    struct Piece {
        int first, last;
        const float* coverage;
    };
    std::vector<Piece> pieces_;  // What the sink was handed for a row that repeats.
    int clipX0_ = 0, clipX1_ = 0;
    int touchedMin_ = 0, touchedMax_ = -1;
    Work work_;
};

template <class Sink>
void ScanConverter::Fill(const Contours& contours, FillRule rule, int x0, int y0, int x1, int y1,
                         Sink&& sink) {
    work_ = Work{};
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
            if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) &&
                  std::isfinite(b.y)))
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
    std::sort(edges_.begin(), edges_.end(),
              [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

    clipX0_ = x0;
    clipX1_ = x1;
    const size_t width = size_t(x1 - x0);
    if (delta_.size() < width + 2) delta_.assign(width + 2, 0.0f);
    if (coverage_.size() < width + 1) coverage_.resize(width + 1);
    if (ones_.size() < width) ones_.assign(width, 1.0f);
    active_.clear();
    if (crossings_.size() < edges_.size()) crossings_.resize(edges_.size());
    if (band_.size() < edges_.size()) band_.resize(edges_.size());
    if (rowCrossings_.size() < edges_.size()) rowCrossings_.resize(edges_.size());
    size_t next = 0;
    const float weight = 1.0f / kSubScanlines;
    for (int y = rowStart; y < rowEnd; ++y) {
        touchedMin_ = int(width);
        touchedMax_ = -1;
        const bool exact = ExactRow(y, &next);
        if (exact) work_.exactEdges += active_.size();
        for (int s = 0; s < kSubScanlines && !exact; ++s) {
            const float sy = float(y) + (float(s) + 0.5f) / kSubScanlines;
            while (next < edges_.size() && edges_[next].y0 <= sy)
                active_.push_back(uint32_t(next++));
            size_t count = 0;
            for (uint32_t index : active_) {
                const Edge& e = edges_[index];
                if (e.y1 <= sy) continue;  // Finished: drop it.
                crossings_[count++] = Crossing{e.x0 + (sy - e.y0) * e.dxdy, e.dir, index};
            }
            SortCrossings(crossings_.data(), count);
            uint64_t log2 = 0;
            for (size_t n = count; n > 1; n >>= 1) ++log2;
            work_.sampledCrossings += count * (1 + log2);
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
        // A row whose edges are all vertical and span it repeats until an edge ends or begins:
        // the insides of rectangles and of rectilinear strokes cost one row each.
        int lastSame = y;
        if (exact && rowVertical_) {
            float limit = float(rowEnd);
            for (uint32_t index : active_) limit = std::min(limit, edges_[index].y1);
            if (next < edges_.size()) limit = std::min(limit, edges_[next].y0);
            lastSame = std::max(y, int(std::floor(limit)) - 1);
        }
        if (touchedMax_ < touchedMin_) {
            y = lastSame;
            continue;
        }
        const int first = touchedMin_, last = std::min(touchedMax_ + 1, int(width));
        const int end = std::min(touchedMax_ + 1, int(width) + 1);  // Last delta written.
        if (!exact) {
            EmitRow(y, x0, first, last, end, sink);
        } else if (lastSame == y) {
            EmitExactRow(y, x0, first, last, sink);
        } else {
            pieces_.clear();
            auto record = [&](int row, int a, int b, const float* coverage) {
                pieces_.push_back({a, b, coverage});
                sink(row, a, b, coverage);
            };
            EmitExactRow(y, x0, first, last, record);
            for (++y; y <= lastSame; ++y)
                for (const Piece& piece : pieces_) sink(y, piece.first, piece.last, piece.coverage);
            y = lastSame;
        }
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

// Inside a shape and between shapes the deltas are zero for long runs and the coverage stays as
// it is: those runs are found four pixels at a time, filled without the serial chain of
// additions when covered, and left out when not (a stroked frame is two thin pieces a row).
template <class Sink>
void ScanConverter::EmitRow(int y, int x0, int first, int last, int end, Sink& sink) {
    float* d = delta_.data();
    float* out = coverage_.data() - first;  // Indexed by pixel.
    auto zeroBlock = [d](int i) {
        uint32_t bits[4];
        std::memcpy(bits, d + i, sizeof bits);
        return (bits[0] | bits[1] | bits[2] | bits[3]) == 0;
    };
    float sum = 0.0f, clamped = 0.0f;
    int pieceStart = first;
    int i = first;
    while (i < last) {
        if (i + 4 <= last && zeroBlock(i)) {
            // Rounding leaves crumbs of coverage behind an edge; below 1/1024 no blend changes a
            // byte for them, so such a run counts as uncovered.
            if (clamped >= 1.0f / 1024.0f) {
                out[i] = out[i + 1] = out[i + 2] = out[i + 3] = clamped;
                i += 4;
                continue;
            }
            if (i > pieceStart) sink(y, x0 + pieceStart, x0 + i, out + pieceStart);
            do {
                i += 4;
            } while (i + 4 <= last && zeroBlock(i));
            pieceStart = i;
            continue;
        }
        sum += d[i];
        d[i] = 0.0f;
        clamped = std::min(1.0f, std::max(0.0f, sum));
        out[i] = clamped;
        ++i;
    }
    if (last > pieceStart) sink(y, x0 + pieceStart, x0 + last, out + pieceStart);
    for (; i <= end; ++i) d[i] = 0.0f;
}

template <class Sink>
void ScanConverter::EmitExactRow(int y, int x0, int first, int last, Sink& sink) {
    std::sort(cells_.begin(), cells_.end(),
              [](const CellRange& a, const CellRange& b) { return a.first < b.first; });
    float* d = delta_.data();
    float* out = coverage_.data() - first;  // Indexed by pixel.
    float sum = 0.0f, clamped = 0.0f;
    int pieceStart = -1;  // First pixel of the piece not yet handed over, if any.
    int pos = first;
    auto run = [&](int to) {  // Pixels [pos, to) keep the current coverage.
        to = std::min(to, last);
        if (pos >= to) return;
        if (clamped >= 1.0f && to - pos >= 16) {
            // The inside of a shape: handed over on its own, pointing at a row of ones.
            if (pieceStart >= 0) sink(y, x0 + pieceStart, x0 + pos, out + pieceStart);
            pieceStart = -1;
            sink(y, x0 + pos, x0 + to, ones_.data());
        } else if (clamped >= 1.0f / 1024.0f) {  // Crumbs below that change no byte (see EmitRow).
            std::fill(out + pos, out + to, clamped);
            if (pieceStart < 0) pieceStart = pos;
        } else if (pieceStart >= 0) {
            sink(y, x0 + pieceStart, x0 + pos, out + pieceStart);
            pieceStart = -1;
        }
        pos = to;
    };
    for (size_t k = 0; k < cells_.size();) {
        // Merge ranges that overlap or touch.
        int a = cells_[k].first, b = cells_[k].last;
        for (++k; k < cells_.size() && cells_[k].first <= b + 1; ++k)
            b = std::max(b, cells_[k].last);
        run(a);
        for (int i = std::max(a, pos); i <= b; ++i) {
            sum += d[i];
            d[i] = 0.0f;
            if (i < first || i >= last) continue;
            clamped = std::min(1.0f, std::max(0.0f, sum));
            out[i] = clamped;
            if (pieceStart < 0) pieceStart = i;
        }
        pos = std::max(pos, b + 1);
    }
    run(last);
    if (pieceStart >= 0 && pos > pieceStart)
        sink(y, x0 + pieceStart, x0 + std::min(pos, last), out + pieceStart);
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

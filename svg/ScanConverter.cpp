// The exact-area path of the scan converter (see ScanConverter.h).
#include "ScanConverter.h"

namespace svg {

namespace {

// More vertices than this inside one row make the test dearer than sampling the row.
constexpr size_t kMaxRowEvents = 24;

// Area of a unit-wide pixel column to the right of x, from x = c: 1 - clamp(x - c, 0, 1) per unit
// height, integrated over x: Phi' = that.
inline float Phi(float v) {
    if (v <= 0.0f) return v;
    if (v >= 1.0f) return 0.5f;
    return v - 0.5f * v * v;
}

// Few elements, nearly always: an insertion sort beats the general sort's set-up.
template <class T, class Less>
void SortSmall(T* v, size_t n, Less less) {
    if (n > 16) {
        std::sort(v, v + n, less);
        return;
    }
    for (size_t i = 1; i < n; ++i) {
        const T item = v[i];
        size_t j = i;
        for (; j > 0 && less(item, v[j - 1]); --j) v[j] = v[j - 1];
        v[j] = item;
    }
}

}  // namespace

bool ScanConverter::ExactRow(int y, size_t* next) {
    // The buffers hold every edge (Fill sized them), so the row fills them without checks.
    const float top = float(y), bottom = float(y) + 1.0f;
    uint32_t* band = band_.data();
    size_t bandSize = 0;
    for (uint32_t index : active_)
        if (edges_[index].y1 > top) band[bandSize++] = index;
    size_t taken = *next;
    for (; taken < edges_.size() && edges_[taken].y0 < bottom; ++taken)
        if (edges_[taken].y1 > top) band[bandSize++] = uint32_t(taken);

    // Rows are split where edges begin or end; within each piece the edges are straight lines.
    float events[kMaxRowEvents + 2];
    size_t eventCount = 2;
    events[0] = top;
    events[1] = bottom;
    for (size_t i = 0; i < bandSize; ++i) {
        const Edge& e = edges_[band[i]];
        if (e.y0 > top) events[eventCount++] = e.y0;
        if (e.y1 < bottom) events[eventCount++] = e.y1;
        if (eventCount > kMaxRowEvents) return false;
    }
    if (eventCount > 2) {
        SortSmall(events, eventCount, [](float a, float b) { return a < b; });
        eventCount = size_t(std::unique(events, events + eventCount) - events);
    }

    // Within each piece: no two edges may cross (their order at its top and bottom agrees), and
    // the winding between them may only be 0 or one sign of 1.
    RowCrossing* crossings = rowCrossings_.data();
    size_t crossingCount = 0;
    int sign = 0;
    for (size_t k = 0; k + 1 < eventCount; ++k) {
        const float a = events[k], b = events[k + 1];
        crossingCount = 0;
        for (size_t i = 0; i < bandSize; ++i) {
            const Edge& e = edges_[band[i]];
            if (e.y0 > a || e.y1 < b) continue;
            const float xa = e.x0 + (a - e.y0) * e.dxdy, xb = e.x0 + (b - e.y0) * e.dxdy;
            if (!std::isfinite(xa) || !std::isfinite(xb)) return false;
            crossings[crossingCount++] = {xa, xb, e.dir};
        }
        SortSmall(crossings, crossingCount, [](const RowCrossing& p, const RowCrossing& q) {
            return p.top < q.top || (p.top == q.top && p.bottom < q.bottom);
        });
        int winding = 0;
        for (size_t i = 0; i < crossingCount; ++i) {
            if (i > 0 && crossings[i].bottom < crossings[i - 1].bottom) return false;
            winding += crossings[i].dir;
            if (winding == 0) continue;
            if (winding != 1 && winding != -1) return false;
            if (sign == 0)
                sign = winding;
            else if (winding != sign)
                return false;
        }
    }

    cells_.clear();
    rowVertical_ = false;
    if (sign != 0 && eventCount == 2) {
        // One piece, the whole row: every edge spans it and its crossings are at hand.
        for (size_t i = 0; i < crossingCount; ++i)
            AddEdgeArea(crossings[i].top, crossings[i].bottom, float(crossings[i].dir * sign));
        // Vertical by slope, not by equal ends: a slope too small to move x within one row may
        // still move it in the next.
        rowVertical_ = std::all_of(band, band + bandSize,
                                   [this](uint32_t index) { return edges_[index].dxdy == 0.0f; });
    } else if (sign != 0) {
        for (size_t i = 0; i < bandSize; ++i) {
            const Edge& e = edges_[band[i]];
            const float yt = std::max(e.y0, top), yb = std::min(e.y1, bottom);
            if (!(yb > yt)) continue;
            AddEdgeArea(e.x0 + (yt - e.y0) * e.dxdy, e.x0 + (yb - e.y0) * e.dxdy,
                        (yb - yt) * float(e.dir * sign));
        }
    }
    active_.assign(band, band + bandSize);
    *next = taken;
    return true;
}

void ScanConverter::AddEdgeArea(float xTop, float xBottom, float weight) {
    const float lo = float(clipX0_);
    const int width = clipX1_ - clipX0_;
    xTop -= lo;
    xBottom -= lo;
    const float xMin = std::min(xTop, xBottom), xMax = std::max(xTop, xBottom);
    if (xMin >= float(width)) {
        // Changes only pixels right of the clip; what lies left of it (up to the clip's edge) may
        // be inside, so the row is reported that far.
        touchedMax_ = std::max(touchedMax_, width - 1);
        return;
    }
    const int first = xMin <= 0.0f ? 0 : int(xMin);
    float* d = delta_.data();
    if (xMin >= 0.0f && xMax < float(first + 1)) {
        // Within one pixel column (most edges of small drawings): the area to its right there is
        // a trapezoid, 1 - (mid - column) per unit height.
        const float f = (1.0f - (0.5f * (xTop + xBottom) - float(first))) * weight;
        d[first] += f;
        d[first + 1] += weight - f;
        cells_.push_back({first, first + 1});
        touchedMin_ = std::min(touchedMin_, first);
        touchedMax_ = std::max(touchedMax_, first);
        return;
    }
    const int last =
        xMax < 0.0f ? 0 : int(std::min(xMax, float(width))) + (xMax < float(width) ? 1 : 0);
    const float dx = xBottom - xTop;
    const bool steep = std::fabs(dx) < 1.0f / 1024.0f;
    const float mid = 0.5f * (xTop + xBottom);
    // Coverage of pixel c is F(c); the deltas are its differences. F is 0 left of the line and the
    // full weight from the pixel after it on.
    float previous = 0.0f;
    for (int c = first; c <= last; ++c) {
        const float fc = float(c);
        float f;
        if (c == last && xMax < float(width))
            f = 1.0f;
        else if (steep)
            f = std::clamp(1.0f - (mid - fc), 0.0f, 1.0f);
        else
            f = (Phi(xBottom - fc) - Phi(xTop - fc)) / dx;
        f *= weight;
        d[c] += f - previous;
        previous = f;
    }
    cells_.push_back({first, last});
    touchedMin_ = std::min(touchedMin_, first);
    touchedMax_ = std::max(touchedMax_, std::max(first, last - 1));
}

}  // namespace svg

// Walks the render tree and composites it into the caller's buffer. Drawing happens in
// premultiplied alpha inside the caller's own buffer (no full-size copy); the last pass turns it
// into straight alpha. Groups that need isolation (opacity below 1, a clip, a mask, a blend mode,
// isolation) get a layer covering only their bounds; a blended group meets the layer it is drawn
// into, which is its nearest isolated ancestor's. Every layer remembers the rectangle drawn into
// it, so compositing, clip masks and the final pass touch only pixels that were drawn.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Blend.h"
#include "BlendModes.h"
#include "Contours.h"
#include "FilterEffects.h"
#include "Flatten.h"
#include "MaskLayer.h"
#include "Paint.h"
#include "RenderTree.h"
#include "ScanConverter.h"
#include "StraightAlpha.h"
#include "Stroker.h"
#include "Svg.h"
#include "WorkingMemory.h"

namespace svg {

// Working memory of the shape pipeline, kept by the Rasteriser from one call to the next so that
// a series of drawings does not allocate it again each time. Group layers are not kept: they can
// be large and are given back after every call.
struct RasterScratch {
    ScanConverter scan;
    PaintSource paint;
    std::vector<uint8_t> colors;  // A row of gradient colours.
    std::vector<Polyline> lines, dashed;
    Contours contours;
};

namespace {

// Limits that keep hostile drawings finite in time and memory (the budgets of a whole rendering
// are in Svg.h and FilterEffects.h).
constexpr size_t kMaxFlattenedPoints = size_t(1) << 22;  // Of a shape, and of a stroke's outline.
constexpr size_t kMaxDashes = size_t(1) << 20;
constexpr float kMaxDeviceCoordinate = 1.0e7f;
constexpr float kCurveErrorDivisor = 8.0f;
constexpr int kMaxPatternDepth = 4;
constexpr int64_t kMaxTilePixels = int64_t(1) << 26;

// Drawing work (kMaxDrawingWork's steps) of one pixel, by what is done there, relative to a pixel
// inside a shape of a solid colour (measured per kind on 1920 x 1440 pixels): on a shape's edge
// (through its coverage), covered by each of the other paints, composited from a layer, plainly,
// through coverage or by a blend mode, covered by a clip shape, and of a mask layer turned into
// coverage.
constexpr int64_t kSolidPixelWork = 1;
constexpr int64_t kCoveragePixelWork = 3;
constexpr int64_t kPatternPixelWork = 6;
constexpr int64_t kGradientPixelWork = 24;
constexpr int64_t kImagePixelWork = 48;
constexpr int64_t kLayerPixelWork = 1;
constexpr int64_t kMaskedLayerPixelWork = 3;
constexpr int64_t kBlendedLayerPixelWork = 80;
constexpr int64_t kClipPixelWork = 6;
constexpr int64_t kMaskLayerPixelWork = 8;
// The shape pipeline per point of a shape's outline, times 1 + log2 of their number (the edges are
// sorted): flattening, transforming, setting up its edge.
constexpr int64_t kPointWork = 4;
// An edge of a row the scan converter covers exactly, and one column that an edge crosses there.
constexpr int64_t kExactEdgeWork = 16;
constexpr int64_t kEdgeColumnWork = 6;
// A crossing the scan converter sorts on a sample line of the other rows, per 1 + log2 of their
// number (ScanConverter::Work).
constexpr int64_t kCrossingWork = 6;
// Pixels of a shape's bounds per step: the scan converter walks each covered row's extent.
constexpr int64_t kBoundsPixelsPerStep = 4;
// The scan converter's buffers per edge: the edge, its crossings and its row bands.
constexpr size_t kScanBytesPerEdge = 52;

// What one rendering spends, shared by the renderers of its pattern tiles and feImage content.
struct RenderBudget {
    WorkingMemory memory;
    int64_t tilePixels = 0;
    int64_t filterWork = 0;
    int64_t drawingWork = 0;
};

// The work of filling contours inside a target that is known before it is done: the rows each
// edge crosses there and the columns it crosses (at most the target's width), the pixels of the
// contours' bounds there, and 1 + log2 of the number of points.
struct FillCost {
    int64_t edgeRows = 0, edgeColumns = 0, area = 0, log2 = 1;
};

FillCost FillCostOf(const Contours& contours, int x0, int y0, int x1, int y1) {
    FillCost cost;
    for (size_t n = contours.points.size(); n > 1; n >>= 1) ++cost.log2;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    uint32_t start = 0;
    for (uint32_t end : contours.ends) {
        for (uint32_t i = start; i < end; ++i) {
            const Point a = contours.points[i], b = contours.points[i + 1 < end ? i + 1 : start];
            const float top = std::max(std::min(a.y, b.y), float(y0));
            const float bottom = std::min(std::max(a.y, b.y), float(y1));
            if (!(bottom > top)) continue;
            cost.edgeRows += int64_t(std::ceil(bottom) - std::floor(top));
            cost.edgeColumns += int64_t(std::min(std::ceil(std::fabs(b.x - a.x)), float(x1 - x0)));
            minX = std::min(minX, std::min(a.x, b.x)), maxX = std::max(maxX, std::max(a.x, b.x));
            minY = std::min(minY, top), maxY = std::max(maxY, bottom);
        }
        start = end;
    }
    const float w =
        std::min(std::ceil(maxX) + 1, float(x1)) - std::max(std::floor(minX), float(x0));
    const float h = std::ceil(maxY) - std::floor(minY);
    if (w > 0 && h > 0) cost.area = int64_t(w) * int64_t(h);
    return cost;
}

// A pixel of a paint on a shape's edge; inside a shape of a solid colour it is kSolidPixelWork.
int64_t PaintPixelWork(const Paint& paint) {
    switch (paint.kind) {
        case Paint::kGradient: return kCoveragePixelWork + kGradientPixelWork;
        case Paint::kPattern: return kCoveragePixelWork + kPatternPixelWork;
        case Paint::kImage: return kCoveragePixelWork + kImagePixelWork;
        default: return kCoveragePixelWork;
    }
}

// Bytes of polylines' points as the shape pipeline holds them.
size_t PointBytes(const std::vector<Polyline>& lines) {
    size_t points = 0;
    for (const Polyline& line : lines) points += line.points.size();
    return points * sizeof(Point) + lines.size() * sizeof(Polyline);
}

size_t PointBytes(const Contours& contours) {
    return contours.points.size() * sizeof(Point) + contours.ends.size() * sizeof(uint32_t);
}

// Columns [first, last) of each row hold everything drawn into that row so far.
struct DrawnSpans {
    int y0 = 0;
    std::vector<int> first, last;

    void Reset(int top, int rows) {
        y0 = top;
        first.assign(size_t(rows), INT_MAX);
        last.assign(size_t(rows), INT_MIN);
    }
};

struct Layer {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    uint8_t* data = nullptr;
    size_t stride = 0;
    DrawnSpans drawn;
    // Everything drawn so far lies in [dirtyX0, dirtyX1) x [dirtyY0, dirtyY1).
    int dirtyX0 = INT_MAX, dirtyY0 = INT_MAX, dirtyX1 = INT_MIN, dirtyY1 = INT_MIN;

    Layer(int x, int y, int width, int height, uint8_t* pixels, size_t rowBytes)
        : x0(x), y0(y), w(width), h(height), data(pixels), stride(rowBytes) {
        drawn.Reset(y, height);
    }
    void Touch(int y, int first, int last) {
        int& f = drawn.first[size_t(y - y0)];
        int& l = drawn.last[size_t(y - y0)];
        f = std::min(f, first);
        l = std::max(l, last);
        dirtyX0 = std::min(dirtyX0, first);
        dirtyX1 = std::max(dirtyX1, last);
        dirtyY0 = std::min(dirtyY0, y);
        dirtyY1 = std::max(dirtyY1, y + 1);
    }
    bool Clean() const { return dirtyX1 <= dirtyX0 || dirtyY1 <= dirtyY0; }
    // Drawn columns of row y, empty (first >= last) when nothing was drawn there.
    int First(int y) const { return drawn.first[size_t(y - y0)]; }
    int Last(int y) const { return drawn.last[size_t(y - y0)]; }
    uint8_t* At(int x, int y) const { return data + size_t(y - y0) * stride + size_t(x - x0) * 4; }
};

// Zeroed pixel memory for layers, one buffer per nesting depth, kept for the next layer at that
// depth. What a layer drew is cleared only when its buffer is handed out again, so the last user
// of a buffer never pays for clearing. Fresh buffers come from calloc, so a large one costs no
// clearing pass, and pages a layer never touches are never faulted in. The buffers held count
// against the rendering's working memory.
class LayerPool {
public:
    explicit LayerPool(WorkingMemory& memory) : memory_(memory) {}
    ~LayerPool() { memory_.Give(total_); }
    LayerPool(const LayerPool&) = delete;
    LayerPool& operator=(const LayerPool&) = delete;

    // Zeroed memory for `bytes` at nesting depth `depth`; null when the working memory cannot
    // take it, or memory runs out.
    uint8_t* Acquire(size_t depth, size_t bytes) {
        if (buffers_.size() <= depth) buffers_.resize(depth + 1);
        Buffer& buffer = buffers_[depth];
        if (buffer.capacity >= bytes) {
            ClearDrawn(buffer);
            return buffer.memory.get();
        }
        // Buffers at this depth and deeper are idle now: let them go before asking for more.
        for (size_t i = depth; i < buffers_.size(); ++i) {
            total_ -= buffers_[i].capacity;
            memory_.Give(buffers_[i].capacity);
            buffers_[i] = Buffer{};
        }
        if (!memory_.Take(bytes)) return nullptr;
        uint8_t* memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!memory) {
            memory_.Give(bytes);
            return nullptr;
        }
        buffers_[depth].memory.reset(memory);
        buffers_[depth].capacity = bytes;
        total_ += bytes;
        return memory;
    }

    // Hands back the buffer of `layer`, taken at `depth`; its drawn spans are cleared on reuse.
    void Release(size_t depth, Layer& layer) {
        Buffer& buffer = buffers_[depth];
        buffer.x0 = layer.x0;
        buffer.stride = layer.stride;
        std::swap(buffer.drawn, layer.drawn);
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    struct Buffer {
        std::unique_ptr<uint8_t, Free> memory;
        size_t capacity = 0;
        int x0 = 0;
        size_t stride = 0;
        DrawnSpans drawn;  // Of the last layer that used this buffer.
    };

    static void ClearDrawn(Buffer& buffer) {
        for (size_t row = 0; row < buffer.drawn.first.size(); ++row) {
            const int first = buffer.drawn.first[row], last = buffer.drawn.last[row];
            if (first < last)
                std::memset(
                    buffer.memory.get() + row * buffer.stride + size_t(first - buffer.x0) * 4, 0,
                    size_t(last - first) * 4);
        }
        buffer.drawn.first.clear();
        buffer.drawn.last.clear();
    }
    WorkingMemory& memory_;
    std::vector<Buffer> buffers_;
    size_t total_ = 0;
};

// Coverage of a clip or mask over a rectangle; its values count against the working memory.
struct Mask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> values;
    MemoryCharge charge;
    float At(int x, int y) const { return values[size_t(y - y0) * size_t(w) + size_t(x - x0)]; }
};

class Renderer {
public:
    Renderer(float tessTol, float distTol, const Matrix& base, RasterScratch& scratch,
             RenderBudget& budget, int patternDepth = 0)
        : tessTol_(tessTol),
          distTol_(distTol),
          base_(base),
          patternDepth_(patternDepth),
          budget_(budget),
          layers_(budget.memory),
          pointCharge_(budget.memory),
          scanCharge_(budget.memory),
          tileCharge_(budget.memory),
          scan_(scratch.scan),
          paintSource_(scratch.paint),
          colors_(scratch.colors),
          lines_(scratch.lines),
          dashed_(scratch.dashed),
          contours_(scratch.contours) {
        // A pattern's tile raster is kept by the paint source from one shape to the next, so it
        // counts at its largest.
        drawTile_ = [this](const Node& content, const Matrix& toTile, uint8_t* rgba, int w, int h) {
            return Cover(tileCharge_, size_t(w) * size_t(h) * 4, "a pattern tile") &&
                   DrawTile(content, toTile, rgba, w, h);
        };
    }

    bool Draw(const Node& node, Layer& target) {
        if (failed_) return false;
        if (node.shape) {
            DrawShape(*node.shape, target);
        } else if (node.opacity >= 1.0f && !node.clip && !node.mask && !node.filter &&
                   node.blend == BlendMode::kNormal && !node.isolate) {
            for (const Node& child : node.children) Draw(child, target);
        } else if (node.opacity > 0.0f) {
            DrawIsolated(node, target);
        }
        return !failed_;
    }

    // Why drawing failed: the first limit or stage that stopped it.
    const std::string& failure() const { return failure_; }

private:
    // Records the first failure; every drawing step stops once it is set.
    void Fail(std::string why) {
        if (!failed_) failure_ = std::move(why);
        failed_ = true;
    }

    // Holds `bytes` in `charge`, or fails the rendering naming `what`.
    bool Cover(MemoryCharge& charge, size_t bytes, const char* what) {
        if (charge.Cover(bytes)) return true;
        Fail(budget_.memory.Refusal(what, bytes - charge.bytes()));
        return false;
    }

    // Spends drawing work, or fails the rendering when `work` would pass kMaxDrawingWork;
    // `what` names the step that asked.
    bool Spend(int64_t work, const char* what) {
        if (work <= kMaxDrawingWork - budget_.drawingWork) {
            budget_.drawingWork += work;
            return true;
        }
        Fail(std::string("drawing work: ") + what + " would pass the limit of " +
             std::to_string(kMaxDrawingWork) + " steps");
        return false;
    }
    bool Affordable(int64_t work, const char* what) {
        if (!Spend(work, what)) return false;
        budget_.drawingWork -= work;
        return true;
    }

    // The content of a pattern tile or of feImage drawn by a renderer of its own, with working
    // memory of its own (the tile is drawn while this renderer's shape is half way through),
    // sharing this rendering's budgets. Patterns inside patterns nest only so deep and all tiles
    // of one drawing share a pixel limit: past them the content is not drawn (false, the reason in
    // tileRefusal_); a failure while drawing it fails this rendering too.
    bool DrawTile(const Node& content, const Matrix& toTile, uint8_t* rgba, int w, int h) {
        const int64_t pixels = int64_t(w) * h;
        if (patternDepth_ >= kMaxPatternDepth) {
            tileRefusal_ =
                "pattern tiles: nested more than " + std::to_string(kMaxPatternDepth) + " deep";
            return false;
        }
        if (pixels > kMaxTilePixels - budget_.tilePixels) {
            tileRefusal_ = "pattern tiles: more than the limit of " +
                           std::to_string(kMaxTilePixels) + " pixels per drawing";
            return false;
        }
        budget_.tilePixels += pixels;
        RasterScratch scratch;
        Renderer tile(tessTol_, distTol_, toTile, scratch, budget_, patternDepth_ + 1);
        Layer layer(0, 0, w, h, rgba, size_t(w) * 4);
        if (tile.Draw(content, layer)) return true;
        Fail(tile.failure_);
        return false;
    }

    // Flattens `path` as seen through `m`, with the tolerances converted to user units.
    bool Flatten(const Path& path, const Matrix& m, std::vector<Polyline>* lines, float* userTol) {
        const float scale = m.MaxScale();
        if (!(scale > 0) || !std::isfinite(scale)) return false;
        // The tolerance follows the small libraries' meaning (a bound on control-point distance,
        // which keeps the real error far below it); measured as the distance from the true curve
        // it would visibly shrink small round shapes, so the curve is held to an eighth of it.
        *userTol = tessTol_ / kCurveErrorDivisor / scale;
        if (!FlattenPath(path, *userTol, distTol_ / scale, kMaxFlattenedPoints, lines)) {
            Fail("points: a shape flattens to more than " + std::to_string(kMaxFlattenedPoints) +
                 " points");
            return false;
        }
        return true;
    }

    static bool FillContours(const std::vector<Polyline>& lines, const Matrix& m, Contours* out) {
        out->Clear();
        for (const auto& line : lines) {
            if (line.points.size() < 3) continue;
            for (Point p : line.points) out->Add(m.Apply(p));
            out->EndContour();
        }
        for (const Point& p : out->points)
            if (!(std::fabs(p.x) <= kMaxDeviceCoordinate && std::fabs(p.y) <= kMaxDeviceCoordinate))
                return false;
        return !out->ends.empty();
    }

    // Scan-converts `contours` within the rectangle; `sink` returns the work of each piece it
    // is handed, at most `pixelWork` a pixel. The work is checked for the worst the contours could
    // take (every row sampled, every pixel of their bounds covered) before anything is scanned,
    // and what was done is spent after. The scan converter's buffers count at their largest.
    // False, having drawn nothing, when the memory or the work would pass its budget.
    template <class Sink>
    bool Scan(const Contours& contours, FillRule rule, int x0, int y0, int x1, int y1,
              int64_t pixelWork, const char* what, Sink&& sink) {
        if (!Cover(scanCharge_, contours.points.size() * kScanBytesPerEdge, "scan conversion"))
            return false;
        const FillCost cost = FillCostOf(contours, x0, y0, x1, y1);
        const int64_t fixed = int64_t(contours.points.size()) * cost.log2 * kPointWork +
                              cost.edgeColumns * kEdgeColumnWork + cost.area / kBoundsPixelsPerStep;
        const int64_t sampled = cost.edgeRows * kSubScanlines * cost.log2 * kCrossingWork;
        if (!Affordable(fixed + sampled + cost.area * pixelWork, what)) return false;
        int64_t drawn = 0;
        scan_.Fill(contours, rule, x0, y0, x1, y1,
                   [&](int y, int first, int last, const float* coverage) {
                       drawn += sink(y, first, last, coverage);
                   });
        const ScanConverter::Work& work = scan_.LastWork();
        return Spend(fixed + int64_t(work.exactEdges) * kExactEdgeWork +
                         int64_t(work.sampledCrossings) * kCrossingWork + drawn,
                     what);
    }

    void Composite(const Contours& contours, FillRule rule, const Paint& paint, const Matrix& m,
                   Layer& target) {
        if (!Cover(pointCharge_, PointBytes(lines_) + PointBytes(dashed_) + PointBytes(contours),
                   "a shape's points"))
            return;
        if (!paintSource_.Prepare(paint, m, &drawTile_)) return;
        const bool solid = paintSource_.IsSolid();
        const PremultipliedColor sc = paintSource_.solid();
        const uint32_t solidBytes[4] = {ToByte(sc.r), ToByte(sc.g), ToByte(sc.b), ToByte(sc.a)};
        const int64_t pixelWork = PaintPixelWork(paint);
        Scan(contours, rule, target.x0, target.y0, target.x0 + target.w, target.y0 + target.h,
             pixelWork, "a shape", [&](int y, int x0, int x1, const float* coverage) -> int64_t {
                 if (solid && scan_.IsFullRun(coverage)) {
                     target.Touch(y, x0, x1);
                     BlendSolidRun(target.At(x0, y), x1 - x0, solidBytes);
                     return (x1 - x0) * kSolidPixelWork;
                 }
                 // Trim uncovered ends (the inside of a stroked ring, say) before painting.
                 while (x0 < x1 && coverage[0] <= 0.0f) {
                     ++x0;
                     ++coverage;
                 }
                 while (x1 > x0 && coverage[x1 - x0 - 1] <= 0.0f) --x1;
                 if (x0 >= x1) return 0;
                 target.Touch(y, x0, x1);
                 uint8_t* d = target.At(x0, y);
                 if (solid) {
                     BlendSolidSpan(d, coverage, x1 - x0, solidBytes);  // The common case.
                 } else {
                     colors_.resize(size_t(x1 - x0) * 4);
                     paintSource_.Row(y, x0, x1, colors_.data());
                     BlendMaskedLayerSpan(d, colors_.data(), coverage, 1.0f, x1 - x0);
                 }
                 return (x1 - x0) * pixelWork;
             });
    }

    void DrawShape(const Shape& shape, Layer& target) {
        const Matrix m = base_ * shape.matrix;
        if (!m.IsFinite()) return;
        float userTol;
        if (!Flatten(shape.path, m, &lines_, &userTol)) return;
        if (shape.fill.kind != Paint::kNone && FillContours(lines_, m, &contours_))
            Composite(contours_, shape.fillRule, shape.fill, m, target);
        if (failed_) return;
        if (shape.stroke.kind != Paint::kNone && shape.strokeStyle.width > 0) {
            const std::vector<Polyline>* lines = &lines_;
            if (!shape.strokeStyle.dashes.empty()) {
                dashed_.clear();
                if (!ApplyDashes(lines_, shape.strokeStyle.dashes, shape.strokeStyle.dashSum,
                                 shape.strokeStyle.dashOffset,
                                 kMaxDashes, &dashed_)) {
                    Fail("dashes: a stroke has more than " + std::to_string(kMaxDashes) +
                         " dashes");
                    return;
                }
                lines = &dashed_;
            }
            contours_.Clear();
            StrokePolylines(*lines, shape.strokeStyle, userTol, &contours_);
            if (contours_.points.size() > kMaxFlattenedPoints) {
                Fail("points: a stroke's outline has more than " +
                     std::to_string(kMaxFlattenedPoints) + " points");
                return;
            }
            contours_.Transform(m);
            for (const Point& p : contours_.points)
                if (!(std::fabs(p.x) <= kMaxDeviceCoordinate &&
                      std::fabs(p.y) <= kMaxDeviceCoordinate))
                    return;
            Composite(contours_, FillRule::kNonZero, shape.stroke, m, target);
        }
    }

    // Conservative device bounds of what a node draws.
    Box Bounds(const Node& node) const {
        Box box;
        if (node.filter) {
            const PixelRect r = FilterDeviceRect(*node.filter, base_, kMaxDeviceCoordinate);
            if (!r.Empty()) box = Box{float(r.x0), float(r.y0), float(r.x1), float(r.y1)};
        } else if (node.shape) {
            const Shape& s = *node.shape;
            Box user = s.path.Bounds();
            if (user.Empty()) return box;
            if (s.stroke.kind != Paint::kNone) {
                const float grow = s.strokeStyle.width / 2.0f *
                                   std::max(1.5f, s.strokeStyle.join == LineJoin::kMiter ||
                                                          s.strokeStyle.join == LineJoin::kMiterClip
                                                      ? s.strokeStyle.miterLimit
                                                      : 1.5f);
                user.x0 -= grow;
                user.y0 -= grow;
                user.x1 += grow;
                user.y1 += grow;
            }
            box = user.Transformed(base_ * s.matrix);
        } else {
            for (const Node& child : node.children) box.Add(Bounds(child));
        }
        return box;
    }

    bool BoxToRect(const Box& box, const Layer& within, int* x0, int* y0, int* x1, int* y1) const {
        if (box.Empty()) return false;
        const float fx0 =
            std::clamp(std::floor(box.x0) - 1.0f, float(within.x0), float(within.x0 + within.w));
        const float fy0 =
            std::clamp(std::floor(box.y0) - 1.0f, float(within.y0), float(within.y0 + within.h));
        const float fx1 =
            std::clamp(std::ceil(box.x1) + 1.0f, float(within.x0), float(within.x0 + within.w));
        const float fy1 =
            std::clamp(std::ceil(box.y1) + 1.0f, float(within.y0), float(within.y0 + within.h));
        if (!(fx1 > fx0 && fy1 > fy0)) return false;
        *x0 = int(fx0);
        *y0 = int(fy0);
        *x1 = int(fx1);
        *y1 = int(fy1);
        return true;
    }

    // Coverage over the rectangle of `like`, all `value`, its values counted against the working
    // memory. False when they do not fit it.
    bool NewMask(int x0, int y0, int w, int h, float value, Mask* mask) {
        const size_t count = size_t(w) * size_t(h);
        mask->charge = MemoryCharge(budget_.memory);
        if (!Cover(mask->charge, count * sizeof(float), "clip or mask coverage")) return false;
        mask->x0 = x0, mask->y0 = y0, mask->w = w, mask->h = h;
        mask->values.assign(count, value);
        return true;
    }

    // Coverage of a clip path over the mask's rectangle (already made). False when a budget
    // stops it.
    bool BuildClipMask(const ClipPath& clip, Mask* mask, int depth) {
        std::fill(mask->values.begin(), mask->values.end(), 0.0f);
        if (depth > 32) return true;
        std::vector<Polyline> lines;
        Contours contours;
        MemoryCharge points(budget_.memory);
        for (const ClipShape& cs : clip.shapes) {
            const Matrix m = base_ * cs.matrix;
            float userTol;
            if (!m.IsFinite() || !Flatten(cs.path, m, &lines, &userTol)) {
                if (failed_) return false;
                continue;
            }
            if (!FillContours(lines, m, &contours)) continue;
            if (!Cover(points, PointBytes(lines) + PointBytes(contours), "a clip shape's points"))
                return false;
            Mask own;
            if (cs.clip && (!NewMask(mask->x0, mask->y0, mask->w, mask->h, 0.0f, &own) ||
                            !BuildClipMask(*cs.clip, &own, depth + 1)))
                return false;
            const bool drawn =
                Scan(contours, cs.rule, mask->x0, mask->y0, mask->x0 + mask->w, mask->y0 + mask->h,
                     kClipPixelWork, "a clip path",
                     [&](int y, int x0, int x1, const float* coverage) -> int64_t {
                         float* row = mask->values.data() + size_t(y - mask->y0) * size_t(mask->w);
                         for (int x = x0; x < x1; ++x) {
                             float c = coverage[x - x0];
                             if (cs.clip) c *= own.At(x, y);
                             float& v = row[x - mask->x0];
                             v = v + c * (1.0f - v);
                         }
                         return (x1 - x0) * kClipPixelWork;
                     });
            if (!drawn) return false;
        }
        if (clip.clip) {
            Mask outer;
            if (!NewMask(mask->x0, mask->y0, mask->w, mask->h, 0.0f, &outer) ||
                !BuildClipMask(*clip.clip, &outer, depth + 1) ||
                !Spend(int64_t(mask->values.size()), "a clip path"))
                return false;
            for (size_t i = 0; i < mask->values.size(); ++i) mask->values[i] *= outer.values[i];
        }
        return true;
    }

    // Scales the mask's values by a soft mask's. Its content is drawn into a layer over the mask's
    // rectangle, one depth below the masked group's layer (which is still in use); the content's
    // own layers go deeper still.
    void ApplySoftMask(const SoftMask& softMask, Mask* mask) {
        const size_t bytes = size_t(mask->w) * size_t(mask->h) * 4;
        uint8_t* pixels = layers_.Acquire(depth_ + 1, bytes);
        if (!pixels) {
            Fail(budget_.memory.Refusal("a mask's layer", bytes));
            return;
        }
        Layer layer(mask->x0, mask->y0, mask->w, mask->h, pixels, size_t(mask->w) * 4);
        depth_ += 2;
        Draw(softMask.content, layer);
        depth_ -= 2;
        if (!failed_ &&
            Spend(int64_t(mask->values.size()) * kMaskLayerPixelWork, "a mask's coverage"))
            MultiplyByMaskLayer(pixels, layer.stride, mask->w, mask->h, softMask.alpha,
                                mask->values.data());
        layers_.Release(depth_ + 1, layer);
    }

    // The device rectangle a filtered node is drawn and filtered in: its filter regions, cropped
    // to the target grown by how far the filter can move content. False when nothing shows.
    bool FilterRect(const Filter& filter, const Layer& target, int* x0, int* y0, int* x1,
                    int* y1) const {
        PixelRect r = FilterDeviceRect(filter, base_, kMaxDeviceCoordinate);
        const float reach = FilterReach(filter, base_);
        if (reach >= 0) {
            const float grow = std::min(reach, kMaxDeviceCoordinate);
            r.x0 = std::max(r.x0, int(float(target.x0) - grow));
            r.y0 = std::max(r.y0, int(float(target.y0) - grow));
            r.x1 = std::min(r.x1, int(float(target.x0 + target.w) + grow));
            r.y1 = std::min(r.y1, int(float(target.y0 + target.h) + grow));
        }
        if (r.Empty() || r.x1 <= target.x0 || r.y1 <= target.y0 || r.x0 >= target.x0 + target.w ||
            r.y0 >= target.y0 + target.h)
            return false;
        *x0 = r.x0, *y0 = r.y0, *x1 = r.x1, *y1 = r.y1;
        return true;
    }

    // Charges a filter over `area` pixels before its layer is drawn: its work against
    // kMaxFilterWork and, in the same steps, the drawing work; one working image (its result) and
    // the layer against what the working memory has left. False when any would pass its budget.
    bool ChargeFilter(const Filter& filter, int64_t area) {
        const int64_t work = FilterWork(filter, area);
        if (work > kMaxFilterWork - budget_.filterWork) {
            Fail("filter work: a filter of " + std::to_string(work) +
                 " steps would pass the limit of " + std::to_string(kMaxFilterWork) + " steps");
            return false;
        }
        if (!Spend(work, "a filter")) return false;
        budget_.filterWork += work;
        const size_t bytes = size_t(area) * (4 * sizeof(float) + 4);
        if (bytes > kMaxWorkingBytes - budget_.memory.used()) {
            Fail(budget_.memory.Refusal("a filter's layer and result", bytes));
            return false;
        }
        return true;
    }

    // Runs the node's filter over its layer; feImage content is drawn like a pattern tile, so it
    // shares the tiles' nesting and pixel limits: content that filters itself again ends there,
    // and so does the rendering.
    bool RunFilter(const Filter& filter, Layer& layer) {
        const FilterContentDrawer drawContent = [this](const Node& content, const PixelRect& rect,
                                                       uint8_t* rgba) {
            const Matrix toRect = Matrix::Translate(float(-rect.x0), float(-rect.y0)) * base_;
            if (DrawTile(content, toRect, rgba, rect.x1 - rect.x0, rect.y1 - rect.y0)) return true;
            Fail(tileRefusal_);
            return false;
        };
        std::string error;
        const PixelRect rect{layer.x0, layer.y0, layer.x0 + layer.w, layer.y0 + layer.h};
        if (!ApplyFilter(filter, base_, rect, layer.data, layer.stride, drawContent,
                         &budget_.memory, &error)) {
            Fail(error.empty() ? std::string("a filter could not be applied") : error);
            return false;
        }
        // The result counts as drawn where it has alpha (colours never exceed it), so the
        // layer's clearing and compositing skip what the filter left transparent.
        for (int y = rect.y0; y < rect.y1; ++y) {
            const uint8_t* row = layer.At(rect.x0, y);
            int first = 0, last = layer.w;
            while (first < last && row[size_t(first) * 4 + 3] == 0) ++first;
            while (last > first && row[size_t(last - 1) * 4 + 3] == 0) --last;
            if (first < last) layer.Touch(y, rect.x0 + first, rect.x0 + last);
        }
        return true;
    }

    void DrawIsolated(const Node& node, Layer& target) {
        int x0, y0, x1, y1;
        if (node.filter ? !FilterRect(*node.filter, target, &x0, &y0, &x1, &y1)
                        : !BoxToRect(Bounds(node), target, &x0, &y0, &x1, &y1))
            return;
        if (node.filter && !ChargeFilter(*node.filter, int64_t(x1 - x0) * (y1 - y0))) return;
        const size_t bytes = size_t(x1 - x0) * size_t(y1 - y0) * 4;
        uint8_t* pixels = layers_.Acquire(depth_, bytes);
        if (!pixels) {
            Fail(budget_.memory.Refusal("a layer", bytes));
            return;
        }
        Layer layer(x0, y0, x1 - x0, y1 - y0, pixels, size_t(x1 - x0) * 4);
        ++depth_;
        for (const Node& child : node.children) Draw(child, layer);
        --depth_;
        struct ReleaseOnExit {
            LayerPool& pool;
            size_t depth;
            Layer& layer;
            ~ReleaseOnExit() { pool.Release(depth, layer); }
        } release{layers_, depth_, layer};
        if (failed_) return;
        // The result covers the whole rectangle, wherever the source was drawn.
        if (node.filter && !RunFilter(*node.filter, layer)) return;
        if (layer.Clean()) return;
        // Only what was drawn is composited (a filter's layer may reach past the target); the
        // clip mask covers the drawn rectangle.
        const int tx1 = target.x0 + target.w, ty1 = target.y0 + target.h;
        const int dx0 = std::max(layer.dirtyX0, target.x0),
                  dy0 = std::max(layer.dirtyY0, target.y0), dx1 = std::min(layer.dirtyX1, tx1),
                  dy1 = std::min(layer.dirtyY1, ty1);
        if (dx1 <= dx0 || dy1 <= dy0) return;
        Mask mask;
        const bool masked = node.clip || node.mask;
        if (masked) {
            if (!NewMask(dx0, dy0, dx1 - dx0, dy1 - dy0, 1.0f, &mask)) return;
            if (node.clip && !BuildClipMask(*node.clip, &mask, 0)) return;
            if (node.mask) ApplySoftMask(*node.mask, &mask);
            if (failed_) return;
        }
        const int64_t pixelWork = node.blend != BlendMode::kNormal ? kBlendedLayerPixelWork
                                  : masked                         ? kMaskedLayerPixelWork
                                                                   : kLayerPixelWork;
        if (!Spend(int64_t(dx1 - dx0) * (dy1 - dy0) * pixelWork, "a layer's compositing")) return;
        const float opacity = std::clamp(node.opacity, 0.0f, 1.0f);
        const uint32_t factor = CoverageToFactor(opacity);
        for (int y = dy0; y < dy1; ++y) {
            const int first = std::max(layer.First(y), dx0), last = std::min(layer.Last(y), dx1);
            if (first >= last) continue;
            const uint8_t* s = layer.At(first, y);
            uint8_t* d = target.At(first, y);
            const float* coverage =
                masked ? &mask.values[size_t(y - dy0) * size_t(mask.w) + size_t(first - dx0)]
                       : nullptr;
            if (node.blend != BlendMode::kNormal)
                BlendModeSpan(node.blend, d, s, coverage, opacity, last - first);
            else if (masked)
                BlendMaskedLayerSpan(d, s, coverage, opacity, last - first);
            else
                BlendLayerSpan(d, s, last - first, factor);
            target.Touch(y, first, last);
        }
    }

    float tessTol_, distTol_;
    Matrix base_;
    int patternDepth_ = 0;
    RenderBudget& budget_;
    LayerPool layers_;
    // The shape pipeline's buffers (kept from one shape to the next) at their largest, and the
    // pattern tile raster's.
    MemoryCharge pointCharge_, scanCharge_, tileCharge_;
    TileDrawer drawTile_;
    bool failed_ = false;
    std::string failure_;
    std::string tileRefusal_;  // Why DrawTile last refused to draw.
    size_t depth_ = 0;
    ScanConverter& scan_;
    PaintSource& paintSource_;
    std::vector<uint8_t>& colors_;
    std::vector<Polyline>&lines_, &dashed_;
    Contours& contours_;
};

}  // namespace

Rasteriser::Rasteriser(float tessTol, float distTol)
    : tessTol_(tessTol > 0 && std::isfinite(tessTol) ? tessTol : 0.25f),
      distTol_(distTol >= 0 && std::isfinite(distTol) ? distTol : 0.01f) {}

Rasteriser::~Rasteriser() = default;

bool Rasteriser::Rasterise(const Drawing& drawing, float tx, float ty, float scale, uint8_t* rgba,
                           int w, int h, int stride, std::string* error) {
    const auto fail = [error](const char* text) {
        if (error) *error = text;
        return false;
    };
    if (!rgba || w <= 0 || h <= 0 || stride < w * 4) return fail("bad raster arguments");
    if (w > kMaxRasterSide || h > kMaxRasterSide || int64_t(w) * h > kMaxRasterPixels)
        return fail("raster larger than the rasteriser's limit");
    if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(tx) || !std::isfinite(ty))
        return fail("bad raster arguments");
    for (int y = 0; y < h; ++y) std::memset(rgba + size_t(y) * size_t(stride), 0, size_t(w) * 4);
    Layer canvas(0, 0, w, h, rgba, size_t(stride));
    try {
        const Matrix base = Matrix::Translate(tx, ty) * Matrix::Scale(scale, scale);
        if (!scratch_) scratch_ = std::make_unique<RasterScratch>();
        RenderBudget budget;
        Renderer renderer(tessTol_, distTol_, base, *scratch_, budget);
        if (!renderer.Draw(drawing.tree().root, canvas)) {
            if (error) *error = renderer.failure();
            return false;
        }
    } catch (...) {
        return fail("out of memory");  // above all; nothing may escape the interface
    }
    if (canvas.Clean()) return true;
    for (int y = canvas.dirtyY0; y < canvas.dirtyY1; ++y)
        if (canvas.First(y) < canvas.Last(y))
            ToStraightAlpha(canvas.At(canvas.First(y), y), canvas.Last(y) - canvas.First(y));
    return true;
}

}  // namespace svg

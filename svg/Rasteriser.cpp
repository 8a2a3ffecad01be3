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

// Limits that keep hostile drawings finite in time and memory.
constexpr size_t kMaxFlattenedPoints = size_t(1) << 22;
constexpr size_t kMaxDashes = size_t(1) << 20;
constexpr size_t kMaxLayerBytes = size_t(1) << 30;
constexpr float kMaxDeviceCoordinate = 1.0e7f;
constexpr float kCurveErrorDivisor = 8.0f;
constexpr int kMaxPatternDepth = 4;
constexpr int64_t kMaxTilePixels = int64_t(1) << 26;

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
// clearing pass, and pages a layer never touches are never faulted in.
class LayerPool {
public:
    // Zeroed memory for `bytes` at nesting depth `depth`; null when the buffers in use at
    // shallower depths plus this one would pass `limit`, or memory runs out.
    uint8_t* Acquire(size_t depth, size_t bytes, size_t limit) {
        if (buffers_.size() <= depth) buffers_.resize(depth + 1);
        Buffer& buffer = buffers_[depth];
        if (buffer.capacity >= bytes) {
            ClearDrawn(buffer);
            return buffer.memory.get();
        }
        // Buffers at this depth and deeper are idle now: let them go before asking for more.
        for (size_t i = depth; i < buffers_.size(); ++i) {
            total_ -= buffers_[i].capacity;
            buffers_[i] = Buffer{};
        }
        if (bytes > limit || total_ > limit - bytes) return nullptr;
        uint8_t* memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!memory) return nullptr;
        buffers_[depth].memory.reset(memory);
        buffers_[depth].capacity = bytes;
        total_ += bytes;
        return memory;
    }

    size_t Total() const { return total_; }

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
    std::vector<Buffer> buffers_;
    size_t total_ = 0;
};

struct Mask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> values;
    float At(int x, int y) const { return values[size_t(y - y0) * size_t(w) + size_t(x - x0)]; }
};

class Renderer {
public:
    Renderer(float tessTol, float distTol, const Matrix& base, RasterScratch& scratch,
             int patternDepth = 0, size_t layerLimit = kMaxLayerBytes)
        : tessTol_(tessTol),
          distTol_(distTol),
          base_(base),
          patternDepth_(patternDepth),
          layerLimit_(layerLimit),
          scan_(scratch.scan),
          paintSource_(scratch.paint),
          colors_(scratch.colors),
          lines_(scratch.lines),
          dashed_(scratch.dashed),
          contours_(scratch.contours) {
        // A pattern's tile is drawn by a renderer of its own, with working memory of its own
        // (the tile is drawn while this renderer's shape is half way through). Patterns inside
        // patterns nest only so deep, all tiles of one drawing share a pixel budget, and the
        // tile's layers count against what this renderer's layers left of the layer budget.
        drawTile_ = [this](const Node& content, const Matrix& toTile, uint8_t* rgba, int w, int h) {
            const int64_t pixels = int64_t(w) * h;
            if (patternDepth_ >= kMaxPatternDepth || tilePixels_ + pixels > kMaxTilePixels)
                return false;
            tilePixels_ += pixels;
            RasterScratch scratch;
            Renderer tile(tessTol_, distTol_, toTile, scratch, patternDepth_ + 1,
                          layerLimit_ - layers_.Total());
            tile.tilePixels_ = tilePixels_;
            tile.filterWork_ = filterWork_;
            Layer layer(0, 0, w, h, rgba, size_t(w) * 4);
            const bool ok = tile.Draw(content, layer);
            tilePixels_ = tile.tilePixels_;
            filterWork_ = tile.filterWork_;
            return ok;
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

private:
    // Flattens `path` as seen through `m`, with the tolerances converted to user units.
    bool Flatten(const Path& path, const Matrix& m, std::vector<Polyline>* lines, float* userTol) {
        const float scale = m.MaxScale();
        if (!(scale > 0) || !std::isfinite(scale)) return false;
        // The tolerance follows the small libraries' meaning (a bound on control-point distance,
        // which keeps the real error far below it); measured as the distance from the true curve
        // it would visibly shrink small round shapes, so the curve is held to an eighth of it.
        *userTol = tessTol_ / kCurveErrorDivisor / scale;
        if (!FlattenPath(path, *userTol, distTol_ / scale, kMaxFlattenedPoints, lines)) {
            failed_ = true;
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

    void Composite(const Contours& contours, FillRule rule, const Paint& paint, const Matrix& m,
                   Layer& target) {
        if (!paintSource_.Prepare(paint, m, &drawTile_)) return;
        const bool solid = paintSource_.IsSolid();
        const PremultipliedColor sc = paintSource_.solid();
        const uint32_t solidBytes[4] = {ToByte(sc.r), ToByte(sc.g), ToByte(sc.b), ToByte(sc.a)};
        scan_.Fill(contours, rule, target.x0, target.y0, target.x0 + target.w, target.y0 + target.h,
                   [&](int y, int x0, int x1, const float* coverage) {
                       if (solid && scan_.IsFullRun(coverage)) {
                           target.Touch(y, x0, x1);
                           BlendSolidRun(target.At(x0, y), x1 - x0, solidBytes);
                           return;
                       }
                       // Trim uncovered ends (the inside of a stroked ring, say) before painting.
                       while (x0 < x1 && coverage[0] <= 0.0f) {
                           ++x0;
                           ++coverage;
                       }
                       while (x1 > x0 && coverage[x1 - x0 - 1] <= 0.0f) --x1;
                       if (x0 >= x1) return;
                       target.Touch(y, x0, x1);
                       uint8_t* d = target.At(x0, y);
                       if (solid) {
                           BlendSolidSpan(d, coverage, x1 - x0, solidBytes);  // The common case.
                           return;
                       }
                       colors_.resize(size_t(x1 - x0) * 4);
                       paintSource_.Row(y, x0, x1, colors_.data());
                       BlendMaskedLayerSpan(d, colors_.data(), coverage, 1.0f, x1 - x0);
                   });
    }

    void DrawShape(const Shape& shape, Layer& target) {
        const Matrix m = base_ * shape.matrix;
        if (!m.IsFinite()) return;
        float userTol;
        if (!Flatten(shape.path, m, &lines_, &userTol)) return;
        if (shape.fill.kind != Paint::kNone && FillContours(lines_, m, &contours_))
            Composite(contours_, shape.fillRule, shape.fill, m, target);
        if (shape.stroke.kind != Paint::kNone && shape.strokeStyle.width > 0) {
            const std::vector<Polyline>* lines = &lines_;
            if (!shape.strokeStyle.dashes.empty()) {
                dashed_.clear();
                if (!ApplyDashes(lines_, shape.strokeStyle.dashes, shape.strokeStyle.dashSum,
                                 shape.strokeStyle.dashOffset,
                                 kMaxDashes, &dashed_)) {
                    failed_ = true;
                    return;
                }
                lines = &dashed_;
            }
            contours_.Clear();
            StrokePolylines(*lines, shape.strokeStyle, userTol, &contours_);
            if (contours_.points.size() > kMaxFlattenedPoints * 4) {
                failed_ = true;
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

    // Coverage of a clip path over the mask's rectangle (already sized).
    void BuildClipMask(const ClipPath& clip, Mask* mask, int depth) {
        std::fill(mask->values.begin(), mask->values.end(), 0.0f);
        if (depth > 32) return;
        std::vector<Polyline> lines;
        Contours contours;
        for (const ClipShape& cs : clip.shapes) {
            const Matrix m = base_ * cs.matrix;
            float userTol;
            if (!m.IsFinite() || !Flatten(cs.path, m, &lines, &userTol)) continue;
            if (!FillContours(lines, m, &contours)) continue;
            Mask own;
            if (cs.clip) {
                own = *mask;
                BuildClipMask(*cs.clip, &own, depth + 1);
            }
            scan_.Fill(contours, cs.rule, mask->x0, mask->y0, mask->x0 + mask->w,
                       mask->y0 + mask->h, [&](int y, int x0, int x1, const float* coverage) {
                           float* row =
                               mask->values.data() + size_t(y - mask->y0) * size_t(mask->w);
                           for (int x = x0; x < x1; ++x) {
                               float c = coverage[x - x0];
                               if (cs.clip) c *= own.At(x, y);
                               float& v = row[x - mask->x0];
                               v = v + c * (1.0f - v);
                           }
                       });
        }
        if (clip.clip) {
            Mask outer = *mask;
            BuildClipMask(*clip.clip, &outer, depth + 1);
            for (size_t i = 0; i < mask->values.size(); ++i) mask->values[i] *= outer.values[i];
        }
    }

    // Scales the mask's values by a soft mask's. Its content is drawn into a layer over the mask's
    // rectangle, one depth below the masked group's layer (which is still in use); the content's
    // own layers go deeper still.
    void ApplySoftMask(const SoftMask& softMask, Mask* mask) {
        const size_t bytes = size_t(mask->w) * size_t(mask->h) * 4;
        uint8_t* pixels = layers_.Acquire(depth_ + 1, bytes, layerLimit_);
        if (!pixels) {
            failed_ = true;
            return;
        }
        Layer layer(mask->x0, mask->y0, mask->w, mask->h, pixels, size_t(mask->w) * 4);
        depth_ += 2;
        Draw(softMask.content, layer);
        depth_ -= 2;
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

    void DrawIsolated(const Node& node, Layer& target) {
        int x0, y0, x1, y1;
        if (node.filter ? !FilterRect(*node.filter, target, &x0, &y0, &x1, &y1)
                        : !BoxToRect(Bounds(node), target, &x0, &y0, &x1, &y1))
            return;
        if (node.filter) {
            const int64_t area = int64_t(x1 - x0) * (y1 - y0);
            filterWork_ += area * int64_t(FilterPrimitiveCount(*node.filter));
            if (area > kMaxFilterPixels || filterWork_ > kMaxFilterWork) {
                failed_ = true;
                return;
            }
        }
        const size_t bytes = size_t(x1 - x0) * size_t(y1 - y0) * 4;
        uint8_t* pixels = layers_.Acquire(depth_, bytes, layerLimit_);
        if (!pixels) {
            failed_ = true;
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
        if (node.filter) {
            // The result covers the whole rectangle, wherever the source was drawn.
            // feImage content is drawn like a pattern tile, so it shares the tiles' nesting
            // and pixel limits: content that filters itself again ends there.
            const FilterContentDrawer drawContent = [this](const Node& content,
                                                           const PixelRect& rect, uint8_t* rgba) {
                const Matrix toRect = Matrix::Translate(float(-rect.x0), float(-rect.y0)) * base_;
                return drawTile_(content, toRect, rgba, rect.x1 - rect.x0, rect.y1 - rect.y0);
            };
            if (!ApplyFilter(*node.filter, base_, PixelRect{x0, y0, x1, y1}, pixels, layer.stride,
                             drawContent)) {
                failed_ = true;
                return;
            }
            // The result counts as drawn where it has alpha (colours never exceed it), so the
            // layer's clearing and compositing skip what the filter left transparent.
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = layer.At(x0, y);
                int first = 0, last = x1 - x0;
                while (first < last && row[size_t(first) * 4 + 3] == 0) ++first;
                while (last > first && row[size_t(last - 1) * 4 + 3] == 0) --last;
                if (first < last) layer.Touch(y, x0 + first, x0 + last);
            }
        }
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
            mask.x0 = dx0;
            mask.y0 = dy0;
            mask.w = dx1 - dx0;
            mask.h = dy1 - dy0;
            mask.values.resize(size_t(mask.w) * size_t(mask.h), 1.0f);
            if (node.clip) BuildClipMask(*node.clip, &mask, 0);
            if (node.mask) ApplySoftMask(*node.mask, &mask);
            if (failed_) return;
        }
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
    size_t layerLimit_;
    int64_t tilePixels_ = 0;
    int64_t filterWork_ = 0;  // Filtered pixels times primitives so far.
    TileDrawer drawTile_;
    bool failed_ = false;
    size_t depth_ = 0;
    LayerPool layers_;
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
        Renderer renderer(tessTol_, distTol_, base, *scratch_);
        if (!renderer.Draw(drawing.tree().root, canvas)) return fail("the drawing could not be rendered");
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

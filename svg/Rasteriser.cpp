// Walks the render tree and composites it into the caller's buffer. Drawing happens in
// premultiplied alpha inside the caller's own buffer (no full-size copy); the last pass turns it
// into straight alpha. Groups that need isolation (opacity below 1, a clip) get a layer covering
// only their bounds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Contours.h"
#include "Flatten.h"
#include "Paint.h"
#include "RenderTree.h"
#include "ScanConverter.h"
#include "Stroker.h"
#include "Svg.h"

namespace svg {

namespace {

// Limits that keep hostile drawings finite in time and memory.
constexpr size_t kMaxFlattenedPoints = size_t(1) << 22;
constexpr size_t kMaxDashes = size_t(1) << 20;
constexpr int64_t kMaxLayerBytes = int64_t(1) << 30;
constexpr float kMaxDeviceCoordinate = 1.0e7f;
constexpr float kCurveErrorDivisor = 8.0f;
constexpr int kMaxPatternDepth = 4;
constexpr int64_t kMaxTilePixels = int64_t(1) << 26;

struct Layer {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    uint8_t* data = nullptr;
    size_t stride = 0;
};

struct Mask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> values;
    float At(int x, int y) const { return values[size_t(y - y0) * size_t(w) + size_t(x - x0)]; }
};

// x / 255 rounded, for x in [0, 255 * 255].
inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline uint8_t ToByte(float v) { return uint8_t(std::min(255.0f, std::max(0.0f, v * 255.0f + 0.5f))); }

class Renderer {
public:
    Renderer(float tessTol, float distTol, const Matrix& base, int patternDepth = 0)
        : tessTol_(tessTol), distTol_(distTol), base_(base), patternDepth_(patternDepth) {
        // A pattern's tile is drawn by a renderer of its own; patterns inside patterns nest
        // only so deep, and all tiles of one drawing share a pixel budget.
        drawTile_ = [this](const Node& content, const Matrix& toTile, uint8_t* rgba, int w, int h) {
            const int64_t pixels = int64_t(w) * h;
            if (patternDepth_ >= kMaxPatternDepth || tilePixels_ + pixels > kMaxTilePixels) return false;
            tilePixels_ += pixels;
            Renderer tile(tessTol_, distTol_, toTile, patternDepth_ + 1);
            tile.tilePixels_ = tilePixels_;
            const bool ok = tile.Draw(content, Layer{0, 0, w, h, rgba, size_t(w) * 4});
            tilePixels_ = tile.tilePixels_;
            return ok;
        };
    }

    bool Draw(const Node& node, const Layer& target) {
        if (failed_) return false;
        if (node.shape) {
            DrawShape(*node.shape, target);
        } else if (node.opacity >= 1.0f && !node.clip) {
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
        lines->clear();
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
                   const Layer& target) {
        if (!paintSource_.Prepare(paint, m, &drawTile_)) return;
        const bool solid = paintSource_.IsSolid();
        const PremultipliedColor sc = paintSource_.solid();
        const bool opaque = solid && sc.a >= 1.0f;
        const uint8_t opaqueBytes[4] = {ToByte(sc.r), ToByte(sc.g), ToByte(sc.b), 255};
        const uint32_t solidBytes[4] = {ToByte(sc.r), ToByte(sc.g), ToByte(sc.b), ToByte(sc.a)};
        scan_.Fill(contours, rule, target.x0, target.y0, target.x0 + target.w, target.y0 + target.h,
                   [&](int y, int x0, int x1, const float* coverage) {
                       // Trim uncovered ends (the inside of a stroked ring, say) before painting.
                       while (x0 < x1 && coverage[0] <= 0.0f) {
                           ++x0;
                           ++coverage;
                       }
                       while (x1 > x0 && coverage[x1 - x0 - 1] <= 0.0f) --x1;
                       if (x0 >= x1) return;
                       const PremultipliedColor* colors = &sc;
                       if (!solid) {
                           colors_.resize(size_t(x1 - x0));
                           paintSource_.Row(y, x0, x1, colors_.data());
                           colors = colors_.data();
                       }
                       uint8_t* d = target.data + size_t(y - target.y0) * target.stride + size_t(x0 - target.x0) * 4;
                       if (solid) {
                           // Integer source-over for solid paint, the common case.
                           for (int i = 0; i < x1 - x0; ++i, d += 4) {
                               const float c = coverage[i];
                               if (c <= 0.0f) continue;
                               if (opaque && c >= 1.0f) {
                                   std::memcpy(d, opaqueBytes, 4);
                                   continue;
                               }
                               const uint32_t k = uint32_t(c * 256.0f + 0.5f);  // 0..256
                               const uint32_t keep = 255u - ((solidBytes[3] * k + 128u) >> 8);
                               for (int ch = 0; ch < 4; ++ch)
                                   d[ch] = uint8_t(((solidBytes[ch] * k + 128u) >> 8) + Div255(d[ch] * keep));
                           }
                           return;
                       }
                       for (int i = 0; i < x1 - x0; ++i, d += 4) {
                           const float c = coverage[i];
                           if (c <= 0.0f) continue;
                           const PremultipliedColor& s = colors[i];
                           const float keep = (1.0f - s.a * c) * (1.0f / 255.0f);
                           d[0] = ToByte(s.r * c + d[0] * keep);
                           d[1] = ToByte(s.g * c + d[1] * keep);
                           d[2] = ToByte(s.b * c + d[2] * keep);
                           d[3] = ToByte(s.a * c + d[3] * keep);
                       }
                   });
    }

    void DrawShape(const Shape& shape, const Layer& target) {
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
                if (!ApplyDashes(lines_, shape.strokeStyle.dashes, shape.strokeStyle.dashOffset, kMaxDashes,
                                 &dashed_)) {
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
                if (!(std::fabs(p.x) <= kMaxDeviceCoordinate && std::fabs(p.y) <= kMaxDeviceCoordinate))
                    return;
            Composite(contours_, FillRule::kNonZero, shape.stroke, m, target);
        }
    }

    // Conservative device bounds of what a node draws.
    Box Bounds(const Node& node) const {
        Box box;
        if (node.shape) {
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
        const float fx0 = std::clamp(std::floor(box.x0) - 1.0f, float(within.x0), float(within.x0 + within.w));
        const float fy0 = std::clamp(std::floor(box.y0) - 1.0f, float(within.y0), float(within.y0 + within.h));
        const float fx1 = std::clamp(std::ceil(box.x1) + 1.0f, float(within.x0), float(within.x0 + within.w));
        const float fy1 = std::clamp(std::ceil(box.y1) + 1.0f, float(within.y0), float(within.y0 + within.h));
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
            scan_.Fill(contours, cs.rule, mask->x0, mask->y0, mask->x0 + mask->w, mask->y0 + mask->h,
                       [&](int y, int x0, int x1, const float* coverage) {
                           float* row = mask->values.data() + size_t(y - mask->y0) * size_t(mask->w);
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

    void DrawIsolated(const Node& node, const Layer& target) {
        int x0, y0, x1, y1;
        if (!BoxToRect(Bounds(node), target, &x0, &y0, &x1, &y1)) return;
        const int64_t bytes = int64_t(x1 - x0) * int64_t(y1 - y0) * 4;
        if (layerBytes_ + bytes > kMaxLayerBytes) {
            failed_ = true;
            return;
        }
        layerBytes_ += bytes;
        std::vector<uint8_t> pixels(size_t(bytes), 0);
        Layer layer{x0, y0, x1 - x0, y1 - y0, pixels.data(), size_t(x1 - x0) * 4};
        for (const Node& child : node.children) Draw(child, layer);
        Mask mask;
        if (node.clip) {
            mask.x0 = x0;
            mask.y0 = y0;
            mask.w = layer.w;
            mask.h = layer.h;
            mask.values.resize(size_t(layer.w) * size_t(layer.h));
            BuildClipMask(*node.clip, &mask, 0);
        }
        const float opacity = std::clamp(node.opacity, 0.0f, 1.0f);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* s = layer.data + size_t(y - y0) * layer.stride;
            uint8_t* d = target.data + size_t(y - target.y0) * target.stride + size_t(x0 - target.x0) * 4;
            for (int x = x0; x < x1; ++x, s += 4, d += 4) {
                if (s[3] == 0) continue;
                float k = opacity;
                if (node.clip) k *= mask.At(x, y);
                if (k <= 0) continue;
                // Integer source-over of the layer pixel scaled by k.
                const uint32_t kk = uint32_t(k * 256.0f + 0.5f);  // 0..256
                const uint32_t keep = 255u - ((s[3] * kk + 128u) >> 8);
                for (int i = 0; i < 4; ++i) d[i] = uint8_t(((s[i] * kk + 128u) >> 8) + Div255(d[i] * keep));
            }
        }
        layerBytes_ -= bytes;
    }

    float tessTol_, distTol_;
    Matrix base_;
    int patternDepth_ = 0;
    int64_t tilePixels_ = 0;
    TileDrawer drawTile_;
    bool failed_ = false;
    int64_t layerBytes_ = 0;
    ScanConverter scan_;
    PaintSource paintSource_;
    std::vector<PremultipliedColor> colors_;
    std::vector<Polyline> lines_, dashed_;
    Contours contours_;
};

}  // namespace

Rasteriser::Rasteriser(float tessTol, float distTol)
    : tessTol_(tessTol > 0 && std::isfinite(tessTol) ? tessTol : 0.25f),
      distTol_(distTol >= 0 && std::isfinite(distTol) ? distTol : 0.01f) {}

Rasteriser::~Rasteriser() = default;

bool Rasteriser::Rasterise(const Drawing& drawing, float tx, float ty, float scale, uint8_t* rgba, int w,
                           int h, int stride) {
    if (!rgba || w <= 0 || h <= 0 || w > kMaxRasterSide || h > kMaxRasterSide ||
        int64_t(w) * h > kMaxRasterPixels || stride < w * 4)
        return false;
    if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(tx) || !std::isfinite(ty)) return false;
    for (int y = 0; y < h; ++y) std::memset(rgba + size_t(y) * size_t(stride), 0, size_t(w) * 4);
    try {
        const Matrix base = Matrix::Translate(tx, ty) * Matrix::Scale(scale, scale);
        Renderer renderer(tessTol_, distTol_, base);
        const Layer canvas{0, 0, w, h, rgba, size_t(stride)};
        if (!renderer.Draw(drawing.tree().root, canvas)) return false;
    } catch (...) {
        return false;  // Out of memory above all; nothing may escape the interface.
    }
    // Premultiplied to straight alpha: c * 255 / a, rounded, through a fixed-point reciprocal.
    uint32_t reciprocal[256];
    reciprocal[0] = 0;
    for (uint32_t a = 1; a < 256; ++a) reciprocal[a] = ((255u << 16) + a / 2) / a;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = rgba + size_t(y) * size_t(stride);
        for (int x = 0; x < w; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 0 || a == 255) continue;
            for (int i = 0; i < 3; ++i) p[i] = uint8_t(std::min(255u, (p[i] * reciprocal[a] + 32768u) >> 16));
        }
    }
    return true;
}

}  // namespace svg

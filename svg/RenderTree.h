// The parsed drawing as the rasteriser consumes it: groups (opacity, clip) and shapes, each shape
// with its geometry in its own user space and the matrix from there to drawing pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Color.h"
#include "Matrix.h"
#include "Path.h"
#include "Shared.h"

namespace svg {

enum class FillRule { kNonZero, kEvenOdd };
enum class LineCap { kButt, kRound, kSquare };
enum class LineJoin { kMiter, kRound, kBevel, kMiterClip, kArcs };
enum class Spread { kPad, kReflect, kRepeat };
// How a group's layer meets what lies beneath it (mix-blend-mode).
enum class BlendMode {
    kNormal,
    kMultiply,
    kScreen,
    kOverlay,
    kDarken,
    kLighten,
    kColorDodge,
    kColorBurn,
    kHardLight,
    kSoftLight,
    kDifference,
    kExclusion,
    kHue,
    kSaturation,
    kColor,
    kLuminosity
};

struct GradientStop {
    float offset = 0.0f;
    Rgba color;  // Straight alpha, stop-opacity already applied.
};

struct Gradient {
    bool radial = false;
    // Maps gradient space (where the coordinates below live) to the shape's user space; the
    // bounding-box mapping for objectBoundingBox units is already folded in.
    Matrix toUser;
    float x1 = 0, y1 = 0, x2 = 1, y2 = 0;                                // Linear.
    float cx = 0.5f, cy = 0.5f, r = 0.5f, fx = 0.5f, fy = 0.5f, fr = 0;  // Radial.
    Spread spread = Spread::kPad;
    std::vector<GradientStop> stops;  // At least two, offsets non-decreasing in [0, 1].
};

struct Pattern;

// A picture shown by <image>: premultiplied RGBA, rows top-down, `width` x `height` pixels.
// `toUser` maps picture pixels to the user space of the shape that shows it (whose path is the
// picture's placed rectangle).
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Matrix toUser;
    bool smooth = true;  // Bilinear sampling; false: the nearest pixel.
};

struct Paint {
    enum Kind { kNone, kColor, kGradient, kPattern, kImage } kind = kNone;
    Rgba color;
    std::shared_ptr<const Gradient> gradient;
    std::shared_ptr<const Pattern> pattern;
    std::shared_ptr<const Image> image;
    float opacity = 1.0f;  // fill-opacity or stroke-opacity.
};

struct StrokeStyle {
    float width = 1.0f;
    LineCap cap = LineCap::kButt;
    LineJoin join = LineJoin::kMiter;
    float miterLimit = 4.0f;
    // Even count, all >= 0, positive sum; empty = solid. Shared by the shapes that inherit one
    // pattern.
    SharedList<float> dashes;
    double dashSum = 0;  // DashSum(dashes) (Stroker.h), found once with them.
    float dashOffset = 0.0f;
};

struct Shape {
    Path path;
    Matrix matrix;  // User space to drawing pixels.
    FillRule fillRule = FillRule::kNonZero;
    Paint fill;
    Paint stroke;
    StrokeStyle strokeStyle;
};

struct ClipPath;
struct Filter;

struct ClipShape {
    Path path;
    Matrix matrix;
    FillRule rule = FillRule::kNonZero;
    std::shared_ptr<const ClipPath> clip;  // A clip-path on the clipping shape itself.
};

// The union of its shapes, intersected with its own clip when it has one.
struct ClipPath {
    std::vector<ClipShape> shapes;
    std::shared_ptr<const ClipPath> clip;
};

struct SoftMask;

struct Node {
    // A node is a shape when `shape` is set, else a group of `children`.
    std::unique_ptr<Shape> shape;
    std::vector<Node> children;
    float opacity = 1.0f;
    std::shared_ptr<const ClipPath> clip;
    std::shared_ptr<const SoftMask> mask;
    BlendMode blend = BlendMode::kNormal;
    bool isolate = false;  // Drawn as a layer of its own even when nothing else asks for one.
    // Applied to the drawn children first, before the clip, the mask, the opacity and the blend.
    std::shared_ptr<const Filter> filter;
};

// A <mask>: its content, drawn as a layer, scales what the masked group draws by the content's
// luminance (or its alpha). The mask region is a clip on `content`; a mask on the <mask> element
// is a mask on `content`. Shape matrices map to drawing pixels, like the masked group's.
struct SoftMask {
    bool alpha = false;  // mask-type: alpha; else luminance.
    Node content;
};

// A tile repeated over the plane: the content drawn in [0, width] x [0, height] of pattern space.
struct Pattern {
    Matrix toUser;  // Pattern space to the painted shape's user space (tile position,
                    // patternTransform).
    float width = 0, height = 0;
    Node content;  // Shape matrices map to pattern space.
};

// One filter primitive, its lengths in the filtered element's user units (primitiveUnits and
// the bounding box already resolved).
struct FilterPrimitive {
    enum Kind {
        kBlur,
        kOffset,
        kFlood,
        kComposite,
        kMerge,
        kBlend,
        kColorMatrix,
        kComponentTransfer,
        kDropShadow,
        kMorphology,
        kTile,
        kImage
    } kind = kFlood;
    // The source graphic, its alpha, or an earlier primitive's result by index.
    enum Input : int { kSourceGraphic = -1, kSourceAlpha = -2 };
    std::vector<int> inputs;  // in, in2; every feMergeNode.
    Box subregion;            // User space; the output is transparent outside it.
    bool linearRgb = true;    // color-interpolation-filters.

    float sx = 0, sy = 0;  // stdDeviation (blur, drop shadow), radius (morphology).
    float dx = 0, dy = 0;  // Offset, drop shadow.
    enum Edge { kEdgeNone, kEdgeDuplicate, kEdgeWrap } edge = kEdgeNone;
    int mode = 0;     // Composite operator, blend mode or morphology operator (below).
    float k[4] = {};  // Arithmetic composite.
    float matrix[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    Rgba color;  // Flood, drop shadow: straight sRGB, flood-opacity applied.
    struct Transfer {
        enum Type { kIdentity, kTable, kDiscrete, kLinear, kGamma } type = kIdentity;
        std::vector<float> values;
        float slope = 1, intercept = 0, amplitude = 1, exponent = 1, offset = 0;
    } transfer[4];  // R, G, B, A.
    // feImage: what it draws, matrices to drawing pixels like the rest of the tree; null draws
    // nothing (a missing or refused picture).
    std::shared_ptr<const Node> content;
};

enum class CompositeOperator { kOver, kIn, kOut, kAtop, kXor, kArithmetic };

// A filter: primitives run in order over the filter region; the last one's result replaces the
// element. `next` is the following filter of a list, applied to this one's result.
struct Filter {
    Matrix matrix;                            // The element's user space to drawing pixels.
    Box region;                               // User space.
    std::vector<FilterPrimitive> primitives;  // At least one.
    std::shared_ptr<const Filter> next;
};

struct RenderTree {
    Node root;
};

}  // namespace svg

/*
 * Turns one shape element into render tree nodes. The geometry comes first, because fill and
 * stroke are resolved against its bounds; then one node carries both paints, or separate children
 * carry fill, stroke and markers when their order matters. AddWithEffects receives the finished
 * node once, so opacity, clips and masks act on all the parts together.
 */
#include "BuildShapes.h"

#include "BuildGeometry.h"
#include "BuildMarkers.h"
#include "BuildPaintServers.h"
#include "BuildStructure.h"

namespace svg {

namespace {

StrokeStyle ResolveStroke(const BuildContext& context, const ComputedStyle& style) {
    StrokeStyle ss;
    ss.width = context.ToPixels(style.strokeWidth, Axis::kOther);
    ss.cap = style.lineCap;
    ss.join = style.lineJoin;
    ss.miterLimit = style.miterLimit;
    if (!style.dashArray.empty()) {
        double sum = 0;
        for (const Length& l : style.dashArray) {
            ss.dashes.push_back(context.ToPixels(l, Axis::kOther));
            sum += ss.dashes.back();
        }
        if (ss.dashes.size() % 2)
            ss.dashes.insert(ss.dashes.end(), ss.dashes.begin(), ss.dashes.end());
        // Dashes that add up to nothing leave the list empty, as for a stroke without a dash
        // array. The negated test also catches a NaN sum.
        if (!(sum > 0)) ss.dashes.clear();
        ss.dashOffset = context.ToPixels(style.dashOffset, Axis::kOther);
    }
    return ss;
}

bool HasMarkers(const ComputedStyle& style) {
    return !style.markerStart.empty() || !style.markerMid.empty() || !style.markerEnd.empty();
}

}  // namespace

void BuildShape(BuildContext& context, const XmlElement& e, const std::string& name,
                const ComputedStyle& style, const Matrix& m, Node* parent) {
    if (!style.visible) return;
    auto s = std::make_unique<Shape>();
    if (!ShapePath(context, e, name, &s->path)) return;
    s->matrix = m;
    s->fillRule = style.fillRule;
    // The box covers the bare geometry, without stroke width, and serves both paints.
    const Box bbox = s->path.Bounds();
    // A line has no interior; a polyline is filled as if it were closed.
    if (name != "line") s->fill = ResolvePaint(context, style.fill, style.fillOpacity, style, bbox);
    s->stroke = ResolvePaint(context, style.stroke, style.strokeOpacity, style, bbox);
    s->strokeStyle = ResolveStroke(context, style);
    const float strokeWidth = s->strokeStyle.width;
    // Markers are drawn even when fill and stroke are none, so a style that names one keeps the
    // shape going.
    if (s->fill.kind == Paint::kNone && (s->stroke.kind == Paint::kNone || !(strokeWidth > 0)) &&
        !HasMarkers(style))
        return;
    const bool markable =
        name == "path" || name == "line" || name == "polyline" || name == "polygon";
    const bool hasMarkers = markable && HasMarkers(style);
    Path geometry;
    // AddMarkers needs the path after `s` has been moved into its node, hence the copy.
    if (hasMarkers) geometry = s->path;
    Node node;
    // One Shape can hold both paints when the order is fill, stroke, markers. With no markers and
    // at most one paint, the order cannot show, so the single node serves again.
    if (style.paintOrder == "fsm" ||
        (!hasMarkers && (s->fill.kind == Paint::kNone || s->stroke.kind == Paint::kNone))) {
        node.shape = std::move(s);
        if (hasMarkers) {
            Node group;
            group.children.push_back(std::move(node));
            AddMarkers(context, geometry, style, strokeWidth, m, &group);
            AddWithEffects(context, std::move(group), style, m, parent);
            return;
        }
    } else {
        // Another paint order: fill, stroke and markers as separate parts, in that order.
        for (char part : style.paintOrder) {
            if (part == 'm') {
                if (hasMarkers) AddMarkers(context, geometry, style, strokeWidth, m, &node);
                continue;
            }
            // Each piece is a full copy that loses one paint: "smf" with both paints set gives a
            // stroke-only shape, the markers, then a fill-only shape.
            auto piece = std::make_unique<Shape>(*s);
            if (part == 'f')
                piece->stroke = Paint{};
            else
                piece->fill = Paint{};
            if (piece->fill.kind == Paint::kNone && piece->stroke.kind == Paint::kNone) continue;
            Node pieceNode;
            pieceNode.shape = std::move(piece);
            node.children.push_back(std::move(pieceNode));
        }
        // Reached when fill and stroke are none and the markers added nothing either.
        if (node.children.empty()) return;
    }
    AddWithEffects(context, std::move(node), style, m, parent);
}

}  // namespace svg

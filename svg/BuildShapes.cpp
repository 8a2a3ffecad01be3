/*
 * Turns a shape element into a render node with its path, fill, stroke and markers. BuildShape
 * takes the path's bounds, resolves both paints on them, then the stroke style, and hands the
 * result to AddWithEffects, so that opacity, clip, mask and filter apply to the whole. The stroke
 * paint has to come before the stroke style, which resolves dashes only for a stroke that is
 * drawn. Resolved dashes stay in a one-entry cache in the context.
 */
#include "BuildShapes.h"

#include "BuildGeometry.h"
#include "BuildMarkers.h"
#include "BuildPaintServers.h"
#include "BuildStructure.h"
#include "Stroker.h"

namespace svg {

namespace {

// The pattern in pixels, repeated to an even count; empty when its sum is not positive.
SharedList<float> ResolveDashes(const BuildContext& context, const SharedList<Length>& pattern) {
    std::vector<float> dashes;
    // An odd pattern is doubled below: 5 3 2 becomes 5 3 2 5 3 2, so dashes and gaps keep
    // alternating when it repeats.
    dashes.reserve(pattern.size() * (pattern.size() % 2 ? 2 : 1));
    double sum = 0;
    for (const Length& l : pattern) {
        dashes.push_back(context.ToPixels(l, Axis::kOther));
        sum += dashes.back();
    }
    // Written as a negation so that a NaN sum also gives the empty list.
    if (!(sum > 0)) return {};
    if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
    return dashes;
}

// The pattern resolved against the current viewport and font size, shared with the shapes before
// that resolved the same pattern against the same ones.
const BuildContext::ResolvedDashes& SharedDashes(BuildContext& context,
                                                 const SharedList<Length>& pattern) {
    // Percentages depend on the viewport and em lengths on the font sizes, so these are part of
    // the key beside the list. The reference holds this result only until the next miss overwrites
    // the entry; ResolveStroke reads it at once.
    BuildContext::ResolvedDashes& last = context.lastDashes;
    if (!last.source.SameAs(pattern) || last.viewportW != context.viewport.w ||
        last.viewportH != context.viewport.h || last.fontSize != context.fontSize ||
        last.rootFontSize != context.rootFontSize) {
        last.source = pattern;
        last.viewportW = context.viewport.w;
        last.viewportH = context.viewport.h;
        last.fontSize = context.fontSize;
        last.rootFontSize = context.rootFontSize;
        last.dashes = ResolveDashes(context, pattern);
        last.dashSum = DashSum(last.dashes);
    }
    return last;
}

// Dashes only for a stroke that is drawn: a pattern inherited by shapes without one costs nothing.
StrokeStyle ResolveStroke(BuildContext& context, const ComputedStyle& style, bool stroked) {
    StrokeStyle ss;
    // Needed even without a stroke, as BuildShape passes the width on to AddMarkers.
    ss.width = context.ToPixels(style.strokeWidth, Axis::kOther);
    ss.cap = style.lineCap;
    ss.join = style.lineJoin;
    ss.miterLimit = style.miterLimit;
    if (stroked && ss.width > 0 && !style.dashArray.empty()) {
        const BuildContext::ResolvedDashes& resolved = SharedDashes(context, style.dashArray);
        ss.dashes = resolved.dashes;
        ss.dashSum = resolved.dashSum;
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
    const Box bbox = s->path.Bounds();
    // A line has no interior; a polyline is filled as if it were closed.
    if (name != "line") s->fill = ResolvePaint(context, style.fill, style.fillOpacity, style, bbox);
    s->stroke = ResolvePaint(context, style.stroke, style.strokeOpacity, style, bbox);
    s->strokeStyle = ResolveStroke(context, style, s->stroke.kind != Paint::kNone);
    const float strokeWidth = s->strokeStyle.width;
    // Markers can show on a path with neither fill nor stroke, so they prevent the early return.
    if (s->fill.kind == Paint::kNone && (s->stroke.kind == Paint::kNone || !(strokeWidth > 0)) &&
        !HasMarkers(style))
        return;
    const bool markable =
        name == "path" || name == "line" || name == "polyline" || name == "polygon";
    const bool hasMarkers = markable && HasMarkers(style);
    Path geometry;
    // A copy, because s may be moved into the node before AddMarkers reads the path.
    if (hasMarkers) geometry = s->path;
    Node node;
    // One Shape is enough in the order fill, stroke, markers, or when at most one of fill and
    // stroke paints and there are no markers to place before or after it.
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
            // Each piece is a copy with the other paint removed: for "smf" the stroke piece goes
            // in first, then the markers, then the fill piece.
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
        if (node.children.empty()) return;
    }
    AddWithEffects(context, std::move(node), style, m, parent);
}

}  // namespace svg

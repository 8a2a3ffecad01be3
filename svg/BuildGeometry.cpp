/*
 * Turns the attributes of the basic shapes into paths and measures built nodes. ShapePath hands
 * the element to AddShape, which dispatches on the local name, and then charges the points to a
 * total kept in the context for the whole drawing. NodeBounds works on the finished tree instead,
 * joining the boxes of the shapes below a node.
 */
#include "BuildGeometry.h"

#include <algorithm>

namespace svg {

namespace {

// Points of a polyline or polygon: what came before an error is drawn.
bool AddPolyline(BuildContext& context, const XmlElement& e, bool closed, Path* path) {
    const std::string* pts = e.Attribute("points");
    if (!pts) return false;
    TextCursor c(*pts);
    c.SkipSpace();
    std::vector<float> v;
    while (!c.AtEnd()) {
        float f;
        if (!c.ReadNumber(&f)) break;
        v.push_back(f);
        c.SkipSpaceAndComma();
        // Checked while reading, so that a huge list stops early. `v` holds two numbers for each
        // point, hence the factor.
        if (v.size() > context.limits.maxPathPoints * 2)
            return context.Fail("a polyline has too many points");
    }
    if (v.size() < 4) return false;
    // An odd last number is dropped: five numbers give two points.
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        if (i == 0)
            path->MoveTo({v[0], v[1]});
        else
            path->LineTo({v[i], v[i + 1]});
    }
    if (closed) path->Close();
    return true;
}

bool AddShape(BuildContext& context, const XmlElement& e, const std::string& name, Path* path) {
    if (name == "path") {
        const std::string* d = e.Attribute("d");
        if (!d) return false;
        if (!ParsePathData(*d, context.limits.maxPathPoints, path))
            return context.Fail("a path has too many points");
    } else if (name == "rect") {
        const float x = context.Len(e, "x", Axis::kX, 0), y = context.Len(e, "y", Axis::kY, 0);
        const float w = context.Len(e, "width", Axis::kX, 0),
                    h = context.Len(e, "height", Axis::kY, 0);
        if (!(w > 0 && h > 0)) return false;
        // -1 stands for a radius that is not given, and a negative radius is treated the same way.
        float rx = context.Len(e, "rx", Axis::kX, -1), ry = context.Len(e, "ry", Axis::kY, -1);
        if (rx < 0 && ry < 0)
            rx = ry = 0;
        else if (rx < 0)
            rx = ry;
        else if (ry < 0)
            ry = rx;
        // A missing radius is copied before the limits apply, so each is cut to its own side: rx =
        // 10 alone on a 30 by 12 rect gives radii 10 and 6.
        AddRect(path, x, y, w, h, std::min(rx, w / 2), std::min(ry, h / 2));
    } else if (name == "circle") {
        const float r = context.Len(e, "r", Axis::kOther, 0);
        if (!(r > 0)) return false;
        AddEllipse(path, context.Len(e, "cx", Axis::kX, 0), context.Len(e, "cy", Axis::kY, 0), r,
                   r);
    } else if (name == "ellipse") {
        float rx = context.Len(e, "rx", Axis::kX, -1), ry = context.Len(e, "ry", Axis::kY, -1);
        if (rx < 0 && ry < 0) return false;
        if (rx < 0) rx = ry;  // "auto" radius follows the other one.
        if (ry < 0) ry = rx;
        if (!(rx > 0 && ry > 0)) return false;
        AddEllipse(path, context.Len(e, "cx", Axis::kX, 0), context.Len(e, "cy", Axis::kY, 0), rx,
                   ry);
    } else if (name == "line") {
        path->MoveTo({context.Len(e, "x1", Axis::kX, 0), context.Len(e, "y1", Axis::kY, 0)});
        path->LineTo({context.Len(e, "x2", Axis::kX, 0), context.Len(e, "y2", Axis::kY, 0)});
    } else if (name == "polyline" || name == "polygon") {
        return AddPolyline(context, e, name == "polygon", path);
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool ShapePath(BuildContext& context, const XmlElement& e, const std::string& name, Path* path) {
    if (!AddShape(context, e, name, path)) return false;
    // Counts the whole of `path`, so points already in it on entry are counted too.
    context.totalPoints += path->points.size();
    if (context.totalPoints > context.limits.maxTotalPoints)
        return context.Fail("the drawing has too many points");
    return !path->Empty();
}

Box NodeBounds(const Node& node, const Matrix& m) {
    Box box;
    // A node with a shape is measured by that shape alone; its children are not visited. Clips are
    // ignored, and a box mapped through a rotation can be larger than the geometry inside it.
    if (node.shape) return node.shape->path.Bounds().Transformed(m * node.shape->matrix);
    for (const Node& child : node.children) box.Add(NodeBounds(child, m));
    return box;
}

}  // namespace svg

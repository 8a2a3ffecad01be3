/*
 * Draws marker content at the vertices of a path. AddMarkers turns the path into a list of
 * vertices with directions, chooses the start, mid or end marker for each, and appends a node to
 * the group when the marker has content. Those nodes may hold placeholder paints standing for the
 * shape's own fill and stroke, which are replaced in one pass after the loop. The build context
 * carries what nested builds share: the viewport, the set of markers being drawn and the failure
 * flag.
 */
#include "BuildMarkers.h"

#include <cmath>
#include <vector>

#include "BuildPaintServers.h"
#include "BuildStructure.h"
#include "BuildViewports.h"

namespace svg {

namespace {

struct MarkerVertex {
    Point p;
    float angle;  // Degrees, for orient="auto".
};

float Direction(Point from, Point to) {
    return std::atan2(to.y - from.y, to.x - from.x) * 57.29577951f;
}

// Halves the shorter turn, so crossing the 180 degree seam does not flip the result: in = 170, out
// = -170 gives d = -340, wrapped to 20, and returns 180 rather than 0.
float Bisect(float in, float out) {
    float d = out - in;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return in + d / 2;
}

// The vertices markers go on, with the direction of the path there: a vertex between two
// segments faces along the bisector; so do a closed subpath's start and its closing vertex.
std::vector<MarkerVertex> MarkerVertices(const Path& path) {
    std::vector<MarkerVertex> v;
    size_t pi = 0;
    Point current, start;
    float inAngle = 0, firstOut = 0;
    size_t subpathFirst = 0;
    bool haveSegment = false;
    // A control point lying on its end point gives no direction, so a and b fall back to the next
    // distinct point. A vertex first gets its incoming angle; the following call replaces that
    // with the bisector, once the outgoing angle is known.
    auto segment = [&](Point c1, Point end, Point c2) {
        // c1: control nearest the start, c2: nearest the end (both equal to the ends for lines).
        const Point a = (c1.x != current.x || c1.y != current.y)   ? c1
                        : (c2.x != current.x || c2.y != current.y) ? c2
                                                                   : end;
        const Point b = (c2.x != end.x || c2.y != end.y)   ? c2
                        : (c1.x != end.x || c1.y != end.y) ? c1
                                                           : current;
        const float out = Direction(current, a);
        if (!haveSegment) {
            firstOut = out;
            // Needs the kMove that pushed this vertex.
            v[subpathFirst].angle = out;
        } else {
            v.back().angle = Bisect(inAngle, out);
        }
        inAngle = Direction(b, end);
        v.push_back({end, inAngle});
        current = end;
        haveSegment = true;
    };
    for (Path::Verb verb : path.verbs) {
        switch (verb) {
            case Path::kMove:
                current = start = path.points[pi++];
                subpathFirst = v.size();
                v.push_back({current, 0});
                haveSegment = false;
                break;
            case Path::kLine: {
                const Point p = path.points[pi++];
                segment(p, p, current);
                break;
            }
            case Path::kCubic: {
                const Point c1 = path.points[pi], c2 = path.points[pi + 1], p = path.points[pi + 2];
                pi += 3;
                segment(c1, p, c2);
                break;
            }
            case Path::kClose:
                // The closing line adds a vertex only when the path is not already back at its
                // start. A square from (0,0) through (10,0), (10,10), (0,10) arrives at -90 and
                // left at 0, so both vertices at that corner get -45.
                if (haveSegment && (current.x != start.x || current.y != start.y))
                    segment(start, start, current);
                if (haveSegment) {
                    // The closing vertex and the subpath's start face along the bisector.
                    const float a = Bisect(inAngle, firstOut);
                    v.back().angle = a;
                    v[subpathFirst].angle = a;
                }
                current = start;
                break;
        }
    }
    return v;
}

// orient: "auto", "auto-start-reverse", or an angle (degrees when without a unit); anything else
// counts as 0.
float MarkerAngle(const XmlElement& marker, const MarkerVertex& vertex, bool isStart) {
    float angle = 0;
    const std::string* orient = marker.Attribute("orient");
    if (orient && *orient == "auto")
        angle = vertex.angle;
    else if (orient && *orient == "auto-start-reverse")
        angle = isStart ? vertex.angle + 180 : vertex.angle;
    else if (orient && !ParseAngle(*orient, &angle))
        angle = 0;
    return angle;
}

void DrawMarker(BuildContext& context, const XmlElement& marker, const MarkerVertex& vertex,
                bool isStart, float strokeWidth, const Matrix& m, Node* group) {
    const float mw = context.Len(marker, "markerWidth", Axis::kX, 3),
                mh = context.Len(marker, "markerHeight", Axis::kY, 3);
    // Negated so that a NaN size is rejected too.
    if (!(mw > 0 && mh > 0)) return;
    const float angle = MarkerAngle(marker, vertex, isStart);
    const std::string* units = marker.Attribute("markerUnits");
    const float scale = units && *units == "userSpaceOnUse" ? 1.0f : strokeWidth;
    float vb[4];
    const bool hasViewBox = ParseViewBox(marker.Attribute("viewBox"), vb);
    Matrix viewBox;
    if (hasViewBox)
        viewBox =
            ViewBoxMatrix(vb, ParseAspectRatio(marker.Attribute("preserveAspectRatio")), mw, mh);
    // The reference point is given in viewBox coordinates and mapped to marker box units: with
    // viewBox 0 0 10 10 in a 3 by 3 box, (5,5) becomes (1.5,1.5).
    const Point ref = viewBox.Apply(
        {context.Len(marker, "refX", Axis::kX, 0), context.Len(marker, "refY", Axis::kY, 0)});
    // Applied right to left: the reference point goes to the origin first, so scaling and turning
    // pivot on it and it lands exactly on the vertex.
    const Matrix placed = m * Matrix::Translate(vertex.p.x, vertex.p.y) * Matrix::Rotate(angle) *
                          Matrix::Scale(scale, scale) * Matrix::Translate(-ref.x, -ref.y);
    const ComputedStyle markerStyle = context.StyleInDocument(marker);
    Node content;
    {
        // Entered only after the marker's own lengths are read, as those resolve against the
        // surrounding viewport.
        ViewportScope scope(context, hasViewBox ? Viewport{vb[2], vb[3]} : Viewport{mw, mh});
        BuildChildren(context, marker, markerStyle, placed * viewBox, &content);
    }
    if (content.children.empty()) return;
    // The clip box is in marker box units, hence placed without viewBox.
    if (!markerStyle.overflowVisible) content.clip = ViewportClip(mw, mh, placed);
    content.opacity = markerStyle.opacity;
    group->children.push_back(std::move(content));
}

}  // namespace

void AddMarkers(BuildContext& context, const Path& path, const ComputedStyle& style,
                float strokeWidth, const Matrix& m, Node* group) {
    const std::vector<MarkerVertex> vertices = MarkerVertices(path);
    // Must outlive the loop, because ResolveContextPaints reads the same paints.
    const ContextPaintScope contextPaints(context, style);
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Start and end refer to the whole path, so later subpaths begin with a mid marker; a lone
        // vertex gets only the start marker.
        const std::string& id = i == 0                     ? style.markerStart
                                : i + 1 == vertices.size() ? style.markerEnd
                                                           : style.markerMid;
        if (id.empty()) continue;
        const XmlElement* marker = context.Find(id);
        if (!marker || LocalName(*marker) != "marker") continue;
        // A marker inside its own content is not drawn again.
        if (!context.activeMarkers.insert(marker).second) continue;
        DrawMarker(context, *marker, vertices[i], i == 0, strokeWidth, m, group);
        // Lets the same marker be drawn at the next vertex.
        context.activeMarkers.erase(marker);
        if (context.failed) return;
    }
    // Uses the shape's bounds and matrix, so a gradient spans the shape and not each marker.
    ResolveContextPaints(context, group, path.Bounds(), m);
}

}  // namespace svg

// The builder's entry: indexes ids and style sheets, finds the drawing's size, and builds the root
// through the stages (structure, shapes, paint servers, clip paths, markers, viewports) that share
// a BuildContext.
#include "Builder.h"

#include <cmath>

#include "BuildContext.h"
#include "BuildClipPaths.h"
#include "BuildGeometry.h"
#include "BuildStructure.h"
#include "BuildViewports.h"

namespace svg {

namespace {

// Walks the tree in document order, so rules of a later <style> follow those of an earlier one. It
// has to finish before any style or reference is resolved, because both may depend on elements
// further down. The ids point into the tree, which must outlive the context.
void Index(BuildContext& context, const XmlElement& e) {
    if (const std::string* id = e.Attribute("id")) context.ids.emplace(*id, &e);
    if (LocalName(e) == "style") {
        const std::string* type = e.Attribute("type");
        if (!type || type->empty() || *type == "text/css") context.sheet.Parse(e.text);
    }
    for (const auto& child : e.children) Index(context, *child);
}

// A side given on the root in an absolute unit (a percentage counts as missing).
bool AbsoluteSide(const XmlElement& root, const char* name, float dpi, float* v) {
    // `v` is written only on success, so a missing side leaves the caller's 0 in place.
    const std::string* text = root.Attribute(name);
    Length l;
    if (!text || !ParseLength(*text, &l) || l.unit == LengthUnit::Percent) return false;
    *v = LengthToPixels(l, dpi, 0);
    return true;
}

}  // namespace

bool BuildRenderTree(const XmlElement& root, float dpi, const std::vector<std::string>& languages,
                     const BuildLimits& limits, BuildResult* out, std::string* error,
                     const PictureSources& pictures) {
    BuildContext context(dpi, languages, limits, error);
    context.pictures = pictures;
    // Nested pictures pass their parent's counter and add to the same total; the outermost drawing
    // counts in its own context.
    if (!context.pictures.pictureBytes) context.pictures.pictureBytes = &context.ownPictureBytes;
    if (LocalName(root) != "svg") return context.Fail("the root element is not <svg>");
    Index(context, root);
    if (context.sheet.TooLarge()) return context.Fail(context.sheet.TooLargeReason().c_str());
    const ComputedStyle rootStyle = context.styles.Style(root, ComputedStyle{});
    context.fontSize = context.rootFontSize = rootStyle.fontSize;

    // The drawing size: width/height in absolute units, else from the viewBox, else from what
    // the drawing covers.
    float vb[4];
    const bool hasViewBox = ParseViewBox(root.Attribute("viewBox"), vb);
    float w = 0, h = 0;
    const bool hasW = AbsoluteSide(root, "width", dpi, &w),
               hasH = AbsoluteSide(root, "height", dpi, &h);
    if (hasViewBox) {
        if (!hasW && !hasH) {
            w = vb[2];
            h = vb[3];
        } else if (!hasW) {
            // The missing side follows the viewBox proportions: a 200 x 100 box with only height
            // 50 gives 50 * 200 / 100 = 100.
            w = h * vb[2] / vb[3];
        } else if (!hasH) {
            h = w * vb[3] / vb[2];
        }
    }
    const bool fromBounds = !hasViewBox && (!hasW || !hasH);
    Matrix base;
    if (hasViewBox)
        base = ViewBoxMatrix(vb, ParseAspectRatio(root.Attribute("preserveAspectRatio")), w, h);
    // The viewport is in user units, so a viewBox wins over the root's sides. A side still unknown
    // counts as 100 while the children are built, even though the bounds replace it afterwards.
    context.viewport =
        hasViewBox ? Viewport{vb[2], vb[3]} : Viewport{hasW ? w : 100.0f, hasH ? h : 100.0f};

    auto tree = std::make_unique<RenderTree>();
    tree->root.opacity = rootStyle.opacity;
    tree->root.clip = ResolveClip(context, rootStyle, base, nullptr);
    if (rootStyle.display) BuildChildren(context, root, rootStyle, base, &tree->root);
    // Once a matching budget is gone, Match adds no declarations, so the tree may lack styles. It
    // is refused here rather than returned half styled.
    if (context.styles.Exhausted()) return context.Fail(StyleCache::ExhaustedReason().c_str());
    if (context.sheet.Exhausted())
        return context.Fail("matching the style sheet takes more than its work limit");
    if (context.failed) return false;
    if (fromBounds) {
        const Box b = NodeBounds(tree->root, Matrix{});
        // The size runs from the origin to the far edge, not across the box: content from x = 10
        // to 60 gives width 60. An empty drawing gives 0 and fails below.
        if (!hasW) w = b.Empty() ? 0 : b.x1;
        if (!hasH) h = b.Empty() ? 0 : b.y1;
    }
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)))
        return context.Fail("the drawing has no positive finite size");
    // `out` is filled only after the last check, so a failed build leaves it as it was.
    out->tree = std::move(tree);
    out->width = w;
    out->height = h;
    out->elements = context.elements;
    out->points = context.totalPoints;
    return true;
}

}  // namespace svg

#include "BuildMasks.h"

#include "BuildGeometry.h"
#include "BuildStructure.h"

namespace svg {

namespace {

// The region length `name` of a mask: a fraction of the box for objectBoundingBox units, else
// user units against the viewport; `fraction` is the default as a fraction of the box or viewport.
float RegionLength(const BuildContext& context, const XmlElement& e, const char* name, Axis axis,
                   bool boxUnits, float fraction) {
    const std::string* text = e.Attribute(name);
    Length l;
    if (boxUnits) return text && ParseLength(*text, &l) ? context.BoxFraction(l) : fraction;
    const float side = axis == Axis::kX ? context.viewport.w : context.viewport.h;
    return context.Len(e, name, axis, fraction * side);
}

// True when the masks named by mask elements from `start` on come back to one being built or to
// `start` itself: such a mask on a mask is not followed at all.
bool MaskChainLoops(const BuildContext& context, const XmlElement& start) {
    const XmlElement* e = &start;
    for (size_t steps = 0; steps <= context.limits.maxMaskDepth; ++steps) {
        e = context.Find(context.StyleInDocument(*e).mask);
        if (!e || LocalName(*e) != "mask") return false;
        if (e == &start || context.activeMasks.count(e)) return true;
    }
    return false;
}

std::shared_ptr<const SoftMask> BuildMask(BuildContext& context, const XmlElement& maskElement,
                                          const Matrix& m, const Box& bbox, bool* leaveOut) {
    if (context.activeMasks.size() >= context.limits.maxMaskDepth) {
        context.Fail("masks nested too deeply");
        return nullptr;
    }
    const std::string* units = maskElement.Attribute("maskUnits");
    const bool boxUnits = !units || *units != "userSpaceOnUse";
    const std::string* contentUnits = maskElement.Attribute("maskContentUnits");
    const bool boxContent = contentUnits && *contentUnits == "objectBoundingBox";
    if ((boxUnits || boxContent) && !HasArea(bbox)) {
        *leaveOut = true;
        return nullptr;
    }
    float x = RegionLength(context, maskElement, "x", Axis::kX, boxUnits, -0.1f);
    float y = RegionLength(context, maskElement, "y", Axis::kY, boxUnits, -0.1f);
    float w = RegionLength(context, maskElement, "width", Axis::kX, boxUnits, 1.2f);
    float h = RegionLength(context, maskElement, "height", Axis::kY, boxUnits, 1.2f);
    if (boxUnits) {
        x = bbox.x0 + x * bbox.Width();
        y = bbox.y0 + y * bbox.Height();
        w *= bbox.Width();
        h *= bbox.Height();
    }
    if (!(w > 0 && h > 0)) {
        *leaveOut = true;
        return nullptr;
    }
    auto mask = std::make_shared<SoftMask>();
    const ComputedStyle maskStyle = context.StyleInDocument(maskElement);
    mask->alpha = maskStyle.maskAlpha;
    // The region clips the content; the mask element's transform does not apply.
    auto region = std::make_shared<ClipPath>();
    ClipShape regionShape;
    AddRect(&regionShape.path, x, y, w, h, 0, 0);
    regionShape.matrix = m;
    region->shapes.push_back(std::move(regionShape));
    mask->content.clip = std::move(region);

    context.activeMasks.insert(&maskElement);
    const Matrix cm =
        boxContent ? m * Matrix{bbox.Width(), 0, 0, bbox.Height(), bbox.x0, bbox.y0} : m;
    Node children;
    BuildChildren(context, maskElement, maskStyle, cm, &children);
    if (!children.children.empty()) mask->content.children.push_back(std::move(children));
    // A mask on the mask element masks its content, with the masked element's box; one that is
    // already being built is not followed.
    bool innerLeaveOut = false;
    const XmlElement* inner = context.Find(maskStyle.mask);
    if (inner && !context.failed && !mask->content.children.empty()) {
        if (LocalName(*inner) != "mask")
            innerLeaveOut = true;
        else if (!context.activeMasks.count(inner) && !MaskChainLoops(context, *inner))
            mask->content.mask = BuildMask(context, *inner, m, bbox, &innerLeaveOut);
    }
    context.activeMasks.erase(&maskElement);
    if (context.failed || mask->content.children.empty() || innerLeaveOut) {
        *leaveOut = true;
        return nullptr;
    }
    return mask;
}

}  // namespace

std::shared_ptr<const SoftMask> ResolveMask(BuildContext& context, const ComputedStyle& style,
                                            const Matrix& m, const Node& content, bool* leaveOut) {
    *leaveOut = false;
    if (style.mask.empty()) return nullptr;
    const XmlElement* maskElement = context.Find(style.mask);
    if (!maskElement) return nullptr;
    if (LocalName(*maskElement) != "mask") {
        *leaveOut = true;
        return nullptr;
    }
    if (context.activeMasks.count(maskElement)) return nullptr;
    Box bbox;
    Matrix inverse;
    if (m.Invert(&inverse)) bbox = NodeBounds(content, inverse);
    return BuildMask(context, *maskElement, m, bbox, leaveOut);
}

}  // namespace svg

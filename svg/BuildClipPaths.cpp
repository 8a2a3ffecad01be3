#include "BuildClipPaths.h"

#include "BuildGeometry.h"

namespace svg {

namespace {

const XmlElement* FindClipPath(const BuildContext& context, const std::string& id) {
    if (id.empty()) return nullptr;
    const XmlElement* e = context.Find(id);
    return e && LocalName(*e) == "clipPath" ? e : nullptr;
}

std::shared_ptr<const ClipPath> BuildClip(BuildContext& context, const XmlElement& clipElement,
                                          const Matrix& m, const Box& bbox);

// One child of a clip path as a clip shape: a basic shape, or a <use> of one. False when it
// clips nothing (not displayed, hidden, not a shape).
bool BuildClipShape(BuildContext& context, const XmlElement& child, const ComputedStyle& clipStyle,
                    const Matrix& cm, ClipShape* cs) {
    const XmlElement* shapeElement = &child;
    Matrix childMatrix = cm * context.styles.Transform(child);
    ComputedStyle st = context.styles.Style(child, clipStyle);
    std::string name = LocalName(child);
    if (name == "use") {
        const XmlElement* target = context.Href(child);
        if (!target || !st.display) return false;
        childMatrix = childMatrix * Matrix::Translate(context.Len(child, "x", Axis::kX, 0),
                                                      context.Len(child, "y", Axis::kY, 0));
        st = context.styles.Style(*target, st);
        shapeElement = target;
        name = LocalName(*target);
        childMatrix = childMatrix * context.styles.Transform(*target);
    }
    if (!st.display || !st.visible) return false;
    if (!ShapePath(context, *shapeElement, name, &cs->path)) return false;
    cs->matrix = childMatrix;
    cs->rule = st.clipRule;
    if (const XmlElement* inner = FindClipPath(context, st.clipPath)) {
        // The shape's own bounds serve the inner clip's objectBoundingBox units, when its matrix
        // can be undone.
        Matrix inverse;
        Box shapeBox;
        if (childMatrix.Invert(&inverse)) shapeBox = cs->path.Bounds();
        cs->clip = BuildClip(context, *inner, childMatrix, shapeBox);
    }
    return true;
}

std::shared_ptr<const ClipPath> BuildClip(BuildContext& context, const XmlElement& clipElement,
                                          const Matrix& m, const Box& bbox) {
    // A reference that closes a cycle back to a clip path being built is not followed, as if the
    // property naming it were not given; the rest of the chain still clips.
    if (!context.activeClips.insert(&clipElement).second) return nullptr;
    auto clip = std::make_shared<ClipPath>();
    // Its shapes inherit from the clip path where it stands (clip-rule from a group around it),
    // not from the element it clips.
    const ComputedStyle clipStyle = context.StyleInDocument(clipElement);
    // Its transform turns about its transform-origin, in the user space of the clipped element.
    Matrix cm = m * context.ElementTransform(clipElement, clipStyle);
    const std::string* units = clipElement.Attribute("clipPathUnits");
    bool valid = true;
    if (units && *units == "objectBoundingBox") {
        valid = HasArea(bbox);
        cm = cm * Matrix{bbox.Width(), 0, 0, bbox.Height(), bbox.x0, bbox.y0};
    }
    for (const auto& child : clipElement.children) {
        if (!valid) break;
        ClipShape cs;
        if (BuildClipShape(context, *child, clipStyle, cm, &cs))
            clip->shapes.push_back(std::move(cs));
    }
    if (const XmlElement* outer = FindClipPath(context, clipStyle.clipPath))
        clip->clip = BuildClip(context, *outer, m, bbox);
    context.activeClips.erase(&clipElement);
    return clip;
}

}  // namespace

std::shared_ptr<const ClipPath> ResolveClip(BuildContext& context, const ComputedStyle& style,
                                            const Matrix& m, const Node* content) {
    const XmlElement* clipElement = FindClipPath(context, style.clipPath);
    if (!clipElement) return nullptr;
    Box bbox;
    if (content) {
        Matrix inverse;
        if (m.Invert(&inverse)) bbox = NodeBounds(*content, inverse);
    }
    return BuildClip(context, *clipElement, m, bbox);
}

}  // namespace svg

/*
 * Finds elements and attributes, resolves lengths to pixels and composes transforms, all against
 * the viewport and font sizes the context holds at the moment of the call. Len parses an attribute
 * and passes it to ToPixels; ElementTransform picks a matrix and passes it to AboutOrigin. A
 * caller that needs another reference size must therefore change the viewport first.
 * ContextPaintScope swaps in new context paints and keeps the old pointer, so nested scopes must
 * end in reverse order.
 */
#include "BuildContext.h"

namespace svg {

const std::string* ChainAttribute(const std::vector<const XmlElement*>& chain, const char* name) {
    for (const XmlElement* e : chain)
        if (const std::string* v = e->Attribute(name)) return v;
    return nullptr;
}

bool BuildContext::Fail(const char* why) {
    // Later failures leave the text alone, so `*error` keeps the first cause.
    if (error && !failed) *error = why;
    failed = true;
    return false;
}

const XmlElement* BuildContext::Find(const std::string& id) const {
    auto it = ids.find(id);
    return it == ids.end() ? nullptr : it->second;
}

const XmlElement* BuildContext::Href(const XmlElement& e) const {
    // With both attributes present, xlink:href wins, even when it is empty or not local.
    const std::string* h = e.Attribute("xlink:href");
    if (!h) h = e.Attribute("href");
    if (!h || h->empty() || (*h)[0] != '#') return nullptr;
    return Find(h->substr(1));
}

float BuildContext::ToPixels(const Length& l, Axis axis) const {
    LengthContext context;
    context.dpi = dpi;
    context.percentBase = axis == Axis::kX   ? viewport.w
                          : axis == Axis::kY ? viewport.h
                                             : viewport.Diagonal();
    context.fontSize = fontSize;
    context.rootFontSize = rootFontSize;
    context.viewportWidth = viewport.w;
    context.viewportHeight = viewport.h;
    return LengthToPixels(l, context);
}

float BuildContext::Len(const XmlElement& e, const char* name, Axis axis, float fallback) const {
    const std::string* text = e.Attribute(name);
    Length l;
    if (!text || !ParseLength(*text, &l)) return fallback;
    return ToPixels(l, axis);
}

Matrix BuildContext::ElementTransform(const XmlElement& e, const ComputedStyle& style) const {
    return AboutOrigin(style.hasCssTransform ? style.cssTransform : styles.Transform(e), style);
}

Matrix BuildContext::AboutOrigin(const Matrix& m, const ComputedStyle& style) const {
    const TransformOrigin& to = style.transformOrigin;
    if (!to.set) return m;
    // An axis that no position names keeps the viewport's centre.
    float origin[2] = {0.5f * viewport.w, 0.5f * viewport.h};
    for (size_t i = 0; i < to.count; ++i) {
        const TransformOrigin::Position& p = to.positions[i];
        origin[p.axis] = p.isFraction ? p.fraction * (p.axis == 0 ? viewport.w : viewport.h)
                                      : ToPixels(p.length, p.axis == 0 ? Axis::kX : Axis::kY);
    }
    // Applied right to left: the origin moves to zero, `m` acts, and the origin moves back, so
    // that point stays put under a rotation or scale.
    return Matrix::Translate(origin[0], origin[1]) * m * Matrix::Translate(-origin[0], -origin[1]);
}

ContextPaintScope::ContextPaintScope(BuildContext& context, const ComputedStyle& style)
    : context_(context), saved_(context.contextPaints) {
    auto own = [&](const PaintSpec& spec) {
        if (spec.kind == PaintSpec::kContextFill || spec.kind == PaintSpec::kContextStroke) {
            // With no enclosing context element, a context paint becomes a default PaintSpec.
            if (!saved_) return PaintSpec{};
            return spec.kind == PaintSpec::kContextFill ? saved_->fill : saved_->stroke;
        }
        return spec;
    };
    paints_.fill = own(style.fill);
    paints_.stroke = own(style.stroke);
    // currentColor is the context element's colour, not the colour where the paint is used.
    for (PaintSpec* spec : {&paints_.fill, &paints_.stroke})
        if (spec->kind == PaintSpec::kCurrentColor) {
            spec->kind = PaintSpec::kColor;
            spec->color = style.color;
        }
    auto placeholder = [](const PaintSpec& spec) {
        if (spec.kind != PaintSpec::kUrl) return std::shared_ptr<const Gradient>();
        auto g = std::make_shared<Gradient>();
        // Each call makes a new object, since the pointer and not the stops tells the paints
        // apart.
        g->stops = {GradientStop{0.0f, Rgba{0, 0, 0, 0}}, GradientStop{1.0f, Rgba{0, 0, 0, 0}}};
        return std::shared_ptr<const Gradient>(std::move(g));
    };
    paints_.fillPlaceholder = placeholder(paints_.fill);
    paints_.strokePlaceholder = placeholder(paints_.stroke);
    // This points into the scope object itself, so the destructor has to restore the old pointer.
    context.contextPaints = &paints_;
}

}  // namespace svg

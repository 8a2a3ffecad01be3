/*
 * Maps SVG viewports: reads viewBox and preserveAspectRatio, turns them into a matrix, and builds
 * an element that opens a viewport of its own. BuildViewport measures the element against the
 * outer viewport, builds its children under a new one, and clips the result to the viewport
 * rectangle. The other functions keep no state and can be used alone, but ViewBoxMatrix needs a
 * box that ParseViewBox accepted, since it divides by its width and height.
 */
#include "BuildViewports.h"

#include <algorithm>

#include "BuildStructure.h"

namespace svg {

AspectRatio ParseAspectRatio(const std::string* text) {
    AspectRatio ar;
    if (!text) return ar;
    TextCursor c(*text);
    std::vector<std::string> words;
    c.SkipSpace();
    while (!c.AtEnd()) {
        words.push_back(c.Word());
        c.SkipSpace();
    }
    size_t i = 0;
    if (i < words.size() && words[i] == "defer") ++i;
    if (i >= words.size()) return ar;
    const std::string& align = words[i++];
    if (align == "none") {
        ar.none = true;
    } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
        // Index 1 to 3 holds the horizontal word and 5 to 7 the vertical one, so "xMidYMax" gives
        // 0.5 and 1. An unknown word gives -1, which sends the whole attribute back to the
        // default.
        auto pos = [](const std::string& s) {
            return s == "Min" ? 0.0f : s == "Mid" ? 0.5f : s == "Max" ? 1.0f : -1.0f;
        };
        const float ax = pos(align.substr(1, 3)), ay = pos(align.substr(5, 3));
        if (ax < 0 || ay < 0) return AspectRatio{};
        ar.alignX = ax;
        ar.alignY = ay;
    } else {
        return AspectRatio{};
    }
    if (i < words.size() && words[i] == "slice") ar.slice = true;
    return ar;
}

bool ParseViewBox(const std::string* text, float out[4]) {
    if (!text) return false;
    std::vector<float> v;
    if (!ParseNumberList(*text, &v) || v.size() != 4) return false;
    // Written as a negated test so that NaN is refused too. `out` stays untouched on failure, so
    // callers may read it only after true.
    if (!(v[2] > 0 && v[3] > 0)) return false;
    for (int i = 0; i < 4; ++i) out[i] = v[size_t(i)];
    return true;
}

Matrix ViewBoxMatrix(const float vb[4], const AspectRatio& ar, float w, float h) {
    const float sx = w / vb[2], sy = h / vb[3];
    if (ar.none) return Matrix::Scale(sx, sy) * Matrix::Translate(-vb[0], -vb[1]);
    // A 200 x 100 box in a 100 x 100 viewport has scales 0.5 and 1. Meet takes 0.5 and, centred,
    // moves down by (100 - 50) * 0.5 = 25; slice takes 1 and moves left by 50, letting the sides
    // overflow.
    const float s = ar.slice ? std::max(sx, sy) : std::min(sx, sy);
    const float tx = (w - vb[2] * s) * ar.alignX, ty = (h - vb[3] * s) * ar.alignY;
    return Matrix::Translate(tx, ty) * Matrix::Scale(s, s) * Matrix::Translate(-vb[0], -vb[1]);
}

std::shared_ptr<const ClipPath> ViewportClip(float w, float h, const Matrix& m) {
    auto clip = std::make_shared<ClipPath>();
    ClipShape cs;
    AddRect(&cs.path, 0, 0, w, h, 0, 0);
    cs.matrix = m;
    clip->shapes.push_back(std::move(cs));
    return clip;
}

void BuildViewport(BuildContext& context, const XmlElement& e, const ComputedStyle& parentStyle,
                   const Matrix& m, const XmlElement* use, Node* group) {
    const ComputedStyle style = context.styles.Style(e, parentStyle);
    if (!style.display) return;
    // The size comes from the <use> when it gives one, else from the element (100% when missing).
    auto size = [&](const char* attr, Axis axis) {
        if (use && use->Attribute(attr)) return context.Len(*use, attr, axis, 0);
        Length full{100, LengthUnit::Percent};
        return context.Len(e, attr, axis, context.ToPixels(full, axis));
    };
    const float w = size("width", Axis::kX), h = size("height", Axis::kY);
    if (!(w > 0 && h > 0)) return;
    float vb[4];
    const bool hasViewBox = ParseViewBox(e.Attribute("viewBox"), vb);
    // Its own transform is not applied (SVG 1.1 gives neither element one); x and y place it.
    const Matrix inner =
        m * Matrix::Translate(context.Len(e, "x", Axis::kX, 0), context.Len(e, "y", Axis::kY, 0));
    Node content;
    {
        Matrix contentMatrix = inner;
        if (hasViewBox)
            contentMatrix =
                inner *
                ViewBoxMatrix(vb, ParseAspectRatio(e.Attribute("preserveAspectRatio")), w, h);
        // Width, height, x and y were read above, against the outer viewport. The scope ends with
        // this block, before AddWithEffects below receives the style.
        ViewportScope scope(context, hasViewBox ? Viewport{vb[2], vb[3]} : Viewport{w, h});
        BuildChildren(context, e, style, contentMatrix, &content);
    }
    if (content.children.empty()) return;
    Node clipped;
    // The clip uses `inner`, not the content matrix: w and h are measured before the viewBox
    // scaling.
    if (!style.overflowVisible) clipped.clip = ViewportClip(w, h, inner);
    clipped.children = std::move(content.children);
    if (style.clipPath.empty() && style.mask.empty() && style.blendMode == BlendMode::kNormal &&
        !style.isolate) {
        // Opacity alone rides on the viewport's own node, as one layer.
        clipped.opacity = style.opacity;
        group->children.push_back(std::move(clipped));
        return;
    }
    // Other effects work in the user space the element stands in, before x and y.
    AddWithEffects(context, std::move(clipped), style, m, group);
}

}  // namespace svg

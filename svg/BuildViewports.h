// Viewports: viewBox and preserveAspectRatio, and the new viewport of a nested <svg> or of a
// <symbol> or <svg> that <use> instantiates.
#pragma once

#include <memory>

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

struct AspectRatio {
    float alignX = 0.5f, alignY = 0.5f;
    bool none = false;
    bool slice = false;
};

// preserveAspectRatio; the default (xMidYMid meet) when missing or malformed.
AspectRatio ParseAspectRatio(const std::string* text);

// A viewBox of four numbers with a positive width and height; false otherwise.
bool ParseViewBox(const std::string* text, float out[4]);

// Maps the viewBox onto a viewport of w x h at the origin.
Matrix ViewBoxMatrix(const float vb[4], const AspectRatio& ar, float w, float h);

// A clip to the rectangle from the origin to (w, h), drawn with matrix `m`: the viewport of a
// nested <svg> or <symbol>, or a marker's box.
std::shared_ptr<const ClipPath> ViewportClip(float w, float h, const Matrix& m);

// Adds `e` (a nested <svg>, or the <symbol> or <svg> that the <use> element `use` instantiates)
// to `group` with its own viewport at its x and y in the user space of matrix `m`, clipped to the
// viewport unless its overflow is visible. Its own opacity, clip-path, mask, blend mode and
// isolation apply as on a group (clip-path and mask in the user space of `m`); a clip-path or mask
// that leaves the element out leaves it out here too.
void BuildViewport(BuildContext& context, const XmlElement& e, const ComputedStyle& parentStyle,
                   const Matrix& m, const XmlElement* use, Node* group);

}  // namespace svg

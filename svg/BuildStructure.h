// The structure of the drawing: which elements are drawn, containers (g, a, switch, svg), <use>,
// the conditions <switch> tests, and the group that carries an element's opacity and clip path.
#pragma once

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// Builds the children of `e` into `group` (only the first acceptable one of a <switch>).
void BuildChildren(BuildContext& context, const XmlElement& e, const ComputedStyle& style,
                   const Matrix& m, Node* group);

// Builds one element whose parent has `parentStyle` and maps its user space by `parentMatrix`.
// Elements that are not drawn where they stand (defs, symbol, clipPath, text, unknown ones)
// add nothing.
void BuildElement(BuildContext& context, const XmlElement& e, const ComputedStyle& parentStyle,
                  const Matrix& parentMatrix, Node* parent);

// Adds `node` to `parent`, inside a group when the element's style asks for opacity, a clip
// path, a mask, a blend mode or isolation. A clip-path naming an element that is not a clip path
// leaves the element out, and so does a mask that leaves it out (see ResolveMask).
void AddWithEffects(BuildContext& context, Node node, const ComputedStyle& style, const Matrix& m,
                    Node* parent);

}  // namespace svg

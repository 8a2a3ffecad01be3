// A drawn shape: its geometry with fill, stroke and markers in paint order.
#pragma once

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// Adds the shape element `e` (`name` is its local name), drawn with matrix `m`, to `parent`.
// Nothing is added when it is invisible or paints nothing.
void BuildShape(BuildContext& context, const XmlElement& e, const std::string& name,
                const ComputedStyle& style, const Matrix& m, Node* parent);

}  // namespace svg

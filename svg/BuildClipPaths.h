// Clip paths: <clipPath> elements in either unit system, with clip paths on the clip path and on
// its shapes.
#pragma once

#include <memory>

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// The clip path the style names for an element drawn with matrix `m` whose built content is
// `content` (its bounding box serves objectBoundingBox units; null: an empty box). Null when the
// style names none or names something that is not a <clipPath>.
std::shared_ptr<const ClipPath> ResolveClip(BuildContext& context, const ComputedStyle& style,
                                            const Matrix& m, const Node* content);

}  // namespace svg

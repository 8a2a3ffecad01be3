// Masks: <mask> elements in either unit system for their region and their content, with a mask
// on the mask element itself.
#pragma once

#include <memory>

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// The mask the style names for an element drawn with matrix `m` whose built content is `content`
// (its bounding box serves objectBoundingBox units). Null when the style names none, names a
// missing element (the element is drawn unmasked), or names a mask already being built (the
// reference inside its own content is not followed). `*leaveOut` is set when the element must not
// be drawn at all: the name is not a <mask>, the region is empty, objectBoundingBox units meet an
// empty box, or the mask has nothing to show. Masks nested deeper than the limit fail the build.
// Allocates the mask's content.
std::shared_ptr<const SoftMask> ResolveMask(BuildContext& context, const ComputedStyle& style,
                                            const Matrix& m, const Node& content, bool* leaveOut);

}  // namespace svg

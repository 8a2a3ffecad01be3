// feImage: what the primitive draws, built into render-tree content in the filtered element's
// user space. A picture (data: URI or a linked file through the caller's reader) fills the
// primitive subregion by preserveAspectRatio like an <image>; a reference to an element of the
// document draws that element as a <use> would, moved to the subregion's origin.
#pragma once

#include <memory>

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// The content of the feImage element `e` (computed style `style`) for an element drawn with
// matrix `m`, `subregion` in that element's user space. Null when it draws nothing: no href, a
// picture that cannot be loaded (see LoadPicture, whose limits apply), a missing element, one
// already being instantiated (a reference back into itself), <use> nesting past
// BuildLimits::maxUseDepth, or a subregion without area. Allocates the content.
std::shared_ptr<const Node> BuildFilterImage(BuildContext& context, const XmlElement& e,
                                             const ComputedStyle& style, const Matrix& m,
                                             const Box& subregion);

}  // namespace svg

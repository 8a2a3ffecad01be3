// The `filter` property of an element: its <filter> references and filter functions turned into
// the render tree's Filter chain, with every length resolved in the element's user space.
#pragma once

#include <memory>

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// The filter chain for an element drawn in user space `m` whose built content is `content`
// (its bounding box serves objectBoundingBox units). Sets *out to null when the style has no
// filter, and when a <filter> is met again while its own feImage content is built (that content
// is then drawn without any filter). Returns false when the element must not be drawn: a reference
// to a missing element or to one that is not a <filter>, a primitive we do not draw (lighting,
// turbulence, displacement, convolution), a filter region without area, or bounding-box units on
// content without area. Fails the build (context.Fail) past BuildLimits::maxFilterPrimitives in one
// chain or maxFilterHref steps of `href`. Allocates the chain.
bool ResolveFilter(BuildContext& context, const ComputedStyle& style, const Matrix& m,
                   const Node& content, std::shared_ptr<const Filter>* out);

}  // namespace svg

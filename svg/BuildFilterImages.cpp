/*
 * Builds the render-tree node an feImage paints, choosing by its href: "#id" goes to
 * BuildReferenced, which runs the target through BuildElement, and other values go through
 * LoadPicture and PlacePicture. Both paths are placed by the subregion, the first by its origin
 * alone, the second by its size too. The first path shares useStack with the rest of the builder,
 * so each push there needs its pop.
 */
#include "BuildFilterImages.h"

#include "BuildImages.h"
#include "BuildStructure.h"

namespace svg {

namespace {

// The element drawn as if a <use> at the subregion's origin named it; its own transform applies.
std::shared_ptr<const Node> BuildReferenced(BuildContext& context, const XmlElement& e,
                                            const ComputedStyle& style, const Matrix& m,
                                            const Box& subregion) {
    const XmlElement* target = context.Href(e);
    if (!target || context.useStack.size() >= context.limits.maxUseDepth) return nullptr;
    // A target already on the stack would be drawn inside itself, so it draws nothing.
    for (const XmlElement* active : context.useStack)
        if (active == target) return nullptr;
    context.useStack.push_back(target);
    auto group = std::make_shared<Node>();
    BuildElement(context, *target, style, m * Matrix::Translate(subregion.x0, subregion.y0),
                 group.get());
    context.useStack.pop_back();
    if (group->children.empty()) return nullptr;
    return group;
}

}  // namespace

std::shared_ptr<const Node> BuildFilterImage(BuildContext& context, const XmlElement& e,
                                             const ComputedStyle& style, const Matrix& m,
                                             const Box& subregion) {
    // The negated comparison turns away a NaN side as well.
    if (subregion.Empty() || !(subregion.Width() > 0 && subregion.Height() > 0)) return nullptr;
    const std::string href = ImageHref(e);
    if (href.empty()) return nullptr;
    if (href[0] == '#') return BuildReferenced(context, e, style, m, subregion);
    LoadedPicture picture;
    if (!LoadPicture(context, e, href, style.smoothImages, &picture)) return nullptr;
    auto node = std::make_shared<Node>();
    PlacePicture(std::move(picture), subregion.x0, subregion.y0, subregion.Width(),
                 subregion.Height(), ParseAspectRatio(e.Attribute("preserveAspectRatio")), m,
                 node.get());
    return node;
}

}  // namespace svg

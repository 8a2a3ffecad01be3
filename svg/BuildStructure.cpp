/*
 * Walks the element tree and builds render nodes from it. BuildElement filters by name, limits,
 * conditions and display and computes the style; BuildStyledElement then picks the builder for the
 * name, and containers lead back to BuildElement through BuildChildren or BuildUse. AddWithEffects
 * wraps finished content in a group when its style asks for effects. The context carries the state
 * of the walk: the element count, the font size, the stack of <use> targets and the failed flag.
 */
#include "BuildStructure.h"

#include <cctype>

#include "BuildClipPaths.h"
#include "BuildFilters.h"
#include "BuildGeometry.h"
#include "BuildImages.h"
#include "BuildMasks.h"
#include "BuildPaintServers.h"
#include "BuildShapes.h"
#include "BuildViewports.h"

namespace svg {

namespace {

// `tag` equals `language` or starts with it and a '-', ignoring case.
bool IsLanguageOrDialect(const std::string& tag, const std::string& language) {
    // The size check keeps the index below in range. With language "en", the tag "en-US" passes
    // because '-' follows the prefix, while "eng" fails.
    if (language.empty() || tag.size() < language.size()) return false;
    for (size_t k = 0; k < language.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(tag[k])) !=
            std::tolower(static_cast<unsigned char>(language[k])))
            return false;
    return tag.size() == language.size() || tag[language.size()] == '-';
}

// requiredExtensions never holds, requiredFeatures holds unless empty, and systemLanguage holds
// when one of its comma-separated tags names one of the reader's languages or a dialect of one,
// or is the language of one of the reader's dialects.
bool PassesConditions(const BuildContext& context, const XmlElement& e) {
    if (e.Attribute("requiredExtensions")) return false;
    if (const std::string* f = e.Attribute("requiredFeatures")) {
        if (f->empty()) return false;
    }
    if (const std::string* lang = e.Attribute("systemLanguage")) {
        size_t i = 0;
        while (i < lang->size()) {
            while (i < lang->size() &&
                   ((*lang)[i] == ',' || std::isspace(static_cast<unsigned char>((*lang)[i]))))
                ++i;
            size_t j = i;
            while (j < lang->size() && (*lang)[j] != ',' &&
                   !std::isspace(static_cast<unsigned char>((*lang)[j])))
                ++j;
            const std::string tag = lang->substr(i, j - i);
            for (const std::string& reader : context.languages)
                if (!tag.empty() &&
                    (IsLanguageOrDialect(tag, reader) || IsLanguageOrDialect(reader, tag)))
                    return true;
            i = j;
        }
        return false;
    }
    return true;
}

// A <use>: its target drawn at (x, y), unless the target is missing, an ancestor of the <use>,
// already being instantiated, or the nesting is too deep.
void BuildUse(BuildContext& context, const XmlElement& e, const ComputedStyle& style,
              const Matrix& m, Node* group) {
    const XmlElement* target = context.Href(e);
    if (!target || context.useStack.size() >= context.limits.maxUseDepth) return;
    for (const XmlElement* a = &e; a; a = a->parent)
        if (a == target) return;
    // The ancestor test misses longer loops, such as a <use> in group A naming B while B holds a
    // <use> of A; the stack of targets being drawn ends those.
    for (const XmlElement* active : context.useStack)
        if (active == target) return;
    // x and y are in the <use>'s own coordinates, so the translation applies before m: if m scales
    // by 2, x = 10 moves the target 20 pixels.
    const Matrix um =
        m * Matrix::Translate(context.Len(e, "x", Axis::kX, 0), context.Len(e, "y", Axis::kY, 0));
    // Every path from here must reach the pop at the end, or the target would count as active for
    // the rest of the build.
    context.useStack.push_back(target);
    const ContextPaintScope contextPaints(context, style);
    const std::string targetName = LocalName(*target);
    if (targetName == "symbol" || targetName == "svg") {
        BuildViewport(context, *target, style, um, &e, group);
    } else {
        BuildElement(context, *target, style, um, group);
    }
    // Paint servers of context paints resolve on the <use>'s own bounds.
    Matrix inverse;
    // Must run while the context paint scope is alive, as it reads the paints from the context.
    // The inverse takes the group's bounds from pixels back to the <use>'s user space.
    ResolveContextPaints(context, group, m.Invert(&inverse) ? NodeBounds(*group, inverse) : Box{},
                         m);
    context.useStack.pop_back();
}

void BuildStyledElement(BuildContext& context, const XmlElement& e, const std::string& name,
                        bool shape, const ComputedStyle& style, const ComputedStyle& parentStyle,
                        const Matrix& parentMatrix, Node* parent) {
    if (name == "svg") {
        // A nested <svg> ignores its transform; BuildViewport computes its style again and
        // applies its effects.
        Node group;
        BuildViewport(context, e, parentStyle, parentMatrix, nullptr, &group);
        if (!group.children.empty()) parent->children.push_back(std::move(group));
        return;
    }
    const Matrix m = parentMatrix * context.ElementTransform(e, style);
    // Tested before the shape flag, because kShapes lists image too.
    if (name == "image") {
        Node image;
        if (BuildImage(context, e, style, m, &image))
            AddWithEffects(context, std::move(image), style, m, parent);
        return;
    }
    if (shape) {
        BuildShape(context, e, name, style, m, parent);
        return;
    }
    Node group;
    if (name == "use")
        BuildUse(context, e, style, m, &group);
    else
        BuildChildren(context, e, style, m, &group);
    // An empty group is kept when it has a filter, since a filter such as a flood can paint
    // without any input.
    if (group.children.empty() && style.filters.empty()) return;
    AddWithEffects(context, std::move(group), style, m, parent);
}

}  // namespace

void BuildChildren(BuildContext& context, const XmlElement& e, const ComputedStyle& style,
                   const Matrix& m, Node* group) {
    const bool isSwitch = LocalName(e) == "switch";
    for (const auto& child : e.children) {
        if (context.failed) return;
        if (isSwitch) {
            // Tested here as well as in BuildElement, so that a failing child lets the next one be
            // tried. The choice stands even if the chosen child then draws nothing, for example
            // with display none.
            if (!PassesConditions(context, *child)) continue;
            const std::string n = LocalName(*child);
            if (n == "title" || n == "desc" || n == "metadata" || n == "style") continue;
            BuildElement(context, *child, style, m, group);
            break;  // A switch renders its first acceptable child only.
        }
        BuildElement(context, *child, style, m, group);
    }
}

void BuildElement(BuildContext& context, const XmlElement& e, const ComputedStyle& parentStyle,
                  const Matrix& parentMatrix, Node* parent) {
    const std::string name = LocalName(e);
    static const char* const kContainers[] = {"g", "a", "switch", "svg", "use"};
    static const char* const kShapes[] = {"path", "rect",     "circle",  "ellipse",
                                          "line", "polyline", "polygon", "image"};
    bool container = false, shape = false;
    for (const char* n : kContainers) container = container || name == n;
    for (const char* n : kShapes) shape = shape || name == n;
    if (!container && !shape) return;
    // Counts instances, not source elements, so a <use> target counts anew each time: 6 levels of
    // 10 references each would make a million. Elements with display none count too, since that is
    // tested later.
    if (++context.elements > context.limits.maxElements) {
        context.Fail("too many elements after <use> expansion");
        return;
    }
    if (!PassesConditions(context, e)) return;
    const ComputedStyle style = context.styles.Style(e, parentStyle);
    if (context.styles.Exhausted()) {
        context.Fail(StyleCache::ExhaustedReason().c_str());
        return;
    }
    if (!style.display) return;
    // Relative lengths resolve against the context's font size, so the parent's value has to be
    // back before the next sibling is built.
    const float savedFontSize = context.fontSize;
    context.fontSize = style.fontSize;
    BuildStyledElement(context, e, name, shape, style, parentStyle, parentMatrix, parent);
    context.fontSize = savedFontSize;
}

void AddWithEffects(BuildContext& context, Node node, const ComputedStyle& style, const Matrix& m,
                    Node* parent) {
    if (style.opacity >= 1.0f && style.clipPath.empty() && style.mask.empty() &&
        style.filters.empty() && style.blendMode == BlendMode::kNormal && !style.isolate) {
        parent->children.push_back(std::move(node));
        return;
    }
    Node group;
    // Filter, clip and mask are resolved while node still holds the content they are given; moving
    // it into the group has to come last.
    if (!ResolveFilter(context, style, m, node, &group.filter)) return;
    group.opacity = style.opacity;
    group.clip = ResolveClip(context, style, m, &node);
    // A clip name that finds no element leaves the content unclipped, while one that finds an
    // element but yields no clip drops the content.
    if (!style.clipPath.empty() && !group.clip && context.Find(style.clipPath)) return;
    bool leaveOut = false;
    group.mask = ResolveMask(context, style, m, node, &leaveOut);
    if (leaveOut) return;
    group.blend = style.blendMode;
    group.isolate = style.isolate;
    group.children.push_back(std::move(node));
    parent->children.push_back(std::move(group));
}

}  // namespace svg

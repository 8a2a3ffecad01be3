// What the stages of the builder share while they turn the element tree into the render tree:
// the document's ids and style sheet, the viewport and font size that relative units refer to,
// the guards against elements inside their own content, the counters behind the limits, and the
// first failure.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Builder.h"
#include "Css.h"
#include "Matrix.h"
#include "Style.h"
#include "StyleCache.h"
#include "Values.h"
#include "Xml.h"

namespace svg {

// What 100% of a length is: the viewport's width, its height, or its normalised diagonal.
enum class Axis { kX, kY, kOther };

struct Viewport {
    float w = 100, h = 100;
    float Diagonal() const { return std::sqrt((w * w + h * h) / 2.0f); }
};

// What context-fill and context-stroke stand for inside <use> content and markers: the context
// element's fill and stroke as written, never themselves context paints nor currentColor. Paint
// servers resolve on the context element's bounds in its user space, known only once its content
// is built: until then shapes paint with a placeholder, a transparent gradient whose identity
// tells which paint it stands for.
struct ContextPaints {
    PaintSpec fill, stroke;
    std::shared_ptr<const Gradient> fillPlaceholder, strokePlaceholder;  // For kUrl paints only.
};

struct LoadedPicture;  // BuildImages.h

// The attribute from the first element of an `href` chain (a paint server or filter and the ones
// it names) that has it, or null.
const std::string* ChainAttribute(const std::vector<const XmlElement*>& chain, const char* name);

struct GradientSource;  // BuildPaintServers.cpp

struct BuildContext {
    BuildContext(float dpi, const std::vector<std::string>& languages, const BuildLimits& limits,
                 std::string* error)
        : dpi(dpi), languages(languages), limits(limits), error(error) {}

    const float dpi;
    const std::vector<std::string>& languages;  // The reader's, for systemLanguage.
    const BuildLimits limits;

    StyleSheet sheet;
    mutable StyleCache styles{sheet};  // Every style and transform attribute goes through it.
    std::unordered_map<std::string, const XmlElement*> ids;

    Viewport viewport;
    float fontSize = kFontSizePx;
    float rootFontSize = kFontSizePx;

    // References being instantiated: one met again inside its own content is not followed.
    std::unordered_set<const XmlElement*> activeClips;
    std::unordered_set<const XmlElement*> activePatterns;
    std::unordered_set<const XmlElement*> activeMarkers;
    std::unordered_set<const XmlElement*> activeMasks;
    std::unordered_set<const XmlElement*> activeFilters;  // Their feImage content being built.
    std::vector<const XmlElement*> useStack;

    const ContextPaints* contextPaints = nullptr;  // Null: no context element.
    PictureSources pictures;     // Always with a byte count once the build starts.
    size_t ownPictureBytes = 0;  // The count when the caller shares none.
    // The picture each <image> and <feImage> loaded to, by element and smooth sampling, for the
    // element's later uses; null when it could not be loaded.
    std::map<std::pair<const XmlElement*, bool>, std::shared_ptr<const LoadedPicture>>
        loadedPictures;

    // The dash pattern last resolved to pixels (BuildShapes), with what it was resolved against:
    // the shapes that inherit one pattern share one resolution.
    struct ResolvedDashes {
        SharedList<Length> source;
        float viewportW = 0, viewportH = 0, fontSize = 0, rootFontSize = 0;
        SharedList<float> dashes;
        double dashSum = 0;
    } lastDashes;

    // What each gradient referenced so far takes from its href chain (BuildPaintServers).
    std::unordered_map<const XmlElement*, std::shared_ptr<const GradientSource>> gradientSources;

    size_t elements = 0;     // Drawn elements so far, counted after <use> expansion.
    size_t totalPoints = 0;  // Path points so far.

    // Records the first failure; every stage stops once `failed` is set. Returns false.
    bool Fail(const char* why);
    bool failed = false;

    const XmlElement* Find(const std::string& id) const;
    // The element a local `href` or `xlink:href` ("#id") names, or null.
    const XmlElement* Href(const XmlElement& e) const;

    // A length in user units against the current viewport and font size.
    float ToPixels(const Length& l, Axis axis) const;
    // A length in objectBoundingBox units: a fraction of the box (a percentage its hundredth).
    float BoxFraction(const Length& l) const { return LengthToPixels(l, dpi, 1.0f); }
    // The length attribute `name`, or `fallback` when it is missing or does not parse.
    float Len(const XmlElement& e, const char* name, Axis axis, float fallback) const;

    // The style an element has where it stands in the document (for elements used by reference).
    ComputedStyle StyleInDocument(const XmlElement& e) const { return styles.InDocument(e); }

    // The transform with a style sheet's override and the transform-origin applied.
    Matrix ElementTransform(const XmlElement& e, const ComputedStyle& style) const;
    // `m` applied about the style's transform-origin, in the current user space.
    Matrix AboutOrigin(const Matrix& m, const ComputedStyle& style) const;

private:
    std::string* error;
};

// Sets the viewport that relative units refer to for the object's lifetime.
class ViewportScope {
public:
    ViewportScope(BuildContext& context, Viewport viewport)
        : context_(context), saved_(context.viewport) {
        context.viewport = viewport;
    }
    ~ViewportScope() { context_.viewport = saved_; }
    ViewportScope(const ViewportScope&) = delete;
    ViewportScope& operator=(const ViewportScope&) = delete;

private:
    BuildContext& context_;
    Viewport saved_;
};

// Makes an element with `style` the context element of what is built during the object's
// lifetime; its own context paints stand for the enclosing context element's.
class ContextPaintScope {
public:
    ContextPaintScope(BuildContext& context, const ComputedStyle& style);
    ~ContextPaintScope() { context_.contextPaints = saved_; }
    ContextPaintScope(const ContextPaintScope&) = delete;
    ContextPaintScope& operator=(const ContextPaintScope&) = delete;

private:
    BuildContext& context_;
    const ContextPaints* saved_;
    ContextPaints paints_;
};

}  // namespace svg

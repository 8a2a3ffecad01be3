// Computed style: the properties we render with, resolved per element from presentation
// attributes, style sheets and style="" (in that order of increasing precedence), with CSS
// inheritance from the parent's computed style. Every value is parsed here, once; the builder
// only resolves the parsed values (lengths, transform-origin) against its viewport.
#pragma once

#include <string>
#include <vector>

#include "Color.h"
#include "Css.h"
#include "FilterList.h"
#include "RenderTree.h"
#include "Shared.h"
#include "Values.h"

namespace svg {

// A paint as written: resolved to a Paint only once the shape's bounds are known.
struct PaintSpec {
    // kContextFill, kContextStroke: the fill or stroke of the context element (the <use> the
    // content is drawn for, the shape a marker is drawn on).
    enum Kind { kNone, kColor, kCurrentColor, kUrl, kContextFill, kContextStroke } kind = kNone;
    Rgba color;
    SharedText url;             // Element id for kUrl.
    Kind fallbackKind = kNone;  // For kUrl: what to paint when the reference is unusable.
    Rgba fallbackColor;
    bool hasFallback = false;
};

// transform-origin as written: one or two positions, each a keyword's fraction of the viewport
// side or a length, on the axis it names (a vertical keyword first swaps the usual order). Lengths
// and fractions are resolved against the viewport where the transform is applied; an axis without
// a position takes the centre.
struct TransformOrigin {
    struct Position {
        int axis = 0;  // 0: x, 1: y.
        bool isFraction = false;
        float fraction = 0.0f;
        Length length;
    };
    bool set = false;  // False: the transform applies about the user-space origin.
    Position positions[2];
    size_t count = 0;
};

// Values as long as the file are shared (Shared.h), so that copies cost little; a new property
// goes into SameStyle too.
struct ComputedStyle {
    // Inherited properties.
    PaintSpec fill{PaintSpec::kColor, Rgba{0, 0, 0, 255}, {}, PaintSpec::kNone, {}, false};
    PaintSpec stroke;
    float fillOpacity = 1.0f;
    float strokeOpacity = 1.0f;
    FillRule fillRule = FillRule::kNonZero;
    FillRule clipRule = FillRule::kNonZero;
    Length strokeWidth{1.0f, LengthUnit::None};
    LineCap lineCap = LineCap::kButt;
    LineJoin lineJoin = LineJoin::kMiter;
    float miterLimit = 4.0f;
    SharedList<Length> dashArray;  // Empty: solid.
    Length dashOffset;
    bool visible = true;
    bool smoothImages = true;  // image-rendering: false samples pictures at the nearest pixel.
    Rgba color{0, 0, 0, 255};
    float fontSize = kFontSizePx;                   // Pixels; em units of lengths refer to it.
    SharedText markerStart, markerMid, markerEnd;   // Element ids, empty for none.
    std::string paintOrder{"fsm"};                  // f(ill), s(troke), m(arkers) in drawing order.
    bool linearRgbFilters = true;                   // color-interpolation-filters.

    // Not inherited.
    bool display = true;
    float opacity = 1.0f;
    SharedText clipPath;  // Element id, empty for none.
    // mask: an element id, empty for none.
    SharedText mask;
    bool maskAlpha = false;  // mask-type: alpha (on a <mask>); else luminance.
    BlendMode blendMode = BlendMode::kNormal;
    bool isolate = false;  // isolation: isolate.
    Rgba stopColor{0, 0, 0, 255};
    float stopOpacity = 1.0f;
    SharedList<FilterFunction> filters;  // Empty: none. Applied in order.
    Rgba floodColor{0, 0, 0, 255};
    float floodOpacity = 1.0f;
    // Content outside a viewport or marker shows: any overflow but hidden and scroll (an
    // unrecognised value too); unset, viewports clip.
    bool overflowVisible = false;
    // A `transform` from a style sheet or style="" overrides the attribute; one that does not
    // parse, or none, is the identity.
    bool hasCssTransform = false;
    Matrix cssTransform;
    TransformOrigin transformOrigin;

    // Resets the properties that do not inherit, for a child's style.
    void ResetNonInherited();
};

// Computes `element`'s style from its parent's. Adds to *bytes, when given, the length of the
// declarations it read (the style attribute and the values applied), the measure of its work.
ComputedStyle ComputeStyle(const XmlElement& element, const ComputedStyle& parent,
                           const StyleSheet& sheet, size_t* bytes = nullptr);

// The styles are the same: equal values, and shared values the same (not merely equal) ones.
// False can mean equal: it is for reusing a result, never for telling styles apart.
bool SameStyle(const ComputedStyle& a, const ComputedStyle& b);

// Parses "url(#id)" or "url('#id')"; returns the id (without '#').
bool ParseUrlReference(const std::string& value, std::string* id, std::string* rest);

}  // namespace svg

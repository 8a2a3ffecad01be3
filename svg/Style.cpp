/*
 * Works out the style of one element from its presentation attributes, the matching style sheet
 * declarations and its style text. ComputeStyle copies the parent's style, resets what does not
 * inherit, then sends declarations in rising order of precedence through a table from property
 * name to parser. The parsers write straight into the style being built, so a later declaration
 * replaces an earlier one, and a rejected value mostly leaves the earlier one standing.
 * currentColor is read from that same unfinished style, hence a first pass for `color` alone.
 * SameStyle compares two finished styles field by field.
 */
#include "Style.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

#include "BlendModes.h"

namespace svg {

namespace {

// The second loop stops at b, so text of nothing but white space gives an empty string and the
// length never goes negative. The casts are needed because std::isspace is undefined for negative
// char values, which bytes above 127 can be.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// "0.5" or "50%", clamped to [0, 1].
bool ParseOpacity(const std::string& text, float* out) {
    TextCursor c(text);
    c.SkipSpace();
    float v;
    if (!c.ReadNumber(&v)) return false;
    // "50%" is read as 50 and becomes 0.5; "150%" becomes 1.5 and is clamped to 1 below.
    if (c.Consume('%')) v /= 100.0f;
    c.SkipSpace();
    // Trailing text rejects the value before *out is written, so the opacity set earlier stays.
    if (!c.AtEnd()) return false;
    *out = std::clamp(v, 0.0f, 1.0f);
    return true;
}

// Writes *out only once the whole value is accepted, so on false the caller's paint is unchanged.
// `current` is the style still being built: currentColor takes whatever its color holds at this
// moment, so `color` has to be applied before a paint is parsed.
bool ParsePaint(const std::string& value, const ComputedStyle& current, PaintSpec* out) {
    const std::string v = Trim(value);
    if (v == "none") {
        *out = PaintSpec{};
        return true;
    }
    if (v.compare(0, 4, "url(") == 0) {
        PaintSpec p;
        std::string id, rest;
        if (!ParseUrlReference(v, &id, &rest)) return false;
        p.url = std::move(id);
        p.kind = PaintSpec::kUrl;
        // What follows the closing parenthesis is the fallback paint: "url(#g) red" gives the id
        // "g" and a red fallback. A fallback that does not parse rejects the whole paint,
        // reference included.
        rest = Trim(rest);
        if (!rest.empty()) {
            p.hasFallback = true;
            if (rest == "none") {
                p.fallbackKind = PaintSpec::kNone;
            } else {
                const ColorParse r = ParseColor(rest, &p.fallbackColor);
                if (r == ColorParse::Invalid) return false;
                // A fallback of currentColor is turned into a plain colour at once and stored as
                // kColor, whereas a main paint of currentColor keeps a kind of its own beside the
                // colour.
                if (r == ColorParse::CurrentColor) p.fallbackColor = current.color;
                p.fallbackKind = PaintSpec::kColor;
            }
        }
        *out = p;
        return true;
    }
    if (v == "context-fill" || v == "context-stroke") {
        *out = PaintSpec{};
        out->kind = v == "context-fill" ? PaintSpec::kContextFill : PaintSpec::kContextStroke;
        return true;
    }
    Rgba c;
    switch (ParseColor(v, &c)) {
        case ColorParse::Invalid: return false;
        case ColorParse::CurrentColor:
            *out =
                PaintSpec{PaintSpec::kCurrentColor, current.color, {}, PaintSpec::kNone, {}, false};
            return true;
        case ColorParse::Color:
            *out = PaintSpec{PaintSpec::kColor, c, {}, PaintSpec::kNone, {}, false};
            return true;
    }
    return false;
}

// Up to three words (the third, a z offset, is not used); false when a position is neither a
// keyword nor a length.
bool ParseTransformOrigin(const std::string& value, TransformOrigin* out) {
    // A failed parse leaves *out alone. Reading stops after three words, so anything beyond them
    // is neither looked at nor rejected.
    TextCursor c(value);
    c.SkipSpace();
    std::vector<std::string> words;
    while (!c.AtEnd() && words.size() < 3) {
        words.push_back(c.Word());
        c.SkipSpace();
    }
    if (words.empty()) return false;
    // Keywords name their axis; a vertical keyword first swaps the usual order.
    if (words.size() >= 2 && (words[0] == "top" || words[0] == "bottom"))
        std::swap(words[0], words[1]);
    // Filled in a local so that a bad second word cannot leave a half-written origin in *out.
    TransformOrigin origin;
    origin.set = true;
    for (size_t i = 0; i < words.size() && i < 2; ++i) {
        const std::string& word = words[i];
        TransformOrigin::Position& position = origin.positions[origin.count++];
        // The place of the word gives its axis, 0 for x and 1 for y, unless a side keyword below
        // overrides it; "center" and lengths keep the axis of their place. So "10px bottom" gives
        // a length on axis 0 and fraction 1 on axis 1, while "top" alone gives a single position
        // with fraction 0 on axis 1.
        position.axis = int(i);
        position.isFraction = true;
        if (word == "left")
            position.fraction = 0, position.axis = 0;
        else if (word == "right")
            position.fraction = 1, position.axis = 0;
        else if (word == "top")
            position.fraction = 0, position.axis = 1;
        else if (word == "bottom")
            position.fraction = 1, position.axis = 1;
        else if (word == "center")
            position.fraction = 0.5f;
        else {
            // Not a keyword, so it has to be a length; percentages too are kept as a Length here
            // and not as a fraction.
            position.isFraction = false;
            if (!ParseLength(word, &position.length)) return false;
        }
    }
    *out = origin;
    return true;
}

// One property's parser: sets it on `s` from `value` (trimmed), or from `parent` for "inherit".
// Invalid values leave the property as it was (the inherited or default value).
using PropertyParser = void (*)(const std::string& name, const std::string& value, bool inherit,
                                const ComputedStyle& parent, ComputedStyle* s);

// Serves both paints through a pointer to member; a name other than "fill" means stroke.
// ParsePaint's result can be ignored because a failure leaves the paint untouched.
void ApplyPaint(const std::string& name, const std::string& value, bool inherit,
                const ComputedStyle& parent, ComputedStyle* s) {
    PaintSpec ComputedStyle::*paint =
        name == "fill" ? &ComputedStyle::fill : &ComputedStyle::stroke;
    if (inherit)
        s->*paint = parent.*paint;
    else
        ParsePaint(value, *s, &(s->*paint));
}

// `opacity` is the fall-through case. A further opacity property added to the table needs its own
// line here, or it would overwrite the element's own opacity.
float ComputedStyle::*OpacityOf(const std::string& name) {
    if (name == "fill-opacity") return &ComputedStyle::fillOpacity;
    if (name == "stroke-opacity") return &ComputedStyle::strokeOpacity;
    if (name == "stop-opacity") return &ComputedStyle::stopOpacity;
    if (name == "flood-opacity") return &ComputedStyle::floodOpacity;
    return &ComputedStyle::opacity;
}

// For properties that ResetNonInherited has put back to 1, an explicit "inherit" is what brings
// the parent's value in.
void ApplyOpacity(const std::string& name, const std::string& value, bool inherit,
                  const ComputedStyle& parent, ComputedStyle* s) {
    float ComputedStyle::*opacity = OpacityOf(name);
    if (inherit)
        s->*opacity = parent.*opacity;
    else
        ParseOpacity(value, &(s->*opacity));
}

// Only a real colour is stored. For `color` itself currentColor means the inherited colour, which
// s->color holds until a declaration replaces it, so there is nothing to do for it.
void ApplyColor(const std::string&, const std::string& value, bool inherit,
                const ComputedStyle& parent, ComputedStyle* s) {
    Rgba c;
    if (inherit)
        s->color = parent.color;
    else if (ParseColor(value, &c) == ColorParse::Color)
        s->color = c;
}

// stop-color and flood-color.
void ApplyStopColor(const std::string& name, const std::string& value, bool inherit,
                    const ComputedStyle& parent, ComputedStyle* s) {
    // Shared by two properties, with stop-color as the case for any name but "flood-color".
    // currentColor is replaced by the colour it stands for right here, so no trace of the keyword
    // remains in the style.
    Rgba ComputedStyle::*color =
        name == "flood-color" ? &ComputedStyle::floodColor : &ComputedStyle::stopColor;
    Rgba c;
    const ColorParse r = ParseColor(value, &c);
    if (inherit)
        s->*color = parent.*color;
    else if (r == ColorParse::Color)
        s->*color = c;
    else if (r == ColorParse::CurrentColor)
        s->*color = s->color;
}

void ApplyColorInterpolationFilters(const std::string&, const std::string& value, bool inherit,
                                    const ComputedStyle& parent, ComputedStyle* s) {
    // `auto` counts as linearRGB; an unknown word leaves the setting as it was.
    if (inherit)
        s->linearRgbFilters = parent.linearRgbFilters;
    else if (value == "sRGB")
        s->linearRgbFilters = false;
    else if (value == "linearRGB" || value == "auto")
        s->linearRgbFilters = true;
}

void ApplyFilter(const std::string&, const std::string& value, bool, const ComputedStyle&,
                 ComputedStyle* s) {
    std::vector<FilterFunction> list;
    // "none" skips the parser and stores the empty list, which clears filters set by an earlier
    // declaration. s->color is handed over for functions that take a colour, and a list that fails
    // to parse is dropped whole.
    if (value == "none" || ParseFilterList(value, s->color, &list)) s->filters = std::move(list);
}

void ApplyRule(const std::string& name, const std::string& value, bool inherit,
               const ComputedStyle& parent, ComputedStyle* s) {
    FillRule ComputedStyle::*rule =
        name == "fill-rule" ? &ComputedStyle::fillRule : &ComputedStyle::clipRule;
    if (inherit)
        s->*rule = parent.*rule;
    else if (value == "nonzero")
        s->*rule = FillRule::kNonZero;
    else if (value == "evenodd")
        s->*rule = FillRule::kEvenOdd;
}

void ApplyStrokeWidth(const std::string&, const std::string& value, bool inherit,
                      const ComputedStyle& parent, ComputedStyle* s) {
    // The length is stored with its unit and not converted to pixels here.
    Length l;
    if (inherit)
        s->strokeWidth = parent.strokeWidth;
    else if (ParseLength(value, &l))
        s->strokeWidth = l.value >= 0 ? l : Length{};  // Negative: no stroke.
}

void ApplyLineCap(const std::string&, const std::string& value, bool inherit,
                  const ComputedStyle& parent, ComputedStyle* s) {
    if (inherit)
        s->lineCap = parent.lineCap;
    else if (value == "butt")
        s->lineCap = LineCap::kButt;
    else if (value == "round")
        s->lineCap = LineCap::kRound;
    else if (value == "square")
        s->lineCap = LineCap::kSquare;
}

// `arcs` is stored as a plain miter, so kArcs is not produced by this parser. Unknown words keep
// the join already set.
void ApplyLineJoin(const std::string&, const std::string& value, bool inherit,
                   const ComputedStyle& parent, ComputedStyle* s) {
    if (inherit)
        s->lineJoin = parent.lineJoin;
    else if (value == "miter")
        s->lineJoin = LineJoin::kMiter;
    else if (value == "round")
        s->lineJoin = LineJoin::kRound;
    else if (value == "bevel")
        s->lineJoin = LineJoin::kBevel;
    else if (value == "miter-clip")
        s->lineJoin = LineJoin::kMiterClip;
    else if (value == "arcs")
        s->lineJoin = LineJoin::kMiter;
}

// The limit is compared with the ratio of miter length to stroke width, which cannot fall below 1,
// so a smaller limit is invalid and the previous one stays.
void ApplyMiterLimit(const std::string&, const std::string& value, bool inherit,
                     const ComputedStyle& parent, ComputedStyle* s) {
    float v;
    if (inherit)
        s->miterLimit = parent.miterLimit;
    else if (ParseNumber(value, &v) && v >= 1.0f)
        s->miterLimit = v;
}

void ApplyDashArray(const std::string&, const std::string& value, bool inherit,
                    const ComputedStyle& parent, ComputedStyle* s) {
    if (inherit) {
        s->dashArray = parent.dashArray;
        return;
    }
    if (value == "none") {
        s->dashArray.clear();
        return;
    }
    // Entries collect in a local list because one bad or negative entry invalidates the whole
    // value: "5, -1" must leave the earlier pattern intact, not store a lone 5.
    std::vector<Length> list;
    TextCursor c(value);
    c.SkipSpace();
    while (!c.AtEnd()) {
        Length l;
        if (!ReadLength(c, &l) || l.value < 0) return;
        list.push_back(l);
        // Entries may be parted by spaces, a comma or both, so "5,3 2" is three lengths.
        c.SkipSpaceAndComma();
    }
    s->dashArray = std::move(list);
}

void ApplyDashOffset(const std::string&, const std::string& value, bool inherit,
                     const ComputedStyle& parent, ComputedStyle* s) {
    Length l;
    if (inherit)
        s->dashOffset = parent.dashOffset;
    else if (ParseLength(value, &l))
        s->dashOffset = l;
}

void ApplyVisibility(const std::string&, const std::string& value, bool inherit,
                     const ComputedStyle& parent, ComputedStyle* s) {
    // `collapse` is treated like `hidden`; the setting inherits, so a child may turn itself
    // visible again.
    if (inherit)
        s->visible = parent.visible;
    else if (value == "visible")
        s->visible = true;
    else if (value == "hidden" || value == "collapse")
        s->visible = false;
}

// optimizeSpeed, pixelated and crisp-edges ask for the nearest pixel; anything else (auto,
// optimizeQuality, smooth) for smooth sampling.
void ApplyImageRendering(const std::string&, const std::string& value, bool inherit,
                         const ComputedStyle& parent, ComputedStyle* s) {
    if (inherit)
        s->smoothImages = parent.smoothImages;
    else
        s->smoothImages =
            !(value == "optimizeSpeed" || value == "pixelated" || value == "crisp-edges");
}

void ApplyDisplay(const std::string&, const std::string& value, bool, const ComputedStyle&,
                  ComputedStyle* s) {
    // Layout keywords such as `inline` and `block` make no difference here; only whether the
    // element is shown is kept.
    s->display = value != "none";
}

void ApplyOverflow(const std::string&, const std::string& value, bool, const ComputedStyle&,
                   ComputedStyle* s) {
    // `auto` counts as visible, while `scroll` is handled like `hidden`.
    s->overflowVisible = !(value.empty() || value == "hidden" || value == "scroll");
}

// The style keeps only the id of the reference, without looking the target up. Text after the
// closing parenthesis is read into `rest` and ignored.
void ApplyClipPath(const std::string&, const std::string& value, bool, const ComputedStyle&,
                   ComputedStyle* s) {
    std::string id, rest;
    if (value == "none")
        s->clipPath.clear();
    else if (ParseUrlReference(value, &id, &rest))
        s->clipPath = std::move(id);
}

void ApplyMask(const std::string&, const std::string& value, bool, const ComputedStyle&,
               ComputedStyle* s) {
    std::string id, rest;
    if (value == "none")
        s->mask.clear();
    else if (ParseUrlReference(value, &id, &rest))
        s->mask = std::move(id);
}

void ApplyMaskType(const std::string&, const std::string& value, bool, const ComputedStyle&,
                   ComputedStyle* s) {
    if (value == "alpha")
        s->maskAlpha = true;
    else if (value == "luminance")
        s->maskAlpha = false;
}

void ApplyBlendMode(const std::string&, const std::string& value, bool, const ComputedStyle&,
                    ComputedStyle* s) {
    ParseBlendMode(value, &s->blendMode);
}

void ApplyIsolation(const std::string&, const std::string& value, bool, const ComputedStyle&,
                    ComputedStyle* s) {
    if (value == "isolate")
        s->isolate = true;
    else if (value == "auto")
        s->isolate = false;
}

// marker-start, marker-mid, marker-end, and `marker` setting all three.
void ApplyMarker(const std::string& name, const std::string& value, bool inherit,
                 const ComputedStyle& parent, ComputedStyle* s) {
    std::string parsed, rest;
    // Returning before any marker is touched makes `marker` set all three or none. For "none"
    // `parsed` stays empty, and an empty id is how no marker is stored.
    if (!inherit && value != "none" && !ParseUrlReference(value, &parsed, &rest)) return;
    const SharedText id(std::move(parsed));
    auto set = [&](SharedText& target, const SharedText& inherited) {
        target = inherit ? inherited : id;
    };
    // Three separate tests and not an else chain, since `marker` has to pass each of them.
    if (name == "marker-start" || name == "marker") set(s->markerStart, parent.markerStart);
    if (name == "marker-mid" || name == "marker") set(s->markerMid, parent.markerMid);
    if (name == "marker-end" || name == "marker") set(s->markerEnd, parent.markerEnd);
}

void ApplyPaintOrder(const std::string&, const std::string& value, bool inherit,
                     const ComputedStyle& parent, ComputedStyle* s) {
    if (inherit) {
        s->paintOrder = parent.paintOrder;
        return;
    }
    // Listed parts first, in their order; the rest follow in the normal order.
    std::string order;
    // Each word becomes one letter: f for fill, s for stroke, m for markers. "normal" is accepted
    // only when it stands alone; it leaves the loop with nothing collected, and the default order
    // is filled in below.
    TextCursor c(value);
    c.SkipSpace();
    while (!c.AtEnd()) {
        const std::string word = c.Word();
        c.SkipSpace();
        char part = 0;
        if (word == "fill")
            part = 'f';
        else if (word == "stroke")
            part = 's';
        else if (word == "markers")
            part = 'm';
        else if (word == "normal" && order.empty() && c.AtEnd())
            break;
        else
            return;  // Invalid: keep the inherited order.
        // A part named twice makes the whole value invalid, which also keeps the stored order free
        // of repeated letters.
        if (order.find(part) != std::string::npos) return;
        order.push_back(part);
    }
    // Completes the order to exactly three different letters: "stroke" gives "sfm" and "markers"
    // gives "mfs". An empty value or "normal" gives "fsm".
    for (char part : std::string("fsm"))
        if (order.find(part) == std::string::npos) order.push_back(part);
    s->paintOrder = order;
}

void ApplyTransform(const std::string&, const std::string& value, bool, const ComputedStyle&,
                    ComputedStyle* s) {
    Matrix m;
    // The flag is set for "none" as well, so that an explicit lack of transform, stored as the
    // identity matrix, can be told from there being no such declaration.
    s->hasCssTransform = true;
    s->cssTransform = value != "none" && ParseCssTransform(value, &m) ? m : Matrix{};
}

void ApplyTransformOrigin(const std::string&, const std::string& value, bool, const ComputedStyle&,
                          ComputedStyle* s) {
    if (!ParseTransformOrigin(value, &s->transformOrigin)) s->transformOrigin = TransformOrigin{};
}

// The result is stored in pixels, so children inherit a finished size and do not apply a relative
// one again. With a parent size of 16, "150%" gives 16 * 150 / 100 = 24.
void ApplyFontSize(const std::string&, const std::string& value, bool inherit,
                   const ComputedStyle& parent, ComputedStyle* s) {
    Length l;
    if (inherit) {
        s->fontSize = parent.fontSize;
    } else if (ParseLength(value, &l) && l.value >= 0) {
        if (l.unit == LengthUnit::Percent) {
            s->fontSize = parent.fontSize * l.value / 100.0f;
        } else {
            // Relative units are measured by the parent's size and not by s->fontSize, which may
            // already hold the result of an earlier declaration on this element and would compound
            // with it.
            LengthContext context;
            context.fontSize = parent.fontSize;
            s->fontSize = LengthToPixels(l, context);
        }
    }
}

// One row of the property table. Several rows may share a parser, which then tells them apart by
// the name it is passed.
struct Property {
    PropertyParser parse;
    // Only style sheets and style="" may set it (`transform` as a property, the `marker`
    // shorthand, mix-blend-mode, isolation); as an attribute it is not a presentation attribute.
    bool styleOnly;
};

// The properties we use; everything else in a declaration list (fonts, text, Inkscape
// extensions) is skipped with one hash lookup.
const std::unordered_map<std::string, Property>& Properties() {
    // Built on the first call and not changed afterwards, so pointers to its rows stay valid;
    // FindProperty hands them out and ComputeStyle keeps them beside the inline declarations.
    static const std::unordered_map<std::string, Property> kProperties = {
        {"fill", {ApplyPaint, false}},
        {"stroke", {ApplyPaint, false}},
        {"fill-opacity", {ApplyOpacity, false}},
        {"stroke-opacity", {ApplyOpacity, false}},
        {"opacity", {ApplyOpacity, false}},
        {"stop-opacity", {ApplyOpacity, false}},
        {"color", {ApplyColor, false}},
        {"stop-color", {ApplyStopColor, false}},
        {"fill-rule", {ApplyRule, false}},
        {"clip-rule", {ApplyRule, false}},
        {"stroke-width", {ApplyStrokeWidth, false}},
        {"stroke-linecap", {ApplyLineCap, false}},
        {"stroke-linejoin", {ApplyLineJoin, false}},
        {"stroke-miterlimit", {ApplyMiterLimit, false}},
        {"stroke-dasharray", {ApplyDashArray, false}},
        {"stroke-dashoffset", {ApplyDashOffset, false}},
        {"visibility", {ApplyVisibility, false}},
        {"image-rendering", {ApplyImageRendering, false}},
        {"display", {ApplyDisplay, false}},
        {"overflow", {ApplyOverflow, false}},
        {"clip-path", {ApplyClipPath, false}},
        {"mask", {ApplyMask, false}},
        {"mask-type", {ApplyMaskType, false}},
        {"mix-blend-mode", {ApplyBlendMode, true}},
        {"isolation", {ApplyIsolation, true}},
        {"filter", {ApplyFilter, false}},
        {"flood-color", {ApplyStopColor, false}},
        {"flood-opacity", {ApplyOpacity, false}},
        {"color-interpolation-filters", {ApplyColorInterpolationFilters, false}},
        {"marker-start", {ApplyMarker, false}},
        {"marker-mid", {ApplyMarker, false}},
        {"marker-end", {ApplyMarker, false}},
        {"marker", {ApplyMarker, true}},
        {"paint-order", {ApplyPaintOrder, false}},
        {"transform", {ApplyTransform, true}},
        {"transform-origin", {ApplyTransformOrigin, false}},
        {"font-size", {ApplyFontSize, false}},
    };
    return kProperties;
}

// Returns null for a property that is not in the table, which callers take as a reason to skip the
// declaration.
const Property* FindProperty(const std::string& name) {
    const auto it = Properties().find(name);
    return it == Properties().end() ? nullptr : &it->second;
}

// Calls `visit` with the name and value of each attribute that may be a presentation attribute,
// in document order: every one of an element with no more attributes than there are properties,
// else only those naming a property, each found by a lookup, so that an element of a hundred
// thousand attributes (styled again for every <use> of it) costs little more than one of a few.
template <typename Visit>
void ForEachPresentationAttribute(const XmlElement& element, Visit visit) {
    if (element.attributes.size() <= Properties().size()) {
        for (const auto& a : element.attributes) visit(a.first, a.second);
        return;
    }
    // Holds pointers and not copies, so neither the element nor the table may change while the
    // visits run.
    std::vector<std::pair<const std::string*, const std::string*>> found;  // Value, name.
    for (const auto& property : Properties())
        if (const std::string* value = element.Attribute(property.first.c_str()))
            found.emplace_back(value, &property.first);
    // The values lie in the element's attribute list, so their addresses are in its order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // std::less orders any two pointers consistently, which a plain < does not promise for
        // unrelated objects.
        return std::less<const std::string*>()(a.first, b.first);
    });
    for (const auto& f : found) visit(*f.second, *f.first);
}

// Applies one declaration of property `p` (named `name`).
void ApplyProperty(const Property& p, const std::string& name, const std::string& rawValue,
                   const ComputedStyle& parent, ComputedStyle* s) {
    // Trimming comes first because the parsers, and the test for "inherit" here, compare whole
    // keywords exactly.
    const std::string value = Trim(rawValue);
    p.parse(name, value, value == "inherit", parent, s);
}

// Applies one declaration if it is of a property we use; `attribute`: it is a presentation
// attribute, which cannot set the style-only properties.
void Apply(const std::string& name, const std::string& rawValue, bool attribute,
           const ComputedStyle& parent, ComputedStyle* s) {
    const Property* p = FindProperty(name);
    if (p && !(attribute && p->styleOnly)) ApplyProperty(*p, name, rawValue, parent, s);
}

}  // namespace

// Runs on a fresh copy of the parent's style, so a field not listed here is inherited. A new
// property that does not inherit needs its initial value set here, or children would silently pick
// up the parent's.
void ComputedStyle::ResetNonInherited() {
    display = true;
    opacity = 1.0f;
    clipPath.clear();
    mask.clear();
    maskAlpha = false;
    blendMode = BlendMode::kNormal;
    isolate = false;
    stopColor = Rgba{0, 0, 0, 255};
    stopOpacity = 1.0f;
    filters.clear();
    floodColor = Rgba{0, 0, 0, 255};
    floodOpacity = 1.0f;
    overflowVisible = false;
    hasCssTransform = false;
    cssTransform = Matrix{};
    transformOrigin = TransformOrigin{};
}

// For `url("#a") red` this gives the id "a" and the rest " red", with its leading space left in.
// Both outputs are untouched when it returns false.
bool ParseUrlReference(const std::string& value, std::string* id, std::string* rest) {
    const std::string v = Trim(value);
    if (v.compare(0, 4, "url(") != 0) return false;
    const size_t close = v.find(')');
    if (close == std::string::npos) return false;
    // The first closing parenthesis ends the reference. It lies at index 4 or later, past the
    // "url(" prefix, so the length cannot underflow: in "url(#a)" it is at 6, and two characters
    // are taken.
    std::string inner = Trim(v.substr(4, close - 4));
    if (inner.size() >= 2 && (inner[0] == '"' || inner[0] == '\''))
        inner = inner.substr(1, inner.size() - 2);
    // Only references within the same document count; one that names another file before the # is
    // refused.
    if (inner.empty() || inner[0] != '#') return false;
    *id = inner.substr(1);
    *rest = v.substr(close + 1);
    return true;
}

// `bytes` may be null; otherwise the amount of style text handled is added to what it already
// holds, so a caller can keep a running total over many elements.
ComputedStyle ComputeStyle(const XmlElement& element, const ComputedStyle& parent,
                           const StyleSheet& sheet, size_t* bytes) {
    size_t read = 0;
    ComputedStyle s = parent;
    s.ResetNonInherited();
    // Only declarations of properties we use are kept, with their property: a style="" of
    // millions of others would otherwise take tens of times its size.
    std::vector<std::pair<const Property*, CssDeclaration>> inlineStyle;
    if (const std::string* style = element.Attribute("style")) {
        read += style->size();
        ReadDeclarations(*style, [&inlineStyle](CssDeclaration&& d) {
            if (const Property* p = FindProperty(d.name)) inlineStyle.emplace_back(p, std::move(d));
            return true;
        });
    }
    // These point to declarations owned elsewhere and are used only during this call. They are
    // applied in the order Match lists them, so among those of equal importance the last one wins.
    std::vector<const CssDeclaration*> sheetDecls;
    if (!sheet.Empty()) sheet.Match(element, &sheetDecls);

    // In cascade order, twice: `color` alone first, since currentColor elsewhere on the same
    // element refers to it, then everything.
    for (int pass = 0; pass < 2; ++pass) {
        auto apply = [&](const std::string& n, const std::string& v, bool attribute) {
            // Counted in the second pass only, so that `color` is not counted twice. Inline values
            // are left out because the whole style text was counted above.
            if (pass == 1) read += v.size();
            if (pass == 1 || n == "color") Apply(n, v, attribute, parent, &s);
        };
        // Takes the row found while reading the style text, which saves a second lookup. Inline
        // declarations may set style-only properties, so that check is not needed.
        auto applyInline = [&](bool important) {
            for (const auto& [property, d] : inlineStyle)
                if (d.important == important && (pass == 1 || d.name == "color"))
                    ApplyProperty(*property, d.name, d.value, parent, &s);
        };
        // Each later step overrides the ones before: attributes, sheet, inline, then important
        // sheet and important inline declarations. With fill="red", a sheet's `fill: blue
        // !important` and an inline `fill: green`, the fill goes red, green, blue and ends blue.
        ForEachPresentationAttribute(
            element, [&](const std::string& n, const std::string& v) { apply(n, v, true); });
        for (const CssDeclaration* d : sheetDecls)
            if (!d->important) apply(d->name, d->value, false);
        applyInline(false);
        for (const CssDeclaration* d : sheetDecls)
            if (d->important) apply(d->name, d->value, false);
        applyInline(true);
    }
    if (bytes) *bytes += read;
    return s;
}

namespace {

// Compares fields the paint's kind does not use as well, so two paints that would look alike may
// still count as different.
bool SamePaint(const PaintSpec& a, const PaintSpec& b) {
    return a.kind == b.kind && a.color == b.color && a.url.SameAs(b.url) &&
           a.fallbackKind == b.fallbackKind && a.fallbackColor == b.fallbackColor &&
           a.hasFallback == b.hasFallback;
}

// Units are not converted: 1in and 96px count as different.
bool SameLength(const Length& a, const Length& b) {
    return a.value == b.value && a.unit == b.unit;
}

bool SameMatrix(const Matrix& a, const Matrix& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

// Only the first `count` positions carry data, so entries beyond them are not compared.
bool SameOrigin(const TransformOrigin& a, const TransformOrigin& b) {
    if (a.set != b.set || a.count != b.count) return false;
    for (size_t i = 0; i < a.count; ++i) {
        const TransformOrigin::Position &p = a.positions[i], &q = b.positions[i];
        if (p.axis != q.axis || p.isFraction != q.isFraction || p.fraction != q.fraction ||
            !SameLength(p.length, q.length))
            return false;
    }
    return true;
}

}  // namespace

// A property added to ComputedStyle has to be added here too, or styles that differ in it would
// pass for the same. Numbers are compared exactly, without a tolerance, so a tiny difference makes
// two styles distinct.
bool SameStyle(const ComputedStyle& a, const ComputedStyle& b) {
    return SamePaint(a.fill, b.fill) && SamePaint(a.stroke, b.stroke) &&
           a.fillOpacity == b.fillOpacity && a.strokeOpacity == b.strokeOpacity &&
           a.fillRule == b.fillRule && a.clipRule == b.clipRule &&
           SameLength(a.strokeWidth, b.strokeWidth) && a.lineCap == b.lineCap &&
           a.lineJoin == b.lineJoin && a.miterLimit == b.miterLimit &&
           a.dashArray.SameAs(b.dashArray) && SameLength(a.dashOffset, b.dashOffset) &&
           a.visible == b.visible && a.smoothImages == b.smoothImages && a.color == b.color &&
           a.fontSize == b.fontSize && a.markerStart.SameAs(b.markerStart) &&
           a.markerMid.SameAs(b.markerMid) && a.markerEnd.SameAs(b.markerEnd) &&
           a.paintOrder == b.paintOrder && a.linearRgbFilters == b.linearRgbFilters &&
           a.display == b.display && a.opacity == b.opacity && a.clipPath.SameAs(b.clipPath) &&
           a.mask.SameAs(b.mask) && a.maskAlpha == b.maskAlpha && a.blendMode == b.blendMode &&
           a.isolate == b.isolate && a.stopColor == b.stopColor &&
           a.stopOpacity == b.stopOpacity && a.filters.SameAs(b.filters) &&
           a.floodColor == b.floodColor && a.floodOpacity == b.floodOpacity &&
           a.overflowVisible == b.overflowVisible && a.hasCssTransform == b.hasCssTransform &&
           SameMatrix(a.cssTransform, b.cssTransform) &&
           SameOrigin(a.transformOrigin, b.transformOrigin);
}

}  // namespace svg

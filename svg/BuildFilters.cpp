/*
 * Turns a style's filter list into Filter objects linked through `next`. ResolveFilter measures
 * the content in user space, then sends each url entry to BuildFilter, which reads a <filter>
 * element, and each other entry to BuildFunction, which makes a single primitive. Within a Filter
 * the primitives stand in document order, and an input is either the index of an earlier one or a
 * negative constant for a standard input. One budget of primitives is shared by the whole list. If
 * an entry yields no filter, the whole call returns false.
 */
#include "BuildFilters.h"

#include <cmath>
#include <map>

#include "BlendModes.h"
#include "BuildFilterImages.h"
#include "BuildGeometry.h"

namespace svg {

namespace {

using Primitive = FilterPrimitive;

// The <filter> and the elements its `href` chain names, nearest first.
std::vector<const XmlElement*> HrefChain(BuildContext& context, const XmlElement& filter) {
    // The filter itself comes first, so the chain has at least one element and callers may use
    // front().
    std::vector<const XmlElement*> chain{&filter};
    for (const XmlElement* e = context.Href(filter); e && LocalName(*e) == "filter";
         e = context.Href(*e)) {
        // This test comes before the length check, so a short cycle just ends the chain and does
        // not fail the build.
        for (const XmlElement* seen : chain)
            if (seen == e) return chain;
        // The limit counts the links after the first element: with a limit of 2, a filter and two
        // more are accepted and a third link fails.
        if (chain.size() > context.limits.maxFilterHref) {
            context.Fail("filter href chain too long");
            return chain;
        }
        chain.push_back(e);
    }
    return chain;
}

// Lengths of the filter region or a primitive subregion, in either unit system.
struct Units {
    const BuildContext& context;
    bool boundingBox;
    // Read for bounding-box units; BuildFilter turns away a box without area before it resolves
    // anything in them.
    Box bbox;

    // An x, y, width or height; `fallback` (user units) when missing or malformed.
    float Resolve(const std::string* text, Axis axis, bool position, float fallback) const {
        Length l;
        if (!text || !ParseLength(*text, &l)) return fallback;
        if (!boundingBox) return context.ToPixels(l, axis);
        const float side = axis == Axis::kX ? bbox.Width() : bbox.Height();
        const float origin = axis == Axis::kX ? bbox.x0 : bbox.y0;
        // A position starts at the box's edge and a size does not. On a box with x0 = 10 and width
        // 200, an x of 0.25 gives 10 + 50 = 60, while a width of 0.25 gives 50.
        return (position ? origin : 0.0f) + context.BoxFraction(l) * side;
    }
    // A number along an axis (stdDeviation, dx, radius): a fraction of the box's side for
    // bounding-box units.
    float Scale(float v, Axis axis) const {
        // One number can mean two distances: 0.05 on a 200 by 100 box is 10 along x and 5 along y.
        if (!boundingBox) return v;
        return v * (axis == Axis::kX ? bbox.Width() : bbox.Height());
    }
};

std::vector<float> Numbers(const XmlElement& e, const char* name) {
    // The result is empty for a missing attribute and for a malformed one; a list that parses
    // partway is dropped whole.
    std::vector<float> v;
    if (const std::string* text = e.Attribute(name))
        if (!ParseNumberList(*text, &v)) v.clear();
    return v;
}

float Number(const XmlElement& e, const char* name, float fallback) {
    float v;
    const std::string* text = e.Attribute(name);
    // `v` is read after a successful parse, never before, as it starts uninitialised. Infinity and
    // NaN take the fallback too.
    return text && ParseNumber(*text, &v) && std::isfinite(v) ? v : fallback;
}

// A pair of numbers "a [b]"; the second is the first when missing.
bool Pair(const XmlElement& e, const char* name, float fallback, float* a, float* b) {
    std::vector<float> v = Numbers(e, name);
    // Numbers returns an empty list for missing and malformed alike, so the attribute is looked up
    // again: missing succeeds with the fallback, malformed returns false.
    if (!e.Attribute(name)) {
        *a = *b = fallback;
        return true;
    }
    if (v.empty() || v.size() > 2) return false;
    *a = v[0];
    *b = v.size() == 2 ? v[1] : v[0];
    // On a non-finite number both outputs are already written, so callers must reset them when
    // this returns false.
    return std::isfinite(*a) && std::isfinite(*b);
}

Rgba FloodColor(const ComputedStyle& style) {
    Rgba c = style.floodColor;
    // Opacity scales the colour's own alpha: 200 at opacity 0.5 becomes 100. The clamp keeps the
    // product within the original alpha, so the narrowing cast cannot wrap.
    c.a = uint8_t(std::lround(c.a * std::clamp(style.floodOpacity, 0.0f, 1.0f)));
    return c;
}

void Saturate(float s, float* m) {
    // Four rows of five: the weights of red, green, blue and alpha, then a constant. At s = 1 this
    // is the identity, at s = 0 the three colour rows are equal and give gray. Each colour row
    // sums to 1 for whatever s, so grays keep their value.
    const float v[20] = {0.213f + 0.787f * s,
                         0.715f - 0.715f * s,
                         0.072f - 0.072f * s,
                         0,
                         0,
                         0.213f - 0.213f * s,
                         0.715f + 0.285f * s,
                         0.072f - 0.072f * s,
                         0,
                         0,
                         0.213f - 0.213f * s,
                         0.715f - 0.715f * s,
                         0.072f + 0.928f * s,
                         0,
                         0,
                         0,
                         0,
                         0,
                         1,
                         0};
    std::copy(v, v + 20, m);
}

void HueRotate(float degrees, float* m) {
    // The angle is in degrees and the library functions take radians. At 0 degrees the matrix is
    // the identity; the cosine and sine terms of each colour row cancel out, so grays stay as they
    // are at other angles.
    const double r = double(degrees) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    const float v[20] = {0.213f + c * 0.787f - s * 0.213f,
                         0.715f - c * 0.715f - s * 0.715f,
                         0.072f - c * 0.072f + s * 0.928f,
                         0,
                         0,
                         0.213f - c * 0.213f + s * 0.143f,
                         0.715f + c * 0.285f + s * 0.140f,
                         0.072f - c * 0.072f - s * 0.283f,
                         0,
                         0,
                         0.213f - c * 0.213f - s * 0.787f,
                         0.715f - c * 0.715f + s * 0.715f,
                         0.072f + c * 0.928f + s * 0.072f,
                         0,
                         0,
                         0,
                         0,
                         0,
                         1,
                         0};
    std::copy(v, v + 20, m);
}

void LuminanceToAlpha(float* m) {
    // The colour rows stay zero, so the result is black with its alpha taken from the weighted
    // colour; entries 15 to 19 are the alpha row.
    std::fill(m, m + 20, 0.0f);
    m[15] = 0.2125f;
    m[16] = 0.7154f;
    m[17] = 0.0721f;
}

// The three colour rows of a matrix, the alpha row kept; `g` the unapplied part (1 - amount).
void MixedMatrix(const float (&full)[9], const float (&gray)[9], float g, float* m) {
    // Built in a zeroed local array, so alpha and constant columns of the colour rows are zero
    // whatever `m` held before.
    float v[20] = {};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            v[row * 5 + col] = full[row * 3 + col] + gray[row * 3 + col] * g;
    // Alpha passes through unchanged.
    v[18] = 1;
    std::copy(v, v + 20, m);
}

void Grayscale(float amount, float* m) {
    static const float kFull[9] = {0.2126f, 0.7152f, 0.0722f, 0.2126f, 0.7152f,
                                   0.0722f, 0.2126f, 0.7152f, 0.0722f};
    // This is the identity minus kFull, so a full unapplied part gives the identity. For an amount
    // of 0.25 the first entry is 0.2126 + 0.7874 * 0.75 = 0.80315.
    static const float kRest[9] = {0.7874f,  -0.7152f, -0.0722f, -0.2126f, 0.2848f,
                                   -0.0722f, -0.2126f, -0.7152f, 0.9278f};
    MixedMatrix(kFull, kRest, 1.0f - amount, m);
}

void Sepia(float amount, float* m) {
    static const float kFull[9] = {0.393f, 0.769f, 0.189f, 0.349f, 0.686f,
                                   0.168f, 0.272f, 0.534f, 0.131f};
    // Again the identity minus kFull: 0.393 + 0.607 = 1 on the diagonal and 0.769 - 0.769 = 0
    // beside it. Change one table and the other must follow.
    static const float kRest[9] = {0.607f,  -0.769f, -0.189f, -0.349f, 0.314f,
                                   -0.168f, -0.272f, -0.534f, 0.869f};
    MixedMatrix(kFull, kRest, 1.0f - amount, m);
}

Primitive::Transfer ReadTransfer(const XmlElement& f) {
    Primitive::Transfer t;
    const std::string* type = f.Attribute("type");
    if (!type) return t;
    t.values = Numbers(f, "tableValues");
    t.slope = Number(f, "slope", 1);
    t.intercept = Number(f, "intercept", 0);
    t.amplitude = Number(f, "amplitude", 1);
    t.exponent = Number(f, "exponent", 1);
    t.offset = Number(f, "offset", 0);
    // A table or discrete function without usable values keeps the default type, as does an
    // unknown keyword; the numbers read above are stored all the same.
    if ((*type == "table" || *type == "discrete") && !t.values.empty())
        t.type = *type == "table" ? Primitive::Transfer::kTable : Primitive::Transfer::kDiscrete;
    else if (*type == "linear")
        t.type = Primitive::Transfer::kLinear;
    else if (*type == "gamma")
        t.type = Primitive::Transfer::kGamma;
    return t;
}

// What a primitive's element describes, apart from its inputs and subregion. False for an
// element we do not draw.
bool ReadParameters(const XmlElement& e, const std::string& name, const ComputedStyle& style,
                    const Units& units, Primitive* p) {
    // `p` arrives freshly made, so what is not set here keeps its default. Inputs, subregion and
    // feImage content are left to BuildFilter, which gives up the whole filter when this returns
    // false.
    float a, b;
    if (name == "feGaussianBlur" || name == "feDropShadow") {
        const bool shadow = name == "feDropShadow";
        p->kind = shadow ? Primitive::kDropShadow : Primitive::kBlur;
        // A missing deviation is 2 for a shadow and 0 for a blur, but a malformed one is 0 on both
        // axes for either.
        if (!Pair(e, "stdDeviation", shadow ? 2.0f : 0.0f, &a, &b)) a = b = 0;
        // A negative deviation disables the blur like a zero one.
        p->sx = units.Scale(std::max(a, 0.0f), Axis::kX);
        p->sy = units.Scale(std::max(b, 0.0f), Axis::kY);
        if (shadow) {
            p->dx = units.Scale(Number(e, "dx", 2), Axis::kX);
            p->dy = units.Scale(Number(e, "dy", 2), Axis::kY);
            p->color = FloodColor(style);
        }
        if (const std::string* edge = e.Attribute("edgeMode")) {
            if (*edge == "duplicate") p->edge = Primitive::kEdgeDuplicate;
            if (*edge == "wrap") p->edge = Primitive::kEdgeWrap;
        }
    } else if (name == "feOffset") {
        p->kind = Primitive::kOffset;
        p->dx = units.Scale(Number(e, "dx", 0), Axis::kX);
        p->dy = units.Scale(Number(e, "dy", 0), Axis::kY);
    } else if (name == "feFlood") {
        p->kind = Primitive::kFlood;
        p->color = FloodColor(style);
    } else if (name == "feComposite") {
        p->kind = Primitive::kComposite;
        // The position in this table is the stored `mode` ("in" gives 1), so reordering the names
        // changes the meaning of the number. An unknown operator leaves the default.
        static const char* const kOps[] = {"over", "in", "out", "atop", "xor", "arithmetic"};
        if (const std::string* op = e.Attribute("operator"))
            for (int i = 0; i < 6; ++i)
                if (*op == kOps[i]) p->mode = i;
        const char* const kNames[] = {"k1", "k2", "k3", "k4"};
        for (int i = 0; i < 4; ++i) p->k[i] = Number(e, kNames[i], 0);
    } else if (name == "feMerge") {
        p->kind = Primitive::kMerge;
    } else if (name == "feBlend") {
        p->kind = Primitive::kBlend;
        BlendMode mode = BlendMode::kNormal;
        // The return value can be ignored, because an unknown keyword leaves `mode` at normal.
        if (const std::string* keyword = e.Attribute("mode")) ParseBlendMode(*keyword, &mode);
        p->mode = int(mode);
    } else if (name == "feColorMatrix") {
        p->kind = Primitive::kColorMatrix;
        const std::string* type = e.Attribute("type");
        const std::vector<float> values = Numbers(e, "values");
        // An unknown type is the default one, matrix.
        if (type && *type == "saturate") {
            // Unless there is exactly one value, 1 is used, which is the identity; a negative
            // value is raised to 0, which is gray.
            Saturate(values.size() == 1 ? std::max(values[0], 0.0f) : 1.0f, p->matrix);
        } else if (type && *type == "hueRotate") {
            HueRotate(values.size() == 1 ? values[0] : 0.0f, p->matrix);
        } else if (type && *type == "luminanceToAlpha") {
            LuminanceToAlpha(p->matrix);
        } else if (values.size() == 20) {
            // A list of any other length is ignored and the primitive keeps its default matrix.
            std::copy(values.begin(), values.end(), p->matrix);
        }
    } else if (name == "feComponentTransfer") {
        p->kind = Primitive::kComponentTransfer;
        static const char* const kFuncs[] = {"feFuncR", "feFuncG", "feFuncB", "feFuncA"};
        // When a channel's function appears twice the last one counts, even if it has no type and
        // so resets the channel to the default transfer.
        for (const auto& child : e.children)
            for (int i = 0; i < 4; ++i)
                if (LocalName(*child) == kFuncs[i]) p->transfer[i] = ReadTransfer(*child);
    } else if (name == "feMorphology") {
        p->kind = Primitive::kMorphology;
        // Any operator other than "dilate" is stored as 0.
        if (const std::string* op = e.Attribute("operator")) p->mode = *op == "dilate" ? 1 : 0;
        if (!Pair(e, "radius", 0, &a, &b)) a = b = 0;
        p->sx = units.Scale(std::max(a, 0.0f), Axis::kX);
        p->sy = units.Scale(std::max(b, 0.0f), Axis::kY);
    } else if (name == "feTile") {
        p->kind = Primitive::kTile;
    } else if (name == "feImage") {
        p->kind = Primitive::kImage;  // Its content needs the subregion: built by the caller.
    } else {
        return false;
    }
    return true;
}

// An `in` or `in2` value: a standard input, a named earlier result, or (missing or unknown
// name) the previous result.
int ReadInput(const XmlElement& e, const char* attribute, const std::map<std::string, int>& results,
              int previous) {
    // Standard names are tested before `results`, so a result that is given one of those names
    // cannot be reached.
    const std::string* in = e.Attribute(attribute);
    if (!in) return previous;
    // No background is kept and paints are not drawn apart, so the element's own drawing stands
    // in for the background and for its paints.
    if (*in == "SourceGraphic" || *in == "BackgroundImage" || *in == "FillPaint" ||
        *in == "StrokePaint")
        return Primitive::kSourceGraphic;
    if (*in == "SourceAlpha" || *in == "BackgroundAlpha") return Primitive::kSourceAlpha;
    // The map holds finished primitives alone, so a primitive that names itself or a later one
    // gets the previous result, and no cycle can form.
    const auto it = results.find(*in);
    return it == results.end() ? previous : it->second;
}

bool IsPrimitiveName(const std::string& name) {
    // The prefix alone decides, so an unknown "fe" element counts as a primitive and then makes
    // ReadParameters return false, while a <title> or <desc> is skipped.
    return name.compare(0, 2, "fe") == 0;
}

// A <filter> element as a Filter, or null when the element must not be drawn.
std::shared_ptr<Filter> BuildFilter(BuildContext& context, const XmlElement& element,
                                    const Matrix& m, const Box& bbox, size_t* budget) {
    const std::vector<const XmlElement*> chain = HrefChain(context, element);
    const std::string* fu = ChainAttribute(chain, "filterUnits");
    const std::string* pu = ChainAttribute(chain, "primitiveUnits");
    // The two defaults are opposite: the region is in box units unless "userSpaceOnUse" is given,
    // the primitives in user units unless "objectBoundingBox" is given. An unknown keyword gets
    // the default.
    const Units regionUnits{context, !fu || *fu != "userSpaceOnUse", bbox};
    const Units primitiveUnits{context, pu && *pu == "objectBoundingBox", bbox};
    if ((regionUnits.boundingBox || primitiveUnits.boundingBox) && !HasArea(bbox)) return nullptr;

    auto filter = std::make_shared<Filter>();
    filter->matrix = m;
    // The default region is the box, or the viewport, with a tenth added on each side: a box from
    // x = 50 with width 200 gives x = 30 and width 240. These values are already in user space,
    // and Resolve returns them unscaled.
    const float defaultX =
        regionUnits.boundingBox ? bbox.x0 - 0.1f * bbox.Width() : -0.1f * context.viewport.w;
    const float defaultY =
        regionUnits.boundingBox ? bbox.y0 - 0.1f * bbox.Height() : -0.1f * context.viewport.h;
    const float defaultW = 1.2f * (regionUnits.boundingBox ? bbox.Width() : context.viewport.w);
    const float defaultH = 1.2f * (regionUnits.boundingBox ? bbox.Height() : context.viewport.h);
    // Each attribute is searched for along the chain by itself, so x may come from one filter and
    // width from another. A malformed value on the nearest element gives the default and does not
    // pass the search on.
    const float x = regionUnits.Resolve(ChainAttribute(chain, "x"), Axis::kX, true, defaultX);
    const float y = regionUnits.Resolve(ChainAttribute(chain, "y"), Axis::kY, true, defaultY);
    const float w = regionUnits.Resolve(ChainAttribute(chain, "width"), Axis::kX, false, defaultW);
    const float h = regionUnits.Resolve(ChainAttribute(chain, "height"), Axis::kY, false, defaultH);
    // Negating the comparison rejects NaN sizes, and the sum is not finite if one of the four is
    // infinite or NaN, so a single test covers them.
    if (!(w > 0 && h > 0) || !std::isfinite(x + y + w + h)) return nullptr;
    filter->region = Box{x, y, x + w, y + h};

    // The primitives come from the first element of the chain that has any.
    const XmlElement* source = chain.front();
    // Primitives are taken from one element as a whole and not merged along the chain. If none has
    // any, the list stays empty and the function ends with null.
    for (const XmlElement* e : chain) {
        bool any = false;
        for (const auto& child : e->children) any = any || IsPrimitiveName(LocalName(*child));
        if (any) {
            source = e;
            break;
        }
    }
    // Inherited properties such as the flood colour come from where the <filter> that owns the
    // primitives stands, not from the element being filtered.
    const ComputedStyle filterStyle = context.StyleInDocument(*source);
    std::map<std::string, int> results;
    for (const auto& child : source->children) {
        const std::string name = LocalName(*child);
        if (!IsPrimitiveName(name)) continue;
        // The budget belongs to the caller and runs across the whole filter list, so naming one
        // filter twice spends its primitives twice.
        if (*budget == 0) {
            context.Fail("too many filter primitives");
            return nullptr;
        }
        --*budget;
        const ComputedStyle style = context.styles.Style(*child, filterStyle);
        Primitive p;
        p.linearRgb = style.linearRgbFilters;
        if (!ReadParameters(*child, name, style, primitiveUnits, &p)) return nullptr;
        // Worked out before `p` is appended, so the last index is the primitive before this one;
        // the first primitive starts from the source graphic.
        const int previous = filter->primitives.empty() ? Primitive::kSourceGraphic
                                                        : int(filter->primitives.size()) - 1;
        // A merge takes one input per feMergeNode, in document order, and may end up with none.
        if (p.kind == Primitive::kMerge) {
            for (const auto& node : child->children)
                if (LocalName(*node) == "feMergeNode")
                    p.inputs.push_back(ReadInput(*node, "in", results, previous));
        } else if (p.kind != Primitive::kFlood && p.kind != Primitive::kImage) {
            // The order is fixed: "in" is input 0 and "in2" is input 1. Floods and images get no
            // inputs, so their subregion defaults to the filter region.
            p.inputs.push_back(ReadInput(*child, "in", results, previous));
            if (p.kind == Primitive::kComposite || p.kind == Primitive::kBlend)
                p.inputs.push_back(ReadInput(*child, "in2", results, previous));
        }
        // Missing sides of the subregion come from the union of the inputs' subregions, or
        // the filter region when an input is a standard one or there is none.
        Box fallback;
        // A single standard input settles the matter, replacing whatever union was gathered before
        // it.
        for (int input : p.inputs) {
            if (input < 0) {
                fallback = filter->region;
                break;
            }
            fallback.Add(filter->primitives[size_t(input)].subregion);
        }
        // A tile repeats its input's subregion, so inheriting that as its own would leave nowhere
        // to repeat into.
        if (fallback.Empty() || p.kind == Primitive::kTile) fallback = filter->region;
        // Each side falls back alone, so giving just x moves the box and does not trim it: with a
        // fallback from 0 to 100, x = 20 gives 20 to 120.
        const float sx = primitiveUnits.Resolve(child->Attribute("x"), Axis::kX, true, fallback.x0);
        const float sy = primitiveUnits.Resolve(child->Attribute("y"), Axis::kY, true, fallback.y0);
        const float sw =
            primitiveUnits.Resolve(child->Attribute("width"), Axis::kX, false, fallback.Width());
        const float sh =
            primitiveUnits.Resolve(child->Attribute("height"), Axis::kY, false, fallback.Height());
        // A size of zero or less leaves an empty box, but the primitive is still appended, so
        // later indices stay right.
        p.subregion = sw > 0 && sh > 0 ? Box{sx, sy, sx + sw, sy + sh} : Box{};
        if (p.kind == Primitive::kImage) {
            // This has to follow the subregion, which places the image. Null content is accepted;
            // a limit hit while building it shows in `failed` and ends the filter.
            p.content = BuildFilterImage(context, *child, style, m, p.subregion);
            if (context.failed) return nullptr;
        }
        filter->primitives.push_back(std::move(p));
        // Recorded after the append, so the index is this primitive's own. A repeated name
        // replaces the earlier one for the primitives that follow.
        if (const std::string* result = child->Attribute("result"))
            results[*result] = int(filter->primitives.size()) - 1;
    }
    if (filter->primitives.empty()) return nullptr;
    return filter;
}

// A filter function as a one-primitive filter over the content's box, grown by what the
// function spreads. Functions work in sRGB.
std::shared_ptr<Filter> BuildFunction(BuildContext& context, const FilterFunction& f,
                                      const Matrix& m, const Box& bbox) {
    auto filter = std::make_shared<Filter>();
    filter->matrix = m;
    Primitive p;
    p.linearRgb = false;
    // The function reads the graphic handed to its own filter; a sequence of functions is joined
    // later through `next`, not through inputs.
    p.inputs.push_back(Primitive::kSourceGraphic);
    float grow = 0;
    switch (f.kind) {
        case FilterFunction::kBlur:
        case FilterFunction::kDropShadow: {
            p.kind = f.kind == FilterFunction::kBlur ? Primitive::kBlur : Primitive::kDropShadow;
            p.sx = p.sy = std::max(0.0f, context.ToPixels(f.radius, Axis::kOther));
            p.dx = context.ToPixels(f.dx, Axis::kX);
            p.dy = context.ToPixels(f.dy, Axis::kY);
            p.color = f.color;
            // Three deviations cover the visible spread of a Gaussian, and the larger offset is
            // added on every side: a deviation of 4 with offsets 6 and -8 gives 12 + 8 = 20.
            grow = 3.0f * p.sx + std::max(std::fabs(p.dx), std::fabs(p.dy));
            break;
        }
        case FilterFunction::kBrightness:
        case FilterFunction::kContrast:
        case FilterFunction::kInvert:
        case FilterFunction::kOpacity:
            p.kind = Primitive::kComponentTransfer;
            for (int c = 0; c < 4; ++c) {
                Primitive::Transfer& t = p.transfer[c];
                // Opacity changes channel 3, alpha, and the other three functions change the
                // colour channels; a channel on the wrong side keeps its default transfer.
                if ((c == 3) != (f.kind == FilterFunction::kOpacity)) continue;
                if (f.kind == FilterFunction::kBrightness || f.kind == FilterFunction::kContrast) {
                    t.type = Primitive::Transfer::kLinear;
                    t.slope = f.amount;
                    // The intercept holds mid-gray in place: an amount of 2 gives slope 2 and
                    // intercept -0.5, so 0.5 stays 0.5 and 0.75 becomes 1.
                    if (f.kind == FilterFunction::kContrast) t.intercept = 0.5f - 0.5f * f.amount;
                } else {
                    t.type = Primitive::Transfer::kTable;
                    // The entries are the outputs for inputs 0 and 1. Inverting by 1 gives {1, 0},
                    // a full swap, while an opacity of 0.5 gives {0, 0.5}, which halves alpha.
                    t.values = f.kind == FilterFunction::kInvert
                                   ? std::vector<float>{f.amount, 1.0f - f.amount}
                                   : std::vector<float>{0.0f, f.amount};
                }
            }
            break;
        case FilterFunction::kGrayscale:
        case FilterFunction::kHueRotate:
        case FilterFunction::kSaturate:
        case FilterFunction::kSepia:
            p.kind = Primitive::kColorMatrix;
            if (f.kind == FilterFunction::kGrayscale) Grayscale(f.amount, p.matrix);
            if (f.kind == FilterFunction::kHueRotate) HueRotate(f.amount, p.matrix);
            if (f.kind == FilterFunction::kSaturate) Saturate(f.amount, p.matrix);
            if (f.kind == FilterFunction::kSepia) Sepia(f.amount, p.matrix);
            break;
        // ResolveFilter sends url entries to BuildFilter, so this case just completes the switch.
        case FilterFunction::kUrl: return nullptr;
    }
    if (bbox.Empty()) return nullptr;
    // A tenth of the box is added besides the spread: a box 100 wide with a spread of 20 grows by
    // 30 on each side, to 160.
    const float gx = 0.1f * bbox.Width() + grow, gy = 0.1f * bbox.Height() + grow;
    filter->region = Box{bbox.x0 - gx, bbox.y0 - gy, bbox.x1 + gx, bbox.y1 + gy};
    p.subregion = filter->region;
    filter->primitives.push_back(std::move(p));
    return filter;
}

}  // namespace

bool ResolveFilter(BuildContext& context, const ComputedStyle& style, const Matrix& m,
                   const Node& content, std::shared_ptr<const Filter>* out) {
    // True with a null `*out` means the content is drawn without a filter; false means a reference
    // or a filter could not be built.
    out->reset();
    if (style.filters.empty()) return true;
    Box bbox;
    Matrix inverse;
    // The inverse brings the content's bounds back to user space. If `m` has none the box stays
    // empty, which makes filter functions and box units fail below.
    if (m.Invert(&inverse)) bbox = NodeBounds(content, inverse);
    std::vector<std::shared_ptr<Filter>> filters;
    size_t budget = context.limits.maxFilterPrimitives;
    for (const FilterFunction& f : style.filters) {
        std::shared_ptr<Filter> filter;
        if (f.kind == FilterFunction::kUrl) {
            const XmlElement* e = context.Find(f.url);
            if (!e || LocalName(*e) != "filter") return false;
            // Met again inside its own feImage content: that content is drawn unfiltered.
            if (context.activeFilters.count(e)) return true;
            // Marked while the filter is built, because feImage content can lead back into this
            // function. Nothing returns between insert and erase, so a failed build is unmarked
            // too.
            context.activeFilters.insert(e);
            filter = BuildFilter(context, *e, m, bbox, &budget);
            context.activeFilters.erase(e);
        } else {
            if (budget == 0) return context.Fail("too many filter primitives");
            --budget;
            filter = BuildFunction(context, f, m, bbox);
        }
        if (!filter || context.failed) return false;
        filters.push_back(std::move(filter));
    }
    // Each filter is linked to the one after it, so the front one holds the rest. The list is not
    // empty here, as each pass of the loop either appended or returned, so `size() - 1` cannot
    // wrap.
    for (size_t i = filters.size() - 1; i > 0; --i) filters[i - 1]->next = filters[i];
    *out = filters.front();
    return true;
}

}  // namespace svg

#include "BuildPaintServers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "BuildGeometry.h"
#include "BuildStructure.h"
#include "BuildViewports.h"

namespace svg {

namespace {

// `first` and the elements its href chain names, as long as `accepts` their local names; an
// element met again ends the chain.
std::vector<const XmlElement*> HrefChain(const BuildContext& context, const XmlElement& first,
                                         bool (*accepts)(const std::string& name)) {
    std::vector<const XmlElement*> chain;
    std::unordered_set<const XmlElement*> seen;
    for (const XmlElement* e = &first; e && seen.insert(e).second; e = context.Href(*e)) {
        if (!accepts(LocalName(*e))) break;
        chain.push_back(e);
    }
    return chain;
}

bool IsGradient(const std::string& name) {
    return name == "linearGradient" || name == "radialGradient";
}
bool IsPattern(const std::string& name) {
    return name == "pattern";
}

// The stops of the first gradient in the chain that has any, offsets clamped and non-decreasing.
// Stops inherit from their gradient (color for currentColor, inherit values).
std::vector<GradientStop> GradientStops(const BuildContext& context,
                                        const std::vector<const XmlElement*>& chain) {
    std::vector<GradientStop> stops;
    for (const XmlElement* e : chain) {
        const ComputedStyle base = context.StyleInDocument(*e);
        for (const auto& child : e->children) {
            if (LocalName(*child) != "stop") continue;
            const ComputedStyle st = context.styles.Style(*child, base);
            GradientStop stop;
            if (const std::string* o = child->Attribute("offset")) {
                Length l;
                if (ParseLength(*o, &l) &&
                    (l.unit == LengthUnit::None || l.unit == LengthUnit::Percent))
                    stop.offset = l.unit == LengthUnit::Percent ? l.value / 100.0f : l.value;
            }
            stop.offset = std::clamp(stop.offset, 0.0f, 1.0f);
            if (!stops.empty()) stop.offset = std::max(stop.offset, stops.back().offset);
            stop.color = st.stopColor;
            stop.color.a = uint8_t(std::lround(st.stopColor.a * st.stopOpacity));
            stops.push_back(stop);
        }
        if (!stops.empty()) break;
    }
    return stops;
}

}  // namespace

// What a gradient takes from its href chain, the same at every reference: its stops, the
// attributes of the chain and its own style (for transform-origin).
struct GradientSource {
    static constexpr const char* kGeometry[] = {"cx", "cy", "r",  "fx", "fy",
                                                "fr", "x1", "y1", "x2", "y2"};
    bool radial = false;
    std::vector<GradientStop> stops;
    const std::string* units = nullptr;
    const std::string* spread = nullptr;
    Matrix transform;  // gradientTransform; identity when missing or malformed.
    // From gradients of the same kind only, in kGeometry's order.
    const std::string* geometry[std::size(kGeometry)] = {};
    ComputedStyle style;

    const std::string* Geometry(const char* name) const {
        for (size_t i = 0; i < std::size(kGeometry); ++i)
            if (std::strcmp(kGeometry[i], name) == 0) return geometry[i];
        return nullptr;
    }
};

namespace {

// Units, transform, spread and stops come from any gradient in the chain; geometry only from
// gradients of the same kind.
std::shared_ptr<const GradientSource> FindGradientSource(const BuildContext& context,
                                                         const XmlElement& first) {
    const std::vector<const XmlElement*> chain = HrefChain(context, first, IsGradient);
    auto source = std::make_shared<GradientSource>();
    source->radial = LocalName(first) == "radialGradient";
    source->stops = GradientStops(context, chain);
    source->units = ChainAttribute(chain, "gradientUnits");
    source->spread = ChainAttribute(chain, "spreadMethod");
    if (const std::string* t = ChainAttribute(chain, "gradientTransform")) {
        if (!ParseTransform(*t, &source->transform)) source->transform = Matrix{};
    }
    for (size_t i = 0; i < std::size(GradientSource::kGeometry); ++i)
        for (const XmlElement* e : chain)
            if ((LocalName(*e) == "radialGradient") == source->radial)
                if (const std::string* v = e->Attribute(GradientSource::kGeometry[i])) {
                    source->geometry[i] = v;
                    break;
                }
    source->style = context.StyleInDocument(first);
    return source;
}

const GradientSource& SourceOf(BuildContext& context, const XmlElement& first) {
    std::shared_ptr<const GradientSource>& source = context.gradientSources[&first];
    if (!source) source = FindGradientSource(context, first);
    return *source;
}

// Null when the gradient paints nothing (no stops, an empty bounding box for its units).
std::shared_ptr<Gradient> BuildGradient(BuildContext& context, const XmlElement& first,
                                        const Box& bbox) {
    const GradientSource& source = SourceOf(context, first);
    auto g = std::make_shared<Gradient>();
    g->radial = source.radial;
    auto geometry = [&](const char* name) { return source.Geometry(name); };
    g->stops = source.stops;
    if (g->stops.empty()) return nullptr;
    const std::string* unitsText = source.units;
    const bool userSpace = unitsText && *unitsText == "userSpaceOnUse";
    if (const std::string* s = source.spread) {
        if (*s == "reflect")
            g->spread = Spread::kReflect;
        else if (*s == "repeat")
            g->spread = Spread::kRepeat;
    }
    Matrix gt = source.transform;
    auto coord = [&](const char* name, Axis axis, float fallbackFraction) {
        const std::string* text = geometry(name);
        Length l;
        const bool ok = text && ParseLength(*text, &l);
        if (userSpace) {
            if (ok) return context.ToPixels(l, axis);
            const float base = axis == Axis::kX   ? context.viewport.w
                               : axis == Axis::kY ? context.viewport.h
                                                  : context.viewport.Diagonal();
            return fallbackFraction * base;
        }
        return ok ? context.BoxFraction(l) : fallbackFraction;
    };
    if (g->radial) {
        g->cx = coord("cx", Axis::kX, 0.5f);
        g->cy = coord("cy", Axis::kY, 0.5f);
        g->r = coord("r", Axis::kOther, 0.5f);
        g->fx = geometry("fx") ? coord("fx", Axis::kX, 0.5f) : g->cx;
        g->fy = geometry("fy") ? coord("fy", Axis::kY, 0.5f) : g->cy;
        g->fr = std::max(0.0f, coord("fr", Axis::kOther, 0.0f));
        if (!(g->r > 0)) {
            // Zero radius paints the last stop colour.
            g->stops.erase(g->stops.begin(), g->stops.end() - 1);
            return g;
        }
        // A focal point outside the end circle makes a cone, as SVG 2 draws it.
    } else {
        g->x1 = coord("x1", Axis::kX, 0.0f);
        g->y1 = coord("y1", Axis::kY, 0.0f);
        g->x2 = coord("x2", Axis::kX, 1.0f);
        g->y2 = coord("y2", Axis::kY, 0.0f);
    }
    // transform-origin is the gradient's own, in its own coordinates.
    gt = context.AboutOrigin(gt, source.style);
    if (userSpace) {
        g->toUser = gt;
    } else {
        if (!HasArea(bbox)) return nullptr;
        g->toUser = Matrix{bbox.Width(), 0, 0, bbox.Height(), bbox.x0, bbox.y0} * gt;
    }
    return g;
}

// Null with *usable = false when the pattern paints nothing (no content, an empty tile);
// null with *usable = true when the fallback colour applies instead (an empty bounding box
// where its units need one, or the pattern inside its own content).
std::shared_ptr<Pattern> BuildPattern(BuildContext& context, const XmlElement& first,
                                      const Box& bbox, bool* usable) {
    *usable = false;
    const std::vector<const XmlElement*> chain = HrefChain(context, first, IsPattern);
    auto attr = [&](const char* name) { return ChainAttribute(chain, name); };
    // The content comes from the first pattern in the chain with child elements.
    const XmlElement* content = nullptr;
    for (const XmlElement* e : chain)
        if (!e->children.empty()) {
            content = e;
            break;
        }
    if (!content) return nullptr;
    const std::string* units = attr("patternUnits");
    const std::string* contentUnits = attr("patternContentUnits");
    const bool userSpace = units && *units == "userSpaceOnUse";
    const bool contentInBox = contentUnits && *contentUnits == "objectBoundingBox";
    float vb[4];
    const bool hasViewBox = ParseViewBox(attr("viewBox"), vb);
    if ((!userSpace || (contentInBox && !hasViewBox)) && !HasArea(bbox)) {
        *usable = true;  // Nothing to fit the tile to: the fallback colour paints.
        return nullptr;
    }
    // A length in user units, or a fraction of the bounding box's extent; missing is 0.
    auto extent = [&](const char* name, Axis axis) {
        const std::string* text = attr(name);
        Length l;
        if (!text || !ParseLength(*text, &l)) return 0.0f;
        if (userSpace) return context.ToPixels(l, axis);
        return context.BoxFraction(l) * (axis == Axis::kX ? bbox.Width() : bbox.Height());
    };
    auto coord = [&](const char* name, Axis axis) {
        const float origin = userSpace ? 0.0f : axis == Axis::kX ? bbox.x0 : bbox.y0;
        return origin + extent(name, axis);
    };
    auto pattern = std::make_shared<Pattern>();
    pattern->width = extent("width", Axis::kX);
    pattern->height = extent("height", Axis::kY);
    if (!(pattern->width > 0 && pattern->height > 0) || !std::isfinite(pattern->width) ||
        !std::isfinite(pattern->height))
        return nullptr;
    Matrix transform;
    if (const std::string* t = attr("patternTransform")) {
        if (!ParseTransform(*t, &transform)) transform = Matrix{};
    }
    // transform-origin is the pattern's own (not taken from the href chain).
    transform = context.AboutOrigin(transform, context.StyleInDocument(first));
    pattern->toUser = transform * Matrix::Translate(coord("x", Axis::kX), coord("y", Axis::kY));
    // Content coordinates: the viewBox fitted to the tile, else user units or fractions of
    // the bounding box, from the tile's corner.
    Matrix contentMatrix;
    if (hasViewBox) {
        contentMatrix = ViewBoxMatrix(vb, ParseAspectRatio(attr("preserveAspectRatio")),
                                      pattern->width, pattern->height);
    } else if (contentInBox) {
        contentMatrix = Matrix::Scale(bbox.Width(), bbox.Height());
    }
    *usable = true;
    if (!context.activePatterns.insert(content).second) return nullptr;  // Inside its own content.
    {
        ViewportScope scope(context, hasViewBox ? Viewport{vb[2], vb[3]} : context.viewport);
        BuildChildren(context, *content, context.StyleInDocument(*content), contentMatrix,
                      &pattern->content);
    }
    context.activePatterns.erase(content);
    if (pattern->content.children.empty()) {
        *usable = false;
        return nullptr;
    }
    return pattern;
}

}  // namespace

Paint ResolvePaint(BuildContext& context, const PaintSpec& request, float opacity,
                   const ComputedStyle& style, const Box& bbox, const Matrix* space) {
    Paint p;
    p.opacity = opacity;
    switch (request.kind) {
        case PaintSpec::kNone: return p;
        case PaintSpec::kColor:
            p.kind = Paint::kColor;
            p.color = request.color;
            return p;
        case PaintSpec::kCurrentColor:
            p.kind = Paint::kColor;
            p.color = style.color;
            return p;
        case PaintSpec::kContextFill:
        case PaintSpec::kContextStroke: {
            if (!context.contextPaints) return p;
            const PaintSpec& own = request.kind == PaintSpec::kContextFill
                                       ? context.contextPaints->fill
                                       : context.contextPaints->stroke;
            if (own.kind == PaintSpec::kUrl) {
                // Keeps the shape until the paint server is known.
                p.kind = Paint::kGradient;
                p.gradient = request.kind == PaintSpec::kContextFill
                                 ? context.contextPaints->fillPlaceholder
                                 : context.contextPaints->strokePlaceholder;
                return p;
            }
            return ResolvePaint(context, own, opacity, style, bbox);
        }
        case PaintSpec::kUrl: break;
    }
    const XmlElement* target = context.Find(request.url);
    if (target) {
        const std::string name = LocalName(*target);
        if (name == "linearGradient" || name == "radialGradient") {
            // A gradient that paints nothing is still a valid reference: no fallback.
            auto g = BuildGradient(context, *target, bbox);
            if (!g) return p;
            if (space) g->toUser = *space * g->toUser;
            if (g->stops.size() == 1) {
                p.kind = Paint::kColor;
                p.color = g->stops[0].color;
            } else {
                p.kind = Paint::kGradient;
                p.gradient = std::move(g);
            }
            return p;
        } else if (name == "pattern") {
            bool usable = true;
            auto pattern = BuildPattern(context, *target, bbox, &usable);
            if (pattern) {
                if (space) pattern->toUser = *space * pattern->toUser;
                p.kind = Paint::kPattern;
                p.pattern = std::move(pattern);
                return p;
            }
            if (!usable) return p;
        }
    }
    if (request.hasFallback && request.fallbackKind == PaintSpec::kColor) {
        p.kind = Paint::kColor;
        p.color = request.fallbackColor;
    }
    return p;
}

void ResolveContextPaints(BuildContext& context, Node* built, const Box& bbox, const Matrix& m) {
    const ContextPaints* paints = context.contextPaints;
    if (!paints || (!paints->fillPlaceholder && !paints->strokePlaceholder)) return;
    if (built->shape) {
        Shape& shape = *built->shape;
        for (Paint* target : {&shape.fill, &shape.stroke}) {
            if (target->kind != Paint::kGradient || !target->gradient) continue;
            const bool fill = target->gradient == paints->fillPlaceholder;
            if (!fill && target->gradient != paints->strokePlaceholder) continue;
            Matrix inverse;
            if (!shape.matrix.Invert(&inverse)) {
                *target = Paint{};
                continue;
            }
            const Matrix space = inverse * m;
            *target = ResolvePaint(context, fill ? paints->fill : paints->stroke, target->opacity,
                                   ComputedStyle{}, bbox, &space);
        }
    }
    for (Node& child : built->children) ResolveContextPaints(context, &child, bbox, m);
}

}  // namespace svg

#include "Builder.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "Css.h"
#include "Style.h"
#include "Values.h"

namespace svg {

namespace {

struct Viewport {
    float w = 100, h = 100;
    float Diagonal() const { return std::sqrt((w * w + h * h) / 2.0f); }
};

enum class Axis { kX, kY, kOther };

struct AspectRatio {
    float alignX = 0.5f, alignY = 0.5f;
    bool none = false;
    bool slice = false;
};

AspectRatio ParseAspectRatio(const std::string* text) {
    AspectRatio ar;
    if (!text) return ar;
    TextCursor c(*text);
    std::vector<std::string> words;
    c.SkipSpace();
    while (!c.AtEnd()) {
        const char* s = c.p;
        while (c.p < c.end && !std::isspace(static_cast<unsigned char>(*c.p))) ++c.p;
        words.emplace_back(s, size_t(c.p - s));
        c.SkipSpace();
    }
    size_t i = 0;
    if (i < words.size() && words[i] == "defer") ++i;
    if (i >= words.size()) return ar;
    const std::string& align = words[i++];
    if (align == "none") {
        ar.none = true;
    } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
        auto pos = [](const std::string& s) { return s == "Min" ? 0.0f : s == "Mid" ? 0.5f : s == "Max" ? 1.0f : -1.0f; };
        const float ax = pos(align.substr(1, 3)), ay = pos(align.substr(5, 3));
        if (ax < 0 || ay < 0) return AspectRatio{};
        ar.alignX = ax;
        ar.alignY = ay;
    } else {
        return AspectRatio{};
    }
    if (i < words.size() && words[i] == "slice") ar.slice = true;
    return ar;
}

// Maps the viewBox onto a viewport of w x h at the origin.
Matrix ViewBoxMatrix(const float vb[4], const AspectRatio& ar, float w, float h) {
    const float sx = w / vb[2], sy = h / vb[3];
    if (ar.none) return Matrix::Scale(sx, sy) * Matrix::Translate(-vb[0], -vb[1]);
    const float s = ar.slice ? std::max(sx, sy) : std::min(sx, sy);
    const float tx = (w - vb[2] * s) * ar.alignX, ty = (h - vb[3] * s) * ar.alignY;
    return Matrix::Translate(tx, ty) * Matrix::Scale(s, s) * Matrix::Translate(-vb[0], -vb[1]);
}

bool ParseViewBox(const std::string* text, float out[4]) {
    if (!text) return false;
    std::vector<float> v;
    if (!ParseNumberList(*text, &v) || v.size() != 4) return false;
    if (!(v[2] > 0 && v[3] > 0)) return false;
    for (int i = 0; i < 4; ++i) out[i] = v[size_t(i)];
    return true;
}

class Builder {
public:
    Builder(const XmlElement& root, float dpi, const std::vector<std::string>& languages, const BuildLimits& limits,
            std::string* error)
        : root_(root), dpi_(dpi), languages_(languages), limits_(limits), error_(error) {}

    bool Build(BuildResult* out) {
        if (LocalName(root_) != "svg") return Fail("the root element is not <svg>");
        Index(root_);
        ComputedStyle initial;
        const ComputedStyle rootStyle = ComputeStyle(root_, initial, sheet_);
        fontSize_ = rootFontSize_ = rootStyle.fontSize;

        // The drawing size: width/height in absolute units, else from the viewBox, else from
        // what the drawing covers.
        float vb[4];
        const bool hasViewBox = ParseViewBox(root_.Attribute("viewBox"), vb);
        auto absolute = [&](const char* name, float* v) {
            const std::string* text = root_.Attribute(name);
            Length l;
            if (!text || !ParseLength(*text, &l) || l.unit == LengthUnit::Percent) return false;
            *v = LengthToPixels(l, dpi_, 0);
            return true;
        };
        float w = 0, h = 0;
        const bool hasW = absolute("width", &w), hasH = absolute("height", &h);
        if (hasViewBox) {
            if (!hasW && !hasH) {
                w = vb[2];
                h = vb[3];
            } else if (!hasW) {
                w = h * vb[2] / vb[3];
            } else if (!hasH) {
                h = w * vb[3] / vb[2];
            }
        }
        const bool fromBounds = !hasViewBox && (!hasW || !hasH);
        Matrix base;
        if (hasViewBox) base = ViewBoxMatrix(vb, ParseAspectRatio(root_.Attribute("preserveAspectRatio")), w, h);
        viewport_ = hasViewBox ? Viewport{vb[2], vb[3]} : Viewport{hasW ? w : 100.0f, hasH ? h : 100.0f};

        auto tree = std::make_unique<RenderTree>();
        tree->root.opacity = rootStyle.opacity;
        tree->root.clip = ResolveClip(rootStyle, root_, base, nullptr);
        if (rootStyle.display) BuildChildren(root_, rootStyle, base, &tree->root);
        if (failed_) return false;
        if (fromBounds) {
            const Box b = NodeBounds(tree->root, Matrix{});
            if (!hasW) w = b.Empty() ? 0 : b.x1;
            if (!hasH) h = b.Empty() ? 0 : b.y1;
        }
        if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)))
            return Fail("the drawing has no positive finite size");
        out->tree = std::move(tree);
        out->width = w;
        out->height = h;
        return true;
    }

private:
    bool Fail(const char* why) {
        if (error_ && !failed_) *error_ = why;
        failed_ = true;
        return false;
    }

    void Index(const XmlElement& e) {
        if (const std::string* id = e.Attribute("id")) ids_.emplace(*id, &e);
        if (LocalName(e) == "style") {
            const std::string* type = e.Attribute("type");
            if (!type || type->empty() || *type == "text/css") sheet_.Parse(e.text);
        }
        for (const auto& child : e.children) Index(*child);
    }

    const XmlElement* Find(const std::string& id) const {
        auto it = ids_.find(id);
        return it == ids_.end() ? nullptr : it->second;
    }

    const XmlElement* Href(const XmlElement& e) const {
        const std::string* h = e.Attribute("xlink:href");
        if (!h) h = e.Attribute("href");
        if (!h || h->empty() || (*h)[0] != '#') return nullptr;
        return Find(h->substr(1));
    }

    float Len(const XmlElement& e, const char* name, Axis axis, float fallback) const {
        const std::string* text = e.Attribute(name);
        Length l;
        if (!text || !ParseLength(*text, &l)) return fallback;
        return ToPixels(l, axis);
    }

    float ToPixels(const Length& l, Axis axis) const {
        LengthContext context;
        context.dpi = dpi_;
        context.percentBase = axis == Axis::kX ? viewport_.w : axis == Axis::kY ? viewport_.h : viewport_.Diagonal();
        context.fontSize = fontSize_;
        context.rootFontSize = rootFontSize_;
        context.viewportWidth = viewport_.w;
        context.viewportHeight = viewport_.h;
        return LengthToPixels(l, context);
    }

    static Matrix ElementTransform(const XmlElement& e) {
        Matrix m;
        if (const std::string* t = e.Attribute("transform")) {
            if (!ParseTransform(*t, &m)) m = Matrix{};
        }
        return m;
    }

    // The transform with a style sheet's override and transform-origin applied.
    Matrix ElementTransform(const XmlElement& e, const ComputedStyle& style) const {
        Matrix m;
        if (style.cssTransform.empty()) m = ElementTransform(e);
        else if (style.cssTransform != "none" && !ParseCssTransform(style.cssTransform, &m)) m = Matrix{};
        return AboutOrigin(m, style);
    }

    // `m` applied about the style's transform-origin, in the current user space.
    Matrix AboutOrigin(const Matrix& m, const ComputedStyle& style) const {
        if (style.transformOrigin.empty()) return m;
        // One or two of: a length, a percentage, or left/center/right/top/bottom.
        // A missing coordinate is the centre.
        float origin[2] = {0.5f * viewport_.w, 0.5f * viewport_.h};
        TextCursor c(style.transformOrigin);
        c.SkipSpace();
        std::vector<std::string> words;
        while (!c.AtEnd() && words.size() < 3) {
            const char* start = c.p;
            while (c.p < c.end && !std::isspace(static_cast<unsigned char>(*c.p))) ++c.p;
            words.emplace_back(start, size_t(c.p - start));
            c.SkipSpace();
        }
        // Keywords name their axis; a vertical keyword first swaps the usual order.
        if (words.size() >= 2 && (words[0] == "top" || words[0] == "bottom")) std::swap(words[0], words[1]);
        for (size_t i = 0; i < words.size() && i < 2; ++i) {
            const std::string& word = words[i];
            int axis = int(i);
            float fraction = -1;
            if (word == "left") fraction = 0, axis = 0;
            else if (word == "right") fraction = 1, axis = 0;
            else if (word == "top") fraction = 0, axis = 1;
            else if (word == "bottom") fraction = 1, axis = 1;
            else if (word == "center") fraction = 0.5f;
            if (fraction >= 0) {
                origin[axis] = fraction * (axis == 0 ? viewport_.w : viewport_.h);
            } else {
                Length l;
                if (!ParseLength(word, &l)) return m;
                origin[axis] = ToPixels(l, axis == 0 ? Axis::kX : Axis::kY);
            }
        }
        return Matrix::Translate(origin[0], origin[1]) * m * Matrix::Translate(-origin[0], -origin[1]);
    }

    // ---- Geometry -------------------------------------------------------------------------

    bool ShapePath(const XmlElement& e, const std::string& name, Path* path) {
        if (name == "path") {
            const std::string* d = e.Attribute("d");
            if (!d) return false;
            if (!ParsePathData(*d, limits_.maxPathPoints, path)) {
                Fail("a path has too many points");
                return false;
            }
        } else if (name == "rect") {
            const float x = Len(e, "x", Axis::kX, 0), y = Len(e, "y", Axis::kY, 0);
            const float w = Len(e, "width", Axis::kX, 0), h = Len(e, "height", Axis::kY, 0);
            if (!(w > 0 && h > 0)) return false;
            float rx = Len(e, "rx", Axis::kX, -1), ry = Len(e, "ry", Axis::kY, -1);
            if (rx < 0 && ry < 0) rx = ry = 0;
            else if (rx < 0) rx = ry;
            else if (ry < 0) ry = rx;
            AddRect(path, x, y, w, h, std::min(rx, w / 2), std::min(ry, h / 2));
        } else if (name == "circle") {
            const float r = Len(e, "r", Axis::kOther, 0);
            if (!(r > 0)) return false;
            AddEllipse(path, Len(e, "cx", Axis::kX, 0), Len(e, "cy", Axis::kY, 0), r, r);
        } else if (name == "ellipse") {
            float rx = Len(e, "rx", Axis::kX, -1), ry = Len(e, "ry", Axis::kY, -1);
            if (rx < 0 && ry < 0) return false;
            if (rx < 0) rx = ry;  // "auto" radius follows the other one.
            if (ry < 0) ry = rx;
            if (!(rx > 0 && ry > 0)) return false;
            AddEllipse(path, Len(e, "cx", Axis::kX, 0), Len(e, "cy", Axis::kY, 0), rx, ry);
        } else if (name == "line") {
            path->MoveTo({Len(e, "x1", Axis::kX, 0), Len(e, "y1", Axis::kY, 0)});
            path->LineTo({Len(e, "x2", Axis::kX, 0), Len(e, "y2", Axis::kY, 0)});
        } else if (name == "polyline" || name == "polygon") {
            const std::string* pts = e.Attribute("points");
            if (!pts) return false;
            TextCursor c(*pts);
            c.SkipSpace();
            std::vector<float> v;
            while (!c.AtEnd()) {
                float f;
                if (!c.ReadNumber(&f)) break;  // Draw what came before an error.
                v.push_back(f);
                c.SkipSpaceAndComma();
                if (v.size() > limits_.maxPathPoints * 2) {
                    Fail("a polyline has too many points");
                    return false;
                }
            }
            if (v.size() < 4) return false;
            for (size_t i = 0; i + 1 < v.size(); i += 2) {
                if (i == 0) path->MoveTo({v[0], v[1]});
                else path->LineTo({v[i], v[i + 1]});
            }
            if (name == "polygon") path->Close();
        } else {
            return false;
        }
        totalPoints_ += path->points.size();
        if (totalPoints_ > limits_.maxTotalPoints) {
            Fail("the drawing has too many points");
            return false;
        }
        return !path->Empty();
    }

    // ---- Paint ----------------------------------------------------------------------------

    Paint ResolvePaint(const PaintSpec& request, float opacity, const ComputedStyle& style, const Box& bbox) {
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
            case PaintSpec::kUrl: break;
        }
        const XmlElement* target = Find(request.url);
        if (target) {
            const std::string name = LocalName(*target);
            if (name == "linearGradient" || name == "radialGradient") {
                bool usable = true;
                auto g = BuildGradient(*target, bbox, &usable);
                if (g) {
                    if (g->stops.size() == 1) {
                        p.kind = Paint::kColor;
                        p.color = g->stops[0].color;
                    } else {
                        p.kind = Paint::kGradient;
                        p.gradient = std::move(g);
                    }
                    return p;
                }
                if (!usable) return p;  // Valid reference that paints nothing.
            } else if (name == "pattern") {
                bool usable = true;
                auto pattern = BuildPattern(*target, bbox, &usable);
                if (pattern) {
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

    // Null with *usable = false when the gradient paints nothing (no stops, empty bounding box).
    std::shared_ptr<Gradient> BuildGradient(const XmlElement& first, const Box& bbox, bool* usable) {
        std::vector<const XmlElement*> chain;
        std::unordered_set<const XmlElement*> seen;
        for (const XmlElement* e = &first; e && seen.insert(e).second; e = Href(*e)) {
            const std::string n = LocalName(*e);
            if (n != "linearGradient" && n != "radialGradient") break;
            chain.push_back(e);
        }
        auto attr = [&](const char* name) -> const std::string* {
            for (const XmlElement* e : chain)
                if (const std::string* v = e->Attribute(name)) return v;
            return nullptr;
        };
        auto g = std::make_shared<Gradient>();
        g->radial = LocalName(first) == "radialGradient";
        // Geometry comes only from gradients of the same kind; units, transform, spread and stops
        // from any gradient in the chain.
        auto geometry = [&](const char* name) -> const std::string* {
            for (const XmlElement* e : chain)
                if ((LocalName(*e) == "radialGradient") == g->radial)
                    if (const std::string* v = e->Attribute(name)) return v;
            return nullptr;
        };
        // Stops come from the first gradient in the chain that has any.
        for (const XmlElement* e : chain) {
            // Stops inherit from their gradient (color for currentColor, inherit values).
            const ComputedStyle base = StyleInDocument(*e);
            for (const auto& child : e->children) {
                if (LocalName(*child) != "stop") continue;
                const ComputedStyle st = ComputeStyle(*child, base, sheet_);
                GradientStop stop;
                if (const std::string* o = child->Attribute("offset")) {
                    Length l;
                    if (ParseLength(*o, &l) && (l.unit == LengthUnit::None || l.unit == LengthUnit::Percent))
                        stop.offset = l.unit == LengthUnit::Percent ? l.value / 100.0f : l.value;
                }
                stop.offset = std::clamp(stop.offset, 0.0f, 1.0f);
                if (!g->stops.empty()) stop.offset = std::max(stop.offset, g->stops.back().offset);
                stop.color = st.stopColor;
                stop.color.a = uint8_t(std::lround(st.stopColor.a * st.stopOpacity));
                g->stops.push_back(stop);
            }
            if (!g->stops.empty()) break;
        }
        if (g->stops.empty()) {
            *usable = false;
            return nullptr;
        }
        const std::string* unitsText = attr("gradientUnits");
        const bool userSpace = unitsText && *unitsText == "userSpaceOnUse";
        if (const std::string* s = attr("spreadMethod")) {
            if (*s == "reflect") g->spread = Spread::kReflect;
            else if (*s == "repeat") g->spread = Spread::kRepeat;
        }
        Matrix gt;
        if (const std::string* t = attr("gradientTransform")) {
            if (!ParseTransform(*t, &gt)) gt = Matrix{};
        }
        auto coord = [&](const char* name, Axis axis, float fallbackFraction) {
            const std::string* text = geometry(name);
            Length l;
            const bool ok = text && ParseLength(*text, &l);
            if (userSpace) {
                if (ok) return ToPixels(l, axis);
                const float base = axis == Axis::kX ? viewport_.w : axis == Axis::kY ? viewport_.h : viewport_.Diagonal();
                return fallbackFraction * base;
            }
            if (!ok) return fallbackFraction;
            return l.unit == LengthUnit::Percent ? l.value / 100.0f : LengthToPixels(l, dpi_, 1.0f);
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
        gt = AboutOrigin(gt, StyleInDocument(first));
        if (userSpace) {
            g->toUser = gt;
        } else {
            if (bbox.Empty() || !(bbox.Width() > 0) || !(bbox.Height() > 0)) {
                *usable = false;
                return nullptr;
            }
            g->toUser = Matrix{bbox.Width(), 0, 0, bbox.Height(), bbox.x0, bbox.y0} * gt;
        }
        return g;
    }

    // Null with *usable = false when the pattern paints nothing (no content, an empty tile);
    // null with *usable = true when the fallback colour applies instead (an empty bounding box
    // where its units need one, or the pattern inside its own content).
    std::shared_ptr<Pattern> BuildPattern(const XmlElement& first, const Box& bbox, bool* usable) {
        *usable = false;
        std::vector<const XmlElement*> chain;
        std::unordered_set<const XmlElement*> seen;
        for (const XmlElement* e = &first; e && seen.insert(e).second; e = Href(*e)) {
            if (LocalName(*e) != "pattern") break;
            chain.push_back(e);
        }
        auto attr = [&](const char* name) -> const std::string* {
            for (const XmlElement* e : chain)
                if (const std::string* v = e->Attribute(name)) return v;
            return nullptr;
        };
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
        const bool boxEmpty = bbox.Empty() || !(bbox.Width() > 0) || !(bbox.Height() > 0);
        if ((!userSpace || (contentInBox && !hasViewBox)) && boxEmpty) {
            *usable = true;  // Nothing to fit the tile to: the fallback colour paints.
            return nullptr;
        }
        // A length in user units, or a fraction of the bounding box's extent; missing is 0.
        auto extent = [&](const char* name, Axis axis) {
            const std::string* text = attr(name);
            Length l;
            if (!text || !ParseLength(*text, &l)) return 0.0f;
            if (userSpace) return ToPixels(l, axis);
            const float f = l.unit == LengthUnit::Percent ? l.value / 100.0f : LengthToPixels(l, dpi_, 1.0f);
            return f * (axis == Axis::kX ? bbox.Width() : bbox.Height());
        };
        auto coord = [&](const char* name, Axis axis) {
            const float origin = userSpace ? 0.0f : axis == Axis::kX ? bbox.x0 : bbox.y0;
            return origin + extent(name, axis);
        };
        auto size = extent;
        auto pattern = std::make_shared<Pattern>();
        pattern->width = size("width", Axis::kX);
        pattern->height = size("height", Axis::kY);
        if (!(pattern->width > 0 && pattern->height > 0) || !std::isfinite(pattern->width) ||
            !std::isfinite(pattern->height))
            return nullptr;
        Matrix transform;
        if (const std::string* t = attr("patternTransform")) {
            if (!ParseTransform(*t, &transform)) transform = Matrix{};
        }
        // transform-origin is the pattern's own (not taken from the href chain).
        transform = AboutOrigin(transform, StyleInDocument(first));
        pattern->toUser = transform * Matrix::Translate(coord("x", Axis::kX), coord("y", Axis::kY));
        // Content coordinates: the viewBox fitted to the tile, else user units or fractions of
        // the bounding box, from the tile's corner.
        Matrix contentMatrix;
        if (hasViewBox) {
            contentMatrix = ViewBoxMatrix(vb, ParseAspectRatio(attr("preserveAspectRatio")), pattern->width, pattern->height);
        } else if (contentInBox) {
            contentMatrix = Matrix::Scale(bbox.Width(), bbox.Height());
        }
        *usable = true;
        if (!activePatterns_.insert(content).second) return nullptr;  // Inside its own content.
        const Viewport saved = viewport_;
        if (hasViewBox) viewport_ = Viewport{vb[2], vb[3]};
        BuildChildren(*content, StyleInDocument(*content), contentMatrix, &pattern->content);
        viewport_ = saved;
        activePatterns_.erase(content);
        if (pattern->content.children.empty()) {
            *usable = false;
            return nullptr;
        }
        return pattern;
    }

    // The style an element has where it stands in the document (for elements used by reference).
    ComputedStyle StyleInDocument(const XmlElement& e) const {
        std::vector<const XmlElement*> chain;
        for (const XmlElement* p = &e; p && chain.size() < 512; p = p->parent) chain.push_back(p);
        ComputedStyle style;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) style = ComputeStyle(**it, style, sheet_);
        return style;
    }

    // ---- Clipping ---------------------------------------------------------------------------

    // `bounds` computes the clipped element's bounding box in its user space when needed.
    std::shared_ptr<const ClipPath> ResolveClip(const ComputedStyle& style, const XmlElement& owner,
                                                const Matrix& m, const Node* content) {
        (void)owner;
        if (style.clipPath.empty()) return nullptr;
        const XmlElement* clipElement = Find(style.clipPath);
        if (!clipElement || LocalName(*clipElement) != "clipPath") return nullptr;
        Box bbox;
        if (content) {
            Matrix inverse;
            if (m.Invert(&inverse)) bbox = NodeBounds(*content, inverse);
        }
        return BuildClip(*clipElement, m, bbox);
    }

    std::shared_ptr<const ClipPath> BuildClip(const XmlElement& clipElement, const Matrix& m, const Box& bbox) {
        if (!activeClips_.insert(&clipElement).second) {
            // A clip path that refers to itself clips everything away.
            return std::make_shared<ClipPath>();
        }
        auto clip = std::make_shared<ClipPath>();
        Matrix cm = m * ElementTransform(clipElement);
        const std::string* units = clipElement.Attribute("clipPathUnits");
        bool valid = true;
        if (units && *units == "objectBoundingBox") {
            if (bbox.Empty() || !(bbox.Width() > 0) || !(bbox.Height() > 0)) valid = false;
            cm = cm * Matrix{bbox.Width(), 0, 0, bbox.Height(), bbox.x0, bbox.y0};
        }
        ComputedStyle clipStyle = ComputeStyle(clipElement, ComputedStyle{}, sheet_);
        for (const auto& child : clipElement.children) {
            if (!valid) break;
            const XmlElement* shapeElement = child.get();
            Matrix childMatrix = cm * ElementTransform(*child);
            ComputedStyle st = ComputeStyle(*child, clipStyle, sheet_);
            std::string name = LocalName(*child);
            if (name == "use") {
                const XmlElement* target = Href(*child);
                if (!target || !st.display) continue;
                childMatrix = childMatrix * Matrix::Translate(Len(*child, "x", Axis::kX, 0), Len(*child, "y", Axis::kY, 0));
                st = ComputeStyle(*target, st, sheet_);
                shapeElement = target;
                name = LocalName(*target);
                childMatrix = childMatrix * ElementTransform(*target);
            }
            if (!st.display || !st.visible) continue;
            ClipShape cs;
            if (!ShapePath(*shapeElement, name, &cs.path)) continue;
            cs.matrix = childMatrix;
            cs.rule = st.clipRule;
            if (!st.clipPath.empty()) {
                const XmlElement* inner = Find(st.clipPath);
                if (inner && LocalName(*inner) == "clipPath") {
                    Matrix inv;
                    Box shapeBox;
                    if (childMatrix.Invert(&inv)) shapeBox = cs.path.Bounds();
                    cs.clip = BuildClip(*inner, childMatrix, shapeBox);
                }
            }
            clip->shapes.push_back(std::move(cs));
        }
        if (!clipStyle.clipPath.empty()) {
            const XmlElement* outer = Find(clipStyle.clipPath);
            if (outer && LocalName(*outer) == "clipPath") clip->clip = BuildClip(*outer, m, bbox);
        }
        activeClips_.erase(&clipElement);
        return clip;
    }

    // Bounds of a node's geometry (no stroke) mapped by `m` after each shape's own matrix.
    static Box NodeBounds(const Node& node, const Matrix& m) {
        Box box;
        if (node.shape) return node.shape->path.Bounds().Transformed(m * node.shape->matrix);
        for (const Node& child : node.children) box.Add(NodeBounds(child, m));
        return box;
    }

    // ---- Tree -----------------------------------------------------------------------------

    void BuildChildren(const XmlElement& e, const ComputedStyle& style, const Matrix& m, Node* group) {
        const bool isSwitch = LocalName(e) == "switch";
        for (const auto& child : e.children) {
            if (failed_) return;
            if (isSwitch) {
                if (!PassesConditions(*child)) continue;
                const std::string n = LocalName(*child);
                if (n == "title" || n == "desc" || n == "metadata" || n == "style") continue;
                BuildElement(*child, style, m, group);
                break;  // A switch renders its first acceptable child only.
            }
            BuildElement(*child, style, m, group);
        }
    }

    bool PassesConditions(const XmlElement& e) const {
        if (const std::string* ext = e.Attribute("requiredExtensions")) {
            (void)ext;
            return false;
        }
        if (const std::string* f = e.Attribute("requiredFeatures")) {
            if (f->empty()) return false;
        }
        if (const std::string* lang = e.Attribute("systemLanguage")) {
            // Holds when one of its comma-separated tags names one of the reader's languages
            // or a dialect of one, or is the language of one of the reader's dialects.
            size_t i = 0;
            while (i < lang->size()) {
                while (i < lang->size() && ((*lang)[i] == ',' || std::isspace(static_cast<unsigned char>((*lang)[i])))) ++i;
                size_t j = i;
                while (j < lang->size() && (*lang)[j] != ',' && !std::isspace(static_cast<unsigned char>((*lang)[j]))) ++j;
                const std::string tag = lang->substr(i, j - i);
                for (const std::string& reader : languages_)
                    if (!tag.empty() && (IsLanguageOrDialect(tag, reader) || IsLanguageOrDialect(reader, tag))) return true;
                i = j;
            }
            return false;
        }
        return true;
    }

    // `tag` equals `language` or starts with it and a '-', ignoring case.
    static bool IsLanguageOrDialect(const std::string& tag, const std::string& language) {
        if (language.empty() || tag.size() < language.size()) return false;
        for (size_t k = 0; k < language.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(tag[k])) != std::tolower(static_cast<unsigned char>(language[k])))
                return false;
        return tag.size() == language.size() || tag[language.size()] == '-';
    }

    // Wraps `node` in a group when it needs opacity or clipping, then adds it to `parent`.
    void AddWithEffects(Node node, const ComputedStyle& style, const XmlElement& e, const Matrix& m, Node* parent) {
        if (style.opacity >= 1.0f && style.clipPath.empty()) {
            parent->children.push_back(std::move(node));
            return;
        }
        Node group;
        group.opacity = style.opacity;
        group.clip = ResolveClip(style, e, m, &node);
        if (!style.clipPath.empty() && !group.clip) {
            // A reference to something that is not a clip path: the element is not drawn.
            const XmlElement* target = Find(style.clipPath);
            if (target) return;
        }
        group.children.push_back(std::move(node));
        parent->children.push_back(std::move(group));
    }

    void BuildElement(const XmlElement& e, const ComputedStyle& parentStyle, const Matrix& parentMatrix, Node* parent) {
        const std::string name = LocalName(e);
        static const char* const kContainers[] = {"g", "a", "switch", "svg", "use"};
        static const char* const kShapes[] = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"};
        bool container = false, shape = false;
        for (const char* n : kContainers) container = container || name == n;
        for (const char* n : kShapes) shape = shape || name == n;
        if (!container && !shape) return;  // defs, symbol, clipPath, text, unknown...: not drawn.
        if (++elements_ > limits_.maxElements) {
            Fail("too many elements after <use> expansion");
            return;
        }
        if (!PassesConditions(e)) return;
        const ComputedStyle style = ComputeStyle(e, parentStyle, sheet_);
        if (!style.display) return;
        const float savedFontSize = fontSize_;
        fontSize_ = style.fontSize;
        BuildStyledElement(e, name, shape, style, parentStyle, parentMatrix, parent);
        fontSize_ = savedFontSize;
    }

    void BuildStyledElement(const XmlElement& e, const std::string& name, bool shape, const ComputedStyle& style,
                            const ComputedStyle& parentStyle, const Matrix& parentMatrix, Node* parent) {
        const Matrix m = parentMatrix * ElementTransform(e, style);

        if (shape) {
            if (!style.visible) return;
            auto s = std::make_unique<Shape>();
            if (!ShapePath(e, name, &s->path)) return;
            s->matrix = m;
            s->fillRule = style.fillRule;
            const Box bbox = s->path.Bounds();
            // Lines have no interior to fill.
            if (name != "line" && name != "polyline") s->fill = ResolvePaint(style.fill, style.fillOpacity, style, bbox);
            else if (name == "polyline") s->fill = ResolvePaint(style.fill, style.fillOpacity, style, bbox);
            s->stroke = ResolvePaint(style.stroke, style.strokeOpacity, style, bbox);
            StrokeStyle& ss = s->strokeStyle;
            ss.width = ToPixels(style.strokeWidth, Axis::kOther);
            ss.cap = style.lineCap;
            ss.join = style.lineJoin;
            ss.miterLimit = style.miterLimit;
            if (!style.dashArray.empty()) {
                double sum = 0;
                for (const Length& l : style.dashArray) {
                    ss.dashes.push_back(ToPixels(l, Axis::kOther));
                    sum += ss.dashes.back();
                }
                if (ss.dashes.size() % 2) ss.dashes.insert(ss.dashes.end(), ss.dashes.begin(), ss.dashes.end());
                if (!(sum > 0)) ss.dashes.clear();
                ss.dashOffset = ToPixels(style.dashOffset, Axis::kOther);
            }
            if (s->fill.kind == Paint::kNone && (s->stroke.kind == Paint::kNone || !(ss.width > 0)) &&
                style.markerStart.empty() && style.markerMid.empty() && style.markerEnd.empty())
                return;
            const bool markable = name == "path" || name == "line" || name == "polyline" || name == "polygon";
            const bool hasMarkers = markable && (!style.markerStart.empty() || !style.markerMid.empty() ||
                                                 !style.markerEnd.empty());
            Path geometry;
            if (hasMarkers) geometry = s->path;
            const float strokeWidth = ss.width;
            Node node;
            if (style.paintOrder == "fsm" || (!hasMarkers && (s->fill.kind == Paint::kNone || s->stroke.kind == Paint::kNone))) {
                node.shape = std::move(s);
                if (hasMarkers) {
                    Node group;
                    group.children.push_back(std::move(node));
                    AddMarkers(geometry, style, strokeWidth, m, &group);
                    AddWithEffects(std::move(group), style, e, m, parent);
                    return;
                }
            } else {
                // Another paint order: fill, stroke and markers as separate parts, in that order.
                for (char part : style.paintOrder) {
                    if (part == 'm') {
                        if (hasMarkers) AddMarkers(geometry, style, strokeWidth, m, &node);
                        continue;
                    }
                    auto piece = std::make_unique<Shape>(*s);
                    if (part == 'f') piece->stroke = Paint{};
                    else piece->fill = Paint{};
                    if (piece->fill.kind == Paint::kNone && piece->stroke.kind == Paint::kNone) continue;
                    Node pieceNode;
                    pieceNode.shape = std::move(piece);
                    node.children.push_back(std::move(pieceNode));
                }
                if (node.children.empty()) return;
            }
            AddWithEffects(std::move(node), style, e, m, parent);
            return;
        }

        Node group;
        if (name == "use") {
            const XmlElement* target = Href(e);
            if (!target || useStack_.size() >= limits_.maxUseDepth) return;
            for (const XmlElement* a = &e; a; a = a->parent)
                if (a == target) return;  // Refers to its own ancestor.
            for (const XmlElement* active : useStack_)
                if (active == target) return;
            const Matrix um = m * Matrix::Translate(Len(e, "x", Axis::kX, 0), Len(e, "y", Axis::kY, 0));
            useStack_.push_back(target);
            const std::string targetName = LocalName(*target);
            if (targetName == "symbol") {
                BuildViewport(*target, style, um, &e, &group);
            } else if (targetName == "svg") {
                BuildViewport(*target, style,
                              um * Matrix::Translate(Len(*target, "x", Axis::kX, 0), Len(*target, "y", Axis::kY, 0)),
                              &e, &group);
            } else {
                BuildElement(*target, style, um, &group);
            }
            useStack_.pop_back();
        } else if (name == "svg") {
            BuildViewport(e, parentStyle, parentMatrix * Matrix::Translate(Len(e, "x", Axis::kX, 0), Len(e, "y", Axis::kY, 0)),
                          nullptr, &group);
            // BuildViewport computed the style itself; effects are applied there.
            if (!group.children.empty() || group.clip) parent->children.push_back(std::move(group));
            return;
        } else {
            BuildChildren(e, style, m, &group);
        }
        if (group.children.empty()) return;
        AddWithEffects(std::move(group), style, e, m, parent);
    }

    // ---- Markers ------------------------------------------------------------------------------

    struct Vertex {
        Point p;
        float angle;  // Degrees, for orient="auto".
    };

    static float Direction(Point from, Point to) { return std::atan2(to.y - from.y, to.x - from.x) * 57.29577951f; }

    static float Bisect(float in, float out) {
        float d = out - in;
        while (d > 180) d -= 360;
        while (d < -180) d += 360;
        return in + d / 2;
    }

    // The vertices markers go on, with the direction of the path there.
    static std::vector<Vertex> MarkerVertices(const Path& path) {
        std::vector<Vertex> v;
        size_t pi = 0;
        Point current, start;
        float inAngle = 0, firstOut = 0;
        size_t subpathFirst = 0;
        bool haveSegment = false;
        auto segment = [&](Point c1, Point end, Point c2) {
            // c1: control nearest the start, c2: nearest the end (both equal to the ends for lines).
            const Point a = (c1.x != current.x || c1.y != current.y) ? c1 : (c2.x != current.x || c2.y != current.y) ? c2 : end;
            const Point b = (c2.x != end.x || c2.y != end.y) ? c2 : (c1.x != end.x || c1.y != end.y) ? c1 : current;
            const float out = Direction(current, a);
            if (!haveSegment) {
                firstOut = out;
                v[subpathFirst].angle = out;
            } else {
                v.back().angle = Bisect(inAngle, out);
            }
            inAngle = Direction(b, end);
            v.push_back({end, inAngle});
            current = end;
            haveSegment = true;
        };
        for (Path::Verb verb : path.verbs) {
            switch (verb) {
                case Path::kMove:
                    current = start = path.points[pi++];
                    subpathFirst = v.size();
                    v.push_back({current, 0});
                    haveSegment = false;
                    break;
                case Path::kLine: {
                    const Point p = path.points[pi++];
                    segment(p, p, current);
                    break;
                }
                case Path::kCubic: {
                    const Point c1 = path.points[pi], c2 = path.points[pi + 1], p = path.points[pi + 2];
                    pi += 3;
                    segment(c1, p, c2);
                    break;
                }
                case Path::kClose:
                    if (haveSegment && (current.x != start.x || current.y != start.y)) segment(start, start, current);
                    if (haveSegment) {
                        // The closing vertex and the subpath's start face along the bisector.
                        const float a = Bisect(inAngle, firstOut);
                        v.back().angle = a;
                        v[subpathFirst].angle = a;
                    }
                    current = start;
                    break;
            }
        }
        return v;
    }

    void AddMarkers(const Path& path, const ComputedStyle& style, float strokeWidth, const Matrix& m, Node* group) {
        const std::vector<Vertex> vertices = MarkerVertices(path);
        if (vertices.empty()) return;
        for (size_t i = 0; i < vertices.size(); ++i) {
            const std::string& id = i == 0 ? style.markerStart : i + 1 == vertices.size() ? style.markerEnd : style.markerMid;
            if (id.empty()) continue;
            const XmlElement* marker = Find(id);
            if (!marker || LocalName(*marker) != "marker") continue;
            DrawMarker(*marker, vertices[i], i == 0, strokeWidth, m, group);
            if (failed_) return;
        }
    }

    void DrawMarker(const XmlElement& marker, const Vertex& vertex, bool isStart, float strokeWidth, const Matrix& m,
                    Node* group) {
        if (!activeMarkers_.insert(&marker).second) return;  // A marker inside its own content.
        const float mw = Len(marker, "markerWidth", Axis::kX, 3), mh = Len(marker, "markerHeight", Axis::kY, 3);
        if (mw > 0 && mh > 0) {
            float angle = 0;
            const std::string* orient = marker.Attribute("orient");
            if (orient && *orient == "auto") angle = vertex.angle;
            else if (orient && *orient == "auto-start-reverse") angle = isStart ? vertex.angle + 180 : vertex.angle;
            else if (orient) {
                Length l;
                if (ParseLength(*orient, &l)) angle = l.value;
                else if (orient->size() > 3 && orient->compare(orient->size() - 3, 3, "deg") == 0)
                    ParseNumber(orient->substr(0, orient->size() - 3), &angle);
            }
            const std::string* units = marker.Attribute("markerUnits");
            const float scale = units && *units == "userSpaceOnUse" ? 1.0f : strokeWidth;
            float vb[4];
            const bool hasViewBox = ParseViewBox(marker.Attribute("viewBox"), vb);
            Matrix viewBox;
            if (hasViewBox) viewBox = ViewBoxMatrix(vb, ParseAspectRatio(marker.Attribute("preserveAspectRatio")), mw, mh);
            const Point ref = viewBox.Apply({Len(marker, "refX", Axis::kX, 0), Len(marker, "refY", Axis::kY, 0)});
            const Matrix placed = m * Matrix::Translate(vertex.p.x, vertex.p.y) * Matrix::Rotate(angle) *
                                  Matrix::Scale(scale, scale) * Matrix::Translate(-ref.x, -ref.y);
            const Viewport saved = viewport_;
            if (hasViewBox) viewport_ = Viewport{vb[2], vb[3]};
            else viewport_ = Viewport{mw, mh};
            Node content;
            BuildChildren(marker, StyleInDocument(marker), placed * viewBox, &content);
            viewport_ = saved;
            const ComputedStyle markerStyle = StyleInDocument(marker);
            if (!content.children.empty()) {
                if (markerStyle.overflow.empty() || markerStyle.overflow == "hidden" || markerStyle.overflow == "scroll") {
                    auto clip = std::make_shared<ClipPath>();
                    ClipShape cs;
                    AddRect(&cs.path, 0, 0, mw, mh, 0, 0);
                    cs.matrix = placed;
                    clip->shapes.push_back(std::move(cs));
                    content.clip = clip;
                }
                content.opacity = markerStyle.opacity;
                group->children.push_back(std::move(content));
            }
        }
        activeMarkers_.erase(&marker);
    }

    // A nested <svg>, or a <symbol>/<svg> instantiated by <use>: a new viewport with its own
    // viewBox, clipped to the viewport unless overflow is visible.
    void BuildViewport(const XmlElement& e, const ComputedStyle& parentStyle, const Matrix& m, const XmlElement* use,
                       Node* group) {
        const ComputedStyle style = ComputeStyle(e, parentStyle, sheet_);
        if (!style.display) return;
        const bool isSymbol = LocalName(e) == "symbol";
        auto size = [&](const char* attr, Axis axis) {
            if (use && use->Attribute(attr)) return Len(*use, attr, axis, 0);
            Length full{100, LengthUnit::Percent};
            return Len(e, attr, axis, ToPixels(full, axis));
        };
        const float w = size("width", Axis::kX), h = size("height", Axis::kY);
        if (!(w > 0 && h > 0)) return;
        float vb[4];
        const bool hasViewBox = ParseViewBox(e.Attribute("viewBox"), vb);
        // A symbol's own transform is not applied: SVG 1.1 gives symbols none.
        Matrix inner = m;
        if (isSymbol) inner = inner * Matrix::Translate(Len(e, "x", Axis::kX, 0), Len(e, "y", Axis::kY, 0));
        const Viewport saved = viewport_;
        Node content;
        Matrix contentMatrix = inner;
        if (hasViewBox) {
            contentMatrix = inner * ViewBoxMatrix(vb, ParseAspectRatio(e.Attribute("preserveAspectRatio")), w, h);
            viewport_ = Viewport{vb[2], vb[3]};
        } else {
            viewport_ = Viewport{w, h};
        }
        BuildChildren(e, style, contentMatrix, &content);
        viewport_ = saved;
        if (content.children.empty()) return;
        const bool clips = style.overflow.empty() || style.overflow == "hidden" || style.overflow == "scroll";
        Node clipped;
        if (clips) {
            auto clip = std::make_shared<ClipPath>();
            ClipShape cs;
            float x = 0, y = 0, cw = w, ch = h;
            if (hasViewBox && !isSymbol) {
                // The viewport rectangle in user units of the parent.
                (void)x;
            }
            AddRect(&cs.path, x, y, cw, ch, 0, 0);
            cs.matrix = inner;
            clip->shapes.push_back(std::move(cs));
            clipped.clip = clip;
        }
        clipped.opacity = style.opacity;
        clipped.children = std::move(content.children);
        group->children.push_back(std::move(clipped));
    }

    const XmlElement& root_;
    float dpi_;
    const std::vector<std::string>& languages_;
    BuildLimits limits_;
    std::string* error_;
    bool failed_ = false;
    StyleSheet sheet_;
    std::unordered_map<std::string, const XmlElement*> ids_;
    std::unordered_set<const XmlElement*> activeClips_;
    std::unordered_set<const XmlElement*> activePatterns_;
    std::unordered_set<const XmlElement*> activeMarkers_;
    std::vector<const XmlElement*> useStack_;
    Viewport viewport_;
    float fontSize_ = kFontSizePx;
    float rootFontSize_ = kFontSizePx;
    size_t elements_ = 0;
    size_t totalPoints_ = 0;
};

}  // namespace

bool BuildRenderTree(const XmlElement& root, float dpi, const std::vector<std::string>& languages,
                     const BuildLimits& limits, BuildResult* out, std::string* error) {
    return Builder(root, dpi, languages, limits, error).Build(out);
}

}  // namespace svg

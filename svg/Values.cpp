/*
 * Turns SVG and CSS value text into numbers, pixel lengths, angles and matrices. The parsers run
 * over a TextCursor, a pair of pointers into the caller's text, which must therefore outlive it,
 * and ReadNumber is the base for lengths, angles, lists and transforms. Read functions take a
 * value at the cursor and leave it just behind, so they can be chained; Parse functions require
 * the whole text to fit the grammar. A length keeps its unit when parsed and becomes pixels later,
 * once a LengthContext is known.
 */
#include "Values.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace svg {

namespace {
// Form feed counts as white space here, as in CSS.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

void TextCursor::SkipSpace() {
    while (p < end && IsSpace(*p)) ++p;
}

std::string TextCursor::Word() {
    const char* start = p;
    while (p < end && !IsSpace(*p)) ++p;
    return std::string(start, size_t(p - start));
}

// At most one comma is taken, so in "1,,2" the cursor stops at the second comma and the next
// ReadNumber fails there.
void TextCursor::SkipSpaceAndComma() {
    SkipSpace();
    if (p < end && *p == ',') {
        ++p;
        SkipSpace();
    }
}

bool TextCursor::Consume(char c) {
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

bool TextCursor::ReadNumber(float* out) {
    // One pass over the SVG number grammar, so that "1.5.5" reads as 1.5 then .5 and "1e" stops
    // before the "e", gathering the digits on the way. At most 15 significant digits times a
    // power of ten up to 1e22 are both exact doubles, so one multiplication or division rounds
    // once, as the C library would; other numbers go to the C library in a bounded copy.
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // q scans ahead and p moves only once a number is found, so text without digits, such as "-"
    // or ".", leaves the cursor where it was.
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    uint64_t mantissa = 0;
    int digits = 0, scale = 0;  // Significant digits taken into the mantissa; its power of ten.
    bool exact = true;
    // Example: "0.0050" drops the zeros ahead of the 5 but counts all four decimals in scale,
    // which gives mantissa 50 and scale -4, and so 50 / 10^4 = 0.005.
    auto take = [&](char c) {
        if (mantissa == 0 && c == '0') return;  // Leading zeros count for nothing.
        if (++digits > 15)
            exact = false;
        else
            mantissa = mantissa * 10 + uint64_t(c - '0');
    };
    const char* digitsStart = q;
    for (; q < end && IsDigit(*q); ++q) take(*q);
    bool any = q > digitsStart;
    if (q < end && *q == '.') {
        const char* f = q + 1;
        for (; f < end && IsDigit(*f); ++f) {
            take(*f);
            --scale;
        }
        if (f > q + 1) any = true;
        // A dot after digits belongs to the number even with nothing behind it: "5." reads as 5.
        if (any)
            q = f;
        else
            scale = 0;
    }
    if (!any) return false;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* x = q + 1;
        bool negativeExponent = false;
        if (x < end && (*x == '+' || *x == '-')) negativeExponent = *x++ == '-';
        const char* expDigits = x;
        int exponent = 0;
        // The cap keeps a long run of exponent digits from overflowing int.
        for (; x < end && IsDigit(*x); ++x) exponent = std::min(exponent * 10 + (*x - '0'), 100000);
        // Without digits the "e" stays unread, so that "2em" still has its whole unit when
        // ReadLength looks for one.
        if (x > expDigits) {
            q = x;
            scale += negativeExponent ? -exponent : exponent;
        }
    }
    // Zero needs no power of ten; clearing the scale keeps "0e999" on the exact path.
    if (mantissa == 0) scale = 0;
    double value;
    if (exact && scale >= -22 && scale <= 22) {
        value = double(mantissa);
        value = scale >= 0 ? value * kPowers[scale] : value / kPowers[-scale];
        if (negative) value = -value;
    } else {
        // strtod needs a terminator, and the text may run on past the number, so just the scanned
        // part is copied.
        char buffer[64];
        const size_t n = size_t(q - p);
        if (n < sizeof(buffer)) {
            std::memcpy(buffer, p, n);
            buffer[n] = 0;
            value = std::strtod(buffer, nullptr);
        } else {
            value = std::strtod(std::string(p, n).c_str(), nullptr);
        }
    }
    p = q;
    // The limit lies a little under the largest float, so the narrowing below cannot overflow. The
    // cursor has already passed the number, even when this check fails.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e38) return false;
    *out = float(value);
    return true;
}

bool ReadLength(TextCursor& c, Length* out) {
    if (!c.ReadNumber(&out->value)) return false;
    out->unit = LengthUnit::None;
    struct UnitName {
        const char* text;
        LengthUnit unit;
    };
    static const UnitName kUnits[] = {
        {"px", LengthUnit::Px},    {"pt", LengthUnit::Pt},     {"pc", LengthUnit::Pc},
        {"mm", LengthUnit::Mm},    {"cm", LengthUnit::Cm},     {"in", LengthUnit::In},
        {"em", LengthUnit::Em},    {"ex", LengthUnit::Ex},     {"ch", LengthUnit::Ch},
        {"rem", LengthUnit::Rem},  {"vmin", LengthUnit::Vmin}, {"vmax", LengthUnit::Vmax},
        {"vw", LengthUnit::Vw},    {"vh", LengthUnit::Vh},     {"Q", LengthUnit::Q},
        {"%", LengthUnit::Percent}};
    // No unit in the table is the beginning of another, so their order does not matter. An unknown
    // suffix stays unread with unit None, and ParseLength then rejects it as trailing text.
    for (const auto& u : kUnits) {
        const size_t n = std::strlen(u.text);
        if (size_t(c.end - c.p) >= n && std::strncmp(c.p, u.text, n) == 0) {
            out->unit = u.unit;
            c.p += n;
            break;
        }
    }
    return true;
}

// `*out` may already be changed when this returns false, for instance when junk follows a valid
// length.
bool ParseLength(const std::string& text, Length* out) {
    TextCursor c(text);
    c.SkipSpace();
    if (!ReadLength(c, out)) return false;
    c.SkipSpace();
    return c.AtEnd();
}

// The other context fields keep their defaults, so here 1em is 16 pixels and 1vw is 1 pixel,
// whatever the element's style or viewport.
float LengthToPixels(const Length& l, float dpi, float percentBase) {
    LengthContext context;
    context.dpi = dpi;
    context.percentBase = percentBase;
    return LengthToPixels(l, context);
}

// Absolute units go by way of the inch: 12.7mm at 96 dpi is 12.7 * 96 / 25.4 = 48 pixels. Relative
// ones scale a field of the context: 50% with a percentBase of 300 is 150.
float LengthToPixels(const Length& l, const LengthContext& c) {
    switch (l.unit) {
        case LengthUnit::None:
        case LengthUnit::Px: return l.value;
        case LengthUnit::Pt: return l.value * c.dpi / 72.0f;
        case LengthUnit::Pc: return l.value * c.dpi / 6.0f;
        case LengthUnit::Mm: return l.value * c.dpi / 25.4f;
        case LengthUnit::Cm: return l.value * c.dpi / 2.54f;
        case LengthUnit::In: return l.value * c.dpi;
        case LengthUnit::Q: return l.value * c.dpi / 101.6f;
        case LengthUnit::Em: return l.value * c.fontSize;
        case LengthUnit::Ex:
        case LengthUnit::Ch: return l.value * c.fontSize / 2.0f;
        case LengthUnit::Rem: return l.value * c.rootFontSize;
        case LengthUnit::Vw: return l.value * c.viewportWidth / 100.0f;
        case LengthUnit::Vh: return l.value * c.viewportHeight / 100.0f;
        case LengthUnit::Vmin:
            return l.value * std::min(c.viewportWidth, c.viewportHeight) / 100.0f;
        case LengthUnit::Vmax:
            return l.value * std::max(c.viewportWidth, c.viewportHeight) / 100.0f;
        case LengthUnit::Percent: return l.value / 100.0f * c.percentBase;
    }
    return l.value;
}

bool ParseNumber(const std::string& text, float* out) {
    TextCursor c(text);
    c.SkipSpace();
    if (!c.ReadNumber(out)) return false;
    c.SkipSpace();
    return c.AtEnd();
}

// Empty text gives an empty list and true, and a trailing comma is accepted. On junk, `out` keeps
// the numbers read before it.
bool ParseNumberList(const std::string& text, std::vector<float>* out) {
    out->clear();
    TextCursor c(text);
    c.SkipSpace();
    while (!c.AtEnd()) {
        float v;
        if (!c.ReadNumber(&v)) return false;
        out->push_back(v);
        c.SkipSpaceAndComma();
    }
    return true;
}

bool ReadAngle(TextCursor& c, float* degrees) {
    float v;
    if (!c.ReadNumber(&v)) return false;
    // Units are ASCII case-insensitive, as everywhere in CSS.
    auto unit = [&c](const char* name) {
        const size_t n = std::strlen(name);
        if (size_t(c.end - c.p) < n) return false;
        // Setting bit 0x20 lowers an ASCII letter, so `name` has to be passed in lower case.
        for (size_t i = 0; i < n; ++i)
            if ((c.p[i] | 0x20) != name[i]) return false;
        c.p += n;
        return true;
    };
    // Converted in double and checked again below, since a factor such as 360 for "turn" can push
    // a valid float past the limit.
    double d = v;
    if (unit("deg"))
        ;
    else if (unit("grad"))
        d = d * 0.9;
    else if (unit("rad"))
        d = d * (180.0 / 3.14159265358979323846);
    else if (unit("turn"))
        d = d * 360.0;
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
    *degrees = float(d);
    return true;
}

bool ParseAngle(const std::string& text, float* degrees) {
    TextCursor c(text);
    c.SkipSpace();
    // Read into a local so that `*degrees` stays untouched unless the whole text is an angle.
    float v;
    if (!ReadAngle(c, &v)) return false;
    c.SkipSpace();
    if (!c.AtEnd()) return false;
    *degrees = v;
    return true;
}

namespace {
// Both transform grammars: the SVG attribute's plain numbers, and the CSS property's, where
// angles of rotate and skew may carry an angle unit and translations "px".
bool ParseTransformList(const std::string& text, bool css, Matrix* out) {
    // Gathered here and stored in `*out` at the very end, so a malformed list leaves the caller's
    // matrix as it was.
    Matrix result;
    TextCursor c(text);
    c.SkipSpace();
    while (!c.AtEnd()) {
        const char* nameStart = c.p;
        while (c.p < c.end && ((*c.p >= 'a' && *c.p <= 'z') || (*c.p >= 'A' && *c.p <= 'Z'))) ++c.p;
        const std::string name(nameStart, size_t(c.p - nameStart));
        c.SkipSpace();
        if (!c.Consume('(')) return false;
        const bool angles = name == "rotate" || name == "skewX" || name == "skewY";
        float v[6];
        int n = 0;
        c.SkipSpace();
        while (!c.Consume(')')) {
            // `v` has room for six numbers, as many as matrix() takes; a seventh fails before it
            // is stored.
            if (n == 6) return false;
            // Just the first argument is an angle: in rotate(45deg, 10px, 10px) the other two are
            // the centre.
            if (css && angles && n == 0) {
                if (!ReadAngle(c, &v[n])) return false;
            } else {
                if (!c.ReadNumber(&v[n])) return false;
                if (css && c.end - c.p >= 2 && c.p[0] == 'p' && c.p[1] == 'x') c.p += 2;
            }
            ++n;
            c.SkipSpaceAndComma();
        }
        // Name and argument count must fit together, or the whole list fails. scale(2) uses 2 on
        // both axes, while translate(5) leaves y at 0. rotate with a centre moves that point to
        // the origin, turns, and moves it back.
        Matrix m;
        if (name == "matrix" && n == 6)
            m = {v[0], v[1], v[2], v[3], v[4], v[5]};
        else if (name == "translate" && (n == 1 || n == 2))
            m = Matrix::Translate(v[0], n == 2 ? v[1] : 0);
        else if (name == "scale" && (n == 1 || n == 2))
            m = Matrix::Scale(v[0], n == 2 ? v[1] : v[0]);
        else if (name == "rotate" && n == 1)
            m = Matrix::Rotate(v[0]);
        else if (name == "rotate" && n == 3)
            m = Matrix::Translate(v[1], v[2]) * Matrix::Rotate(v[0]) *
                Matrix::Translate(-v[1], -v[2]);
        else if (name == "skewX" && n == 1)
            m = Matrix::SkewX(v[0]);
        else if (name == "skewY" && n == 1)
            m = Matrix::SkewY(v[0]);
        else
            return false;
        // Each function is multiplied on the right, so the last one written acts on the points
        // first; swapping the operands would reverse the list.
        result = result * m;
        c.SkipSpaceAndComma();
    }
    *out = result;
    return true;
}
}  // namespace

bool ParseTransform(const std::string& text, Matrix* out) {
    return ParseTransformList(text, false, out);
}

bool ParseCssTransform(const std::string& text, Matrix* out) {
    return ParseTransformList(text, true, out);
}

}  // namespace svg

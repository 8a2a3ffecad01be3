// Parsing of SVG attribute values: numbers, lengths, number lists and transform lists.
#pragma once

#include <string>
#include <vector>

#include "Matrix.h"

namespace svg {

// A cursor over attribute text, for the small grammars of SVG values.
struct TextCursor {
    const char* p;
    const char* end;

    explicit TextCursor(const std::string& s) : p(s.data()), end(s.data() + s.size()) {}
    TextCursor(const char* b, const char* e) : p(b), end(e) {}

    bool AtEnd() const { return p >= end; }
    void SkipSpace();
    void SkipSpaceAndComma();  // White space with at most one comma.
    // The characters up to the next white space as SkipSpace sees it, or to the end; after
    // SkipSpace and before the end it takes at least one, so a loop of the two ends.
    std::string Word();
    bool Consume(char c);
    // An SVG number (sign, digits, fraction, exponent). No leading white space is skipped.
    bool ReadNumber(float* out);
};

enum class LengthUnit {
    None,
    Px,
    Pt,
    Pc,
    Mm,
    Cm,
    In,
    Q,
    Em,
    Ex,
    Ch,
    Rem,
    Vw,
    Vh,
    Vmin,
    Vmax,
    Percent
};

struct Length {
    float value = 0.0f;
    LengthUnit unit = LengthUnit::None;
};

// The initial font size (the root's font size for rem). We draw no text, so ex and ch are taken
// as half an em rather than measured from a font.
constexpr float kFontSizePx = 16.0f;

// What relative units refer to.
struct LengthContext {
    float dpi = 96.0f;
    float percentBase = 0.0f;  // What 100% means.
    float fontSize = kFontSizePx;
    float rootFontSize = kFontSizePx;                       // For rem.
    float viewportWidth = 100.0f, viewportHeight = 100.0f;  // For vw, vh, vmin, vmax.
};

// Parses "12", "1.5mm", "50%"... The whole text must be a length (white space around it allowed).
bool ParseLength(const std::string& text, Length* out);
bool ReadLength(TextCursor& cursor, Length* out);

// Converts to user units (pixels). `percentBase` is what 100% means.
float LengthToPixels(const Length& length, float dpi, float percentBase);
float LengthToPixels(const Length& length, const LengthContext& context);

bool ParseNumber(const std::string& text, float* out);
// An angle in degrees: a number with an optional deg, grad, rad or turn (any case; none means
// degrees). ParseAngle wants the whole text (white space around it allowed); false on junk or
// beyond the float range.
bool ReadAngle(TextCursor& cursor, float* degrees);
bool ParseAngle(const std::string& text, float* degrees);
// A list of numbers separated by white space and/or commas; false on junk.
bool ParseNumberList(const std::string& text, std::vector<float>* out);
// A transform list; false when malformed (the attribute is then ignored).
bool ParseTransform(const std::string& text, Matrix* out);
// The CSS form of a transform list (as in style sheets): angles of rotate and skew may carry any
// angle unit, other numbers "px".
bool ParseCssTransform(const std::string& text, Matrix* out);

}  // namespace svg

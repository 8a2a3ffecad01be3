/*
 * Turns the text of a filter list into FilterFunction entries in one scan from left to right. Each
 * entry is cut at the parenthesis that closes its first one; its name then selects the url branch
 * or ParseFunction, which passes the argument on to a parser for amounts, angles, lengths or
 * shadows. A false from one of these ends the whole parse. Entries gather in a local list, moved
 * to the caller's only once the full text has passed.
 */
#include "FilterList.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace svg {

namespace {

bool IsSpace(char c) {
    // isspace is undefined for negative values, which a plain char can hold for bytes above 127.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trimmed(const char* b, const char* e) {
    while (b < e && IsSpace(*b)) ++b;
    while (e > b && IsSpace(e[-1])) --e;
    return std::string(b, size_t(e - b));
}

// Words of `text` split at white space outside parentheses ("rgb(1, 2, 3)" stays one word).
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    int depth = 0;
    std::string word;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (IsSpace(c) && depth == 0) {
            // Runs of spaces, and spaces at the start, would otherwise add empty words.
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// A number or a percentage, not negative; the default when empty.
bool ParseAmount(const std::string& text, float fallback, float* out) {
    if (text.empty()) {
        *out = fallback;
        return true;
    }
    Length l;
    // Written as !(value >= 0) so that NaN is refused along with negative numbers.
    if (!ParseLength(text, &l) || !(l.value >= 0) || !std::isfinite(l.value)) return false;
    // "50%" and "0.5" both give 0.5; a value with any other unit, such as "5px", is refused.
    if (l.unit == LengthUnit::Percent)
        *out = l.value / 100.0f;
    else if (l.unit == LengthUnit::None)
        *out = l.value;
    else
        return false;
    return true;
}

bool ParseAngle(const std::string& text, float* degrees) {
    if (text.empty()) {
        *degrees = 0;
        return true;
    }
    TextCursor c(text);
    float v;
    if (!c.ReadNumber(&v) || !std::isfinite(v)) return false;
    const std::string unit(c.p, c.end);
    // What follows the number is the unit, and only zero may go without one: "0" passes, "90"
    // fails and "0.25turn" gives 90.
    if (unit == "deg" || (unit.empty() && v == 0))
        *degrees = v;
    else if (unit == "rad")
        *degrees = float(double(v) * 180.0 / 3.14159265358979323846);
    else if (unit == "grad")
        *degrees = v * 0.9f;
    else if (unit == "turn")
        *degrees = v * 360.0f;
    else
        return false;
    return true;
}

// An absolute length (no percentage); a bare number counts as pixels.
bool ParseShadowLength(const std::string& text, Length* out) {
    return ParseLength(text, out) && out->unit != LengthUnit::Percent && std::isfinite(out->value);
}

// drop-shadow(<color>? <offset-x> <offset-y> <std-deviation>? <color>?)
bool ParseDropShadow(const std::string& args, Rgba currentColor, FilterFunction* f) {
    // Stays in place when no word of the argument is a colour.
    f->color = currentColor;
    bool haveColor = false, colorAfter = false;
    std::vector<Length> lengths;
    for (const std::string& word : Words(args)) {
        Length l;
        // Each word is tried as a length first, so whatever fails here has to be the single
        // colour.
        if (ParseShadowLength(word, &l)) {
            // The lengths stand together, before or after the colour.
            if (lengths.size() == 3 || (haveColor && colorAfter)) return false;
            lengths.push_back(l);
            continue;
        }
        Rgba c;
        const ColorParse r = ParseColor(word, &c);
        if (haveColor || r == ColorParse::Invalid) return false;
        // A colour may not split the offsets: "1px red 2px" fails here, while "red 1px 2px" and
        // "1px 2px red" pass.
        if (!lengths.empty() && lengths.size() < 2) return false;
        haveColor = true;
        colorAfter = !lengths.empty();
        f->color = r == ColorParse::Color ? c : currentColor;
    }
    if (lengths.size() < 2) return false;
    f->dx = lengths[0];
    f->dy = lengths[1];
    if (lengths.size() == 3) {
        if (lengths[2].value < 0) return false;
        f->radius = lengths[2];
    }
    return true;
}

bool ParseFunction(const std::string& name, const std::string& args, Rgba currentColor,
                   FilterFunction* f) {
    struct Amount {
        const char* name;
        FilterFunction::Kind kind;
        bool atMostOne;  // Amounts above 100% act as 100%.
    };
    static const Amount kAmounts[] = {
        {"brightness", FilterFunction::kBrightness, false},
        {"contrast", FilterFunction::kContrast, false},
        {"grayscale", FilterFunction::kGrayscale, true},
        {"invert", FilterFunction::kInvert, true},
        {"opacity", FilterFunction::kOpacity, true},
        {"saturate", FilterFunction::kSaturate, false},
        {"sepia", FilterFunction::kSepia, true},
    };
    for (const Amount& a : kAmounts) {
        if (name != a.name) continue;
        f->kind = a.kind;
        if (!ParseAmount(args, 1.0f, &f->amount)) return false;
        // opacity(150%) parses as 1.5 and becomes 1, while brightness(150%) keeps its 1.5.
        if (a.atMostOne) f->amount = std::min(f->amount, 1.0f);
        return true;
    }
    if (name == "hue-rotate") {
        f->kind = FilterFunction::kHueRotate;
        return ParseAngle(args, &f->amount);
    }
    if (name == "blur") {
        f->kind = FilterFunction::kBlur;
        // blur() without an argument is valid and keeps the radius that FilterFunction starts
        // with.
        if (args.empty()) return true;
        return ParseShadowLength(args, &f->radius) && f->radius.value >= 0;
    }
    if (name == "drop-shadow") {
        f->kind = FilterFunction::kDropShadow;
        return ParseDropShadow(args, currentColor, f);
    }
    return false;
}

}  // namespace

bool ParseFilterList(const std::string& value, Rgba currentColor,
                     std::vector<FilterFunction>* out) {
    std::vector<FilterFunction> list;
    const char* p = value.data();
    const char* const end = p + value.size();
    while (true) {
        while (p < end && IsSpace(*p)) ++p;
        if (p == end) break;
        const char* open = p;
        while (open < end && *open != '(') ++open;
        // The argument ends at the parenthesis that closes the function's own.
        const char* close = open;
        // Starts on the opening parenthesis itself, so depth is 1 after the first step. In
        // "drop-shadow(rgb(1, 2, 3) 1px 2px)" it goes 1, 2, 1, 0, and the colour's own parenthesis
        // does not end the entry.
        for (int depth = 0; close < end; ++close) {
            if (*close == '(') ++depth;
            if (*close == ')' && --depth == 0) break;
        }
        // Either the rest has no parenthesis, as in "blur", or the one it has is never closed.
        if (open == end || close == end) return false;
        const std::string name = Trimmed(p, open);
        const std::string args = Trimmed(open + 1, close);
        FilterFunction f;
        if (name == "url") {
            std::string inner = args;
            if (inner.size() >= 2 && (inner[0] == '"' || inner[0] == '\''))
                inner = inner.substr(1, inner.size() - 2);
            // Only a reference within the document is accepted, with at least one character after
            // the '#'.
            if (inner.size() < 2 || inner[0] != '#') return false;
            f.url = inner.substr(1);
        } else if (!ParseFunction(name, args, currentColor, &f)) {
            return false;
        }
        // With 64 entries kept, one more still goes in, so a list of 65 can be told from one that
        // is exactly full.
        if (list.size() <= kMaxFilterPrimitives) list.push_back(std::move(f));
        p = close + 1;
    }
    // Reached with nothing parsed when the value is empty or all white space.
    if (list.empty()) return false;
    *out = std::move(list);
    return true;
}

}  // namespace svg

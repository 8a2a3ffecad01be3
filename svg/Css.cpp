/*
 * Parses style sheets into rules and finds the declarations that apply to an element. Parse stores
 * each selector's compounds left to right and files the rule under a key of its rightmost compound
 * and, where there is one, a key of an ancestor. Match gathers candidates from that index, tests
 * them right to left and lists declarations from weakest to strongest. Matching draws on two
 * budgets, work_ and compared_, which all calls share. Results cached by element address require
 * the tree to stay unchanged while the sheet is in use.
 */
#include "Css.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <utility>

namespace svg {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    // The cast is needed because std::tolower is undefined for negative values, which bytes from
    // 0x80 up become where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Removes /* comments */.
std::string StripComments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            // A comment that is never closed swallows the rest of the text.
            if (end == std::string::npos) break;
            i = end + 2;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Bytes from 0x80 up count as name characters, so UTF-8 names pass whole without being decoded.
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// LocalName(e) == name without building the local name.
bool HasLocalName(const XmlElement& e, const std::string& name) {
    const size_t skip = e.name.compare(0, 4, "svg:") == 0 ? 4 : 0;
    // The length test keeps a name from matching as a mere prefix: "g" must not match "glyph".
    return e.name.size() - skip == name.size() && e.name.compare(skip, name.size(), name) == 0;
}

// Calls `visit` with each class name in a class attribute until it returns false; returns false
// then, else true.
template <typename Visit>
bool ForEachClass(const std::string& classes, Visit visit) {
    size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && IsSpace(classes[i])) ++i;
        size_t j = i;
        while (j < classes.size() && !IsSpace(classes[j])) ++j;
        if (j > i && !visit(classes.substr(i, j - i))) return false;
        i = j;
    }
    return true;
}

}  // namespace

// The prefix is recognised by its spelling alone, with no namespace lookup. Any other prefix stays
// part of the name, so such an element does not match a plain tag selector.
std::string LocalName(const XmlElement& e) {
    if (e.name.compare(0, 4, "svg:") == 0) return e.name.substr(4);
    return e.name;
}

// Cuts each piece at its first colon, so a value may hold further colons. A piece without a colon
// or with an empty name is skipped and reading goes on. False means only that `take` asked to
// stop.
bool ReadDeclarations(const std::string& input, const std::function<bool(CssDeclaration&&)>& take) {
    const std::string text = StripComments(input);
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(';', i);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(i, end - i);
        i = end + 1;
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        CssDeclaration d;
        d.name = Lower(Trim(item.substr(0, colon)));
        d.value = Trim(item.substr(colon + 1));
        // "red ! Important" becomes the value "red" with the flag set. Any other word after the
        // '!' is cut off as well, but leaves the flag false.
        const size_t bang = d.value.find('!');
        if (bang != std::string::npos) {
            d.important = Lower(Trim(d.value.substr(bang + 1))) == "important";
            d.value = Trim(d.value.substr(0, bang));
        }
        if (!d.name.empty() && !take(std::move(d))) return false;
    }
    return true;
}

namespace {

// Hands each item of a list (split at the commas outside parentheses and quotes, trimmed) to
// `take` until it returns false; returns false then, else true. One item at a time, so a list
// of millions of items takes no more memory than its longest.
template <typename Take>
bool ForEachItem(const std::string& text, Take take) {
    size_t start = 0;
    int level = 0;
    char quote = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // One step past the end acts as a comma and hands over the last item. An empty text
        // therefore yields one empty item, and "a," yields "a" and then an empty one.
        const char c = i < text.size() ? text[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
            // Inside quotes only the closing mark counts. At the end of the text an unclosed quote
            // falls through, so the last item is still handed over.
            if (i < text.size()) continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '(')
            ++level;
        else if (c == ')' && level > 0)
            --level;
        else if (c == ',' && (level == 0 || i == text.size())) {
            if (!take(Trim(text.substr(start, i - start)))) return false;
            start = i + 1;
        }
    }
    return true;
}

// Whether `text` contains `pattern`, in time linear in the two whatever they hold (Knuth, Morris
// and Pratt): borders[i] is the length of the longest proper prefix of pattern[0..i] that is
// also its suffix, where a mismatch resumes. `borders` is scratch, kept from call to call.
bool Contains(const std::string& text, const std::string& pattern, std::vector<size_t>* borders) {
    if (pattern.empty()) return true;
    std::vector<size_t>& b = *borders;
    b.assign(pattern.size(), 0);
    for (size_t i = 1, k = 0; i < pattern.size(); ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = b[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        b[i] = k;
    }
    // With the pattern "abab" the borders are 0, 0, 1, 2. After "aba" in the text k is 3; if an
    // 'a' follows, k falls to 1, then to 0, and that 'a' makes it 1 again. The text is never
    // reread.
    size_t k = 0;
    for (const char c : text) {
        while (k > 0 && c != pattern[k]) k = b[k - 1];
        if (c == pattern[k] && ++k == pattern.size()) return true;
    }
    return false;
}

// The argument of :nth-child() and its kin: "odd", "even", "b", "an", "an+b", "-n+b"...
bool ParseNth(const std::string& input, int* a, int* b) {
    const std::string text = Lower(Trim(input));
    // Tested first, because the 'n' in "even" would otherwise be taken for the one in "an+b".
    if (text == "odd" || text == "even") {
        *a = 2;
        *b = text == "odd" ? 1 : 0;
        return true;
    }
    // A signed integer of at most 6 digits; a bare sign counts 1 when `signOnly` is allowed.
    auto integer = [](const std::string& t, bool signOnly, int* out) {
        size_t i = 0;
        int sign = 1;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) sign = t[i++] == '-' ? -1 : 1;
        if (i == t.size()) {
            *out = sign;
            return signOnly;
        }
        // Six digits keep the value at 999999 or less, so neither the sum nor its sign change can
        // overflow an int.
        if (t.size() - i > 6) return false;
        int v = 0;
        for (; i < t.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
            v = v * 10 + (t[i] - '0');
        }
        *out = sign * v;
        return true;
    };
    // "-n+3" splits into "-" and "+3", giving a = -1 and b = 3. A lone "n" gives a = 1 and b = 0,
    // and "5", without an 'n', gives a = 0 and b = 5.
    const size_t n = text.find('n');
    if (n == std::string::npos) {
        *a = 0;
        return integer(text, false, b);
    }
    if (!integer(text.substr(0, n), true, a)) return false;
    std::string rest = Trim(text.substr(n + 1));
    if (rest.empty()) {
        *b = 0;
        return true;
    }
    if (rest[0] != '+' && rest[0] != '-') return false;
    // The sign is taken off by itself because spaces may follow it, as in "2n + 1". A second sign,
    // as in "2n+-1", is refused.
    const int sign = rest[0] == '-' ? -1 : 1;
    rest = Trim(rest.substr(1));
    if (rest.empty() || rest[0] == '+' || rest[0] == '-' || !integer(rest, false, b)) return false;
    *b *= sign;
    return true;
}

// :not() arguments may hold further :not()s; this deep at most.
constexpr int kMaxNotDepth = 4;

}  // namespace

// Fills `out` from a lower-case name and, if parentheses followed it, their contents. Each name is
// accepted in one form only: ":root" takes no argument, ":nth-child" needs one. On false the whole
// selector is dropped along with its specificity, but `parts` stays raised, and ParseRule uses it
// to tell an oversized sheet from an unsupported selector.
bool StyleSheet::ParsePseudoClass(const std::string& name, const std::string* argument, int depth,
                                  PseudoClass* out, int* specificity, size_t* parts) {
    *specificity += 100;
    if (!argument) {
        if (name == "root")
            out->kind = PseudoClass::kRoot;
        else if (name == "empty")
            out->kind = PseudoClass::kEmpty;
        else if (name == "first-child" || name == "last-child" || name == "first-of-type" ||
                 name == "last-of-type") {
            // The first and last forms are stored as an nth test with a = 0 and b = 1, that is,
            // position 1 counted from the start or from the end.
            out->kind = PseudoClass::kNth;
            out->fromEnd = name.compare(0, 4, "last") == 0;
            out->ofType = name.find("of-type") != std::string::npos;
            out->a = 0;
            out->b = 1;
        } else {
            return false;
        }
        return true;
    }
    if (name == "nth-child" || name == "nth-last-child" || name == "nth-of-type" ||
        name == "nth-last-of-type") {
        out->kind = PseudoClass::kNth;
        out->fromEnd = name.compare(0, 8, "nth-last") == 0;
        out->ofType = name.find("of-type") != std::string::npos;
        return ParseNth(*argument, &out->a, &out->b);
    }
    if (name == "lang") {
        out->kind = PseudoClass::kLang;
        // Ranges are stored in lower case because Language() lowers the declared values too. Only
        // letters, digits and '-' are accepted, so a wildcard range makes the selector not
        // understood.
        const bool understood = ForEachItem(*argument, [&](std::string range) {
            if (range.size() >= 2 && (range[0] == '"' || range[0] == '\'') &&
                range.back() == range[0])
                range = range.substr(1, range.size() - 2);
            if (range.empty() || ++*parts > kMaxParts) return false;
            for (char c : range)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
            out->languages.push_back(Lower(range));
            return true;
        });
        return understood && !out->languages.empty();
    }
    if (name == "not") {
        // Bounds the recursion between this method and ParseCompound, and with it the one between
        // MatchPseudoClass and MatchCompound when the rule is matched.
        if (depth >= kMaxNotDepth) return false;
        out->kind = PseudoClass::kNot;
        // Counts as its most specific argument, not as a pseudo-class of its own.
        *specificity -= 100;
        // Each argument is weighed on its own: ":not(g, .a, #b)" has 1, 100 and 10000 and so adds
        // 10000.
        int most = 0;
        const bool understood = ForEachItem(*argument, [&](const std::string& item) {
            Compound c;
            size_t pos = 0;
            int own = 0;
            // An argument has to be a single compound. "g .a" stops at the space, before the end
            // of the item, and is refused.
            if (!ParseCompound(item, &pos, depth + 1, &c, &own, parts) || pos != item.size())
                return false;
            most = std::max(most, own);
            out->negated.push_back(std::move(c));
            return true;
        });
        *specificity += most;
        return understood && !out->negated.empty();
    }
    return false;
}

// The inside of "[...]": a name, or a name, an operator and a value (quotes removed).
void StyleSheet::ParseAttributeTest(const std::string& inner, AttributeTest* t) {
    const size_t eq = inner.find('=');
    if (eq == std::string::npos) {
        t->name = Trim(inner);
        return;
    }
    size_t nameEnd = eq;
    // For [class~="a"] the '=' is at index 6 and the '~' before it becomes the operator, so the
    // name ends at index 5. Without such a character the operator is '=' itself. MatchAttribute
    // switches on this character.
    if (eq > 0 && std::string("~^$*|").find(inner[eq - 1]) != std::string::npos) {
        t->op = inner[eq - 1];
        nameEnd = eq - 1;
    } else {
        t->op = '=';
    }
    t->name = Trim(inner.substr(0, nameEnd));
    t->value = Trim(inner.substr(eq + 1));
    if (t->value.size() >= 2 && (t->value[0] == '"' || t->value[0] == '\''))
        t->value = t->value.substr(1, t->value.size() - 2);
}

// One compound selector from text[*pos] up to a space, a '>' or the end.
bool StyleSheet::ParseCompound(const std::string& text, size_t* pos, int depth, Compound* c,
                               int* specificity, size_t* parts) {
    size_t i = *pos;
    bool any = false;
    // The compound costs one part and each test in it another, so "g.a" costs 3. The count runs on
    // through :not() arguments, which share the same `parts`.
    if (++*parts > kMaxParts) return false;
    auto ident = [&](size_t from) {
        size_t j = from;
        while (j < text.size() && IsIdentChar(text[j])) ++j;
        return j;
    };
    // An id weighs 10000, a class, attribute or pseudo-class 100 and a tag 1: "g.a#b" adds 1 + 100
    // + 10000 = 10101. Each pass consumes one such test, and `pos` moves only if all of them are
    // understood.
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') {
        if (++*parts > kMaxParts) return false;
        const char ch = text[i];
        if (ch == '*') {
            // Nothing is stored for '*': MatchCompound skips an empty tag, so the compound accepts
            // elements of any name.
            ++i;
        } else if (ch == '.' || ch == '#') {
            const size_t j = ident(i + 1);
            if (j == i + 1) return false;
            if (ch == '.') {
                c->classes.push_back(text.substr(i + 1, j - i - 1));
                *specificity += 100;
            } else {
                c->id = text.substr(i + 1, j - i - 1);
                *specificity += 10000;
            }
            i = j;
        } else if (ch == '[') {
            const size_t close = text.find(']', i);
            if (close == std::string::npos) return false;
            AttributeTest t;
            ParseAttributeTest(text.substr(i + 1, close - i - 1), &t);
            c->attributes.push_back(std::move(t));
            *specificity += 100;
            i = close + 1;
        } else if (ch == ':') {
            const size_t j = ident(i + 1);
            // A double colon leaves this name empty, which ParsePseudoClass refuses, so selectors
            // with pseudo-elements are dropped.
            const std::string name = Lower(text.substr(i + 1, j - i - 1));
            i = j;
            std::string argument;
            const bool hasArgument = i < text.size() && text[i] == '(';
            if (hasArgument) {
                // Parentheses are counted so that ":not(:not(.a))" yields the argument ":not(.a)"
                // instead of ending at the first ')'. An argument that is never closed fails the
                // selector.
                int level = 0;
                size_t k = i;
                for (; k < text.size(); ++k) {
                    if (text[k] == '(')
                        ++level;
                    else if (text[k] == ')' && --level == 0)
                        break;
                }
                if (k >= text.size()) return false;
                argument = text.substr(i + 1, k - i - 1);
                i = k + 1;
            }
            // :only-child and :only-of-type are the first and the last at once.
            const bool only = !hasArgument && (name == "only-child" || name == "only-of-type");
            // "only-child" becomes "first-child" and "last-child", both added to the compound, so
            // both must hold. Other names go through once and leave the loop at the break.
            for (const char* edge : {"first", "last"}) {
                PseudoClass p;
                const std::string n = only ? std::string(edge) + name.substr(4) : name;
                if (!ParsePseudoClass(n, hasArgument ? &argument : nullptr, depth, &p, specificity,
                                      parts))
                    return false;
                c->pseudoClasses.push_back(std::move(p));
                if (!only) break;
            }
            if (only) *specificity -= 100;  // One pseudo-class, not two.
        } else if (IsIdentChar(ch)) {
            const size_t j = ident(i);
            c->tag = text.substr(i, j - i);
            *specificity += 1;
            i = j;
        } else {
            return false;  // "+", "~" and anything else we do not support.
        }
        any = true;
    }
    *pos = i;
    // False when nothing was read, which is how an empty :not() argument is refused.
    return any;
}

// Splits a selector into compounds with one combinator between each neighbouring pair:
// combinators[k] joins compounds[k] and compounds[k + 1], and MatchFrom relies on this.
// Specificity adds up over all compounds. On false `out` may be partly filled and has to be thrown
// away.
bool StyleSheet::ParseSelector(const std::string& text, Selector* out, size_t* parts) {
    size_t i = 0;
    int specificity = 0;
    char pending = 0;
    while (i < text.size()) {
        if (IsSpace(text[i]) || text[i] == '>') {
            // A '>' overrides the space before it, and a space after it changes nothing, so "g >
            // .a" and "g>.a" read the same.
            if (text[i] == '>')
                pending = '>';
            else if (pending == 0)
                pending = ' ';
            ++i;
            continue;
        }
        if (!out->compounds.empty()) {
            if (pending == 0) return false;
            out->combinators.push_back(pending);
        }
        pending = 0;
        Compound c;
        if (!ParseCompound(text, &i, 0, &c, &specificity, parts)) return false;
        out->compounds.push_back(std::move(c));
    }
    // White space at the end is harmless, but a '>' with nothing after it is an error.
    if (out->compounds.empty() || pending == '>') return false;
    out->specificity = specificity;
    return true;
}

// Adds to the rules already held, so one sheet object can take several style elements in turn.
// Reading stops at the first limit exceeded, and the caller must then check TooLarge().
void StyleSheet::Parse(const std::string& input) {
    const std::string text = StripComments(input);
    size_t i = 0;
    while (i < text.size() && !TooLarge()) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size()) break;
        if (text[i] == '@') {
            // At-rules: skip a statement or a whole block.
            const size_t stop = text.find_first_of(";{", i);
            if (stop == std::string::npos) break;
            if (text[stop] == ';') {
                i = stop + 1;
                continue;
            }
            // Braces are counted because a block such as @media holds whole rules with braces of
            // their own. If it never closes, `i` ends up past the text and the loop stops.
            int depth = 0;
            size_t j = stop;
            for (; j < text.size(); ++j) {
                if (text[j] == '{')
                    ++depth;
                else if (text[j] == '}' && --depth == 0)
                    break;
            }
            i = j + 1;
            continue;
        }
        const size_t open = text.find('{', i);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        ParseRule(text.substr(i, open - i), text.substr(open + 1, close - open - 1));
        i = close + 1;
    }
}

std::string StyleSheet::PartsReason() {
    return "the style sheets hold too many selector parts and declarations (more than " +
           std::to_string(kMaxParts) + ")";
}

void StyleSheet::ParseRule(const std::string& selectors, const std::string& declarations) {
    std::vector<CssDeclaration> block;
    // The limit is checked as each declaration arrives, so an oversized block is given up after
    // one too many instead of being read to its end.
    if (!ReadDeclarations(declarations, [&](CssDeclaration&& d) {
            block.push_back(std::move(d));
            return parts_ + block.size() <= kMaxParts;
        })) {
        tooLarge_ = PartsReason();
        return;
    }
    // The declarations are kept, and count, with the first selector understood.
    bool kept = false;
    // A selector that is not understood is passed over and the others of the list still get their
    // rules. These rules share one block through its index, so a long list does not copy the
    // declarations.
    ForEachItem(selectors, [&](const std::string& selector) {
        Rule rule;
        // Counted in a local copy and stored only when the selector is kept, so selectors that
        // were passed over cost nothing. Once the block has been moved away `kept` is true and its
        // size is no longer read.
        size_t parts = parts_ + (kept ? 0 : block.size());
        const bool understood = ParseSelector(selector, &rule.selector, &parts);
        // Tested before `understood`, because ParseCompound also returns false when it runs over
        // the limit.
        if (parts > kMaxParts) {
            tooLarge_ = PartsReason();
        } else if (understood && rules_.size() == kMaxRules) {
            tooLarge_ = "the style sheets hold too many rules (more than " +
                        std::to_string(kMaxRules) + ")";
        } else if (understood) {
            if (!kept) blocks_.push_back(std::move(block));
            kept = true;
            parts_ = parts;
            rule.block = blocks_.size() - 1;
            rule.order = rules_.size();
            rules_.push_back(std::move(rule));
            IndexRule(rules_.size() - 1);
        }
        return !TooLarge();
    });
}

// Every test counts the bytes it compares (at least one), so that long names, values and lists
// spend the budget as they cost.
bool StyleSheet::MatchCompound(const Compound& c, const XmlElement& e) const {
    if (!c.tag.empty() && (!Compare(1 + c.tag.size()) || !HasLocalName(e, c.tag))) return false;
    if (!c.id.empty()) {
        const std::string* id = e.Attribute("id");
        if (!Compare(1 + c.id.size()) || !id || *id != c.id) return false;
    }
    if (!c.classes.empty()) {
        const std::string* cls = e.Attribute("class");
        if (!cls) return false;
        for (const std::string& want : c.classes) {
            if (!Compare(1 + cls->size())) return false;
            bool found = false;
            size_t i = 0;
            while (i < cls->size() && !found) {
                while (i < cls->size() && IsSpace((*cls)[i])) ++i;
                size_t j = i;
                while (j < cls->size() && !IsSpace((*cls)[j])) ++j;
                found = cls->compare(i, j - i, want) == 0 && j > i;
                i = j;
            }
            if (!found) return false;
        }
    }
    for (const AttributeTest& t : c.attributes)
        if (!MatchAttribute(t, e)) return false;
    for (const PseudoClass& p : c.pseudoClasses)
        if (!MatchPseudoClass(p, e)) return false;
    return true;
}

bool StyleSheet::MatchAttribute(const AttributeTest& t, const XmlElement& e) const {
    const std::string* v = e.Attribute(t.name.c_str());
    if (!Compare(1 + t.name.size()) || !v) return false;
    const size_t n = t.value.size();
    switch (t.op) {
        // No operator: the attribute only has to be present.
        case 0: return true;
        case '=': return Compare(n) && *v == t.value;
        case '^': return Compare(n) && v->compare(0, n, t.value) == 0;
        // The size is tested before the subtraction, which would wrap around for a value shorter
        // than the suffix.
        case '$': return Compare(n) && v->size() >= n && v->compare(v->size() - n, n, t.value) == 0;
        case '*': return Compare(v->size() + n) && Contains(*v, t.value, &borders_);
        // "en" matches "en" and "en-GB" but not "eng". An equal prefix means the value has at
        // least n bytes, so index n is read only when it exists.
        case '|':
            return Compare(n) && v->compare(0, n, t.value) == 0 &&
                   (v->size() == n || (*v)[n] == '-');
        case '~': {
            if (!Compare(v->size())) return false;
            size_t i = 0;
            while (i < v->size()) {
                while (i < v->size() && IsSpace((*v)[i])) ++i;
                size_t j = i;
                while (j < v->size() && !IsSpace((*v)[j])) ++j;
                if (j > i && v->compare(i, j - i, t.value) == 0) return true;
                i = j;
            }
            return false;
        }
    }
    return false;
}

bool StyleSheet::MatchPseudoClass(const PseudoClass& p, const XmlElement& e) const {
    if (!Compare(1)) return false;
    switch (p.kind) {
        case PseudoClass::kRoot: return !e.parent;
        case PseudoClass::kEmpty: return e.children.empty() && e.text.empty();
        case PseudoClass::kNot:
            for (const Compound& c : p.negated)
                if (MatchCompound(c, e)) return false;
            // When the byte budget runs out MatchCompound returns false, which would look like
            // success here. The check keeps :not() from matching for that reason.
            return !Exhausted();
        case PseudoClass::kLang: {
            // A range matches the language whole or up to a '-' ("en" matches "en-GB").
            const std::string* lang = Language(e);
            if (!lang) return false;
            for (const std::string& range : p.languages) {
                if (!Compare(1 + range.size())) return false;
                if (lang->compare(0, range.size(), range) == 0 &&
                    (lang->size() == range.size() || (*lang)[range.size()] == '-'))
                    return true;
            }
            return false;
        }
        case PseudoClass::kNth: {
            // An element without a parent has no siblings to count among, so the nth tests all
            // fail on the root.
            if (!e.parent) return false;
            size_t index = e.indexInParent, count = e.parent->children.size();
            if (p.ofType) {
                const TypePosition t = PositionOfType(e);
                index = t.index;
                count = t.count;
            }
            // Positions start at 1 from either end: the last of five children has index 4, which
            // gives 5 - 4 = 1 from the end.
            const long long position =
                p.fromEnd ? (long long)(count - index) : (long long)index + 1;
            const long long steps = position - p.b;
            // Handled apart because the lines below divide by `a`. For "-n+3" position 2 gives
            // steps = -1, and -1 / -1 = 1 is accepted; position 4 gives 1 / -1 = -1 and is
            // refused.
            if (p.a == 0) return steps == 0;
            return steps % p.a == 0 && steps / p.a >= 0;
        }
    }
    return false;
}

// The first question about any child works out the positions of all its siblings and caches them,
// so asking for each child in turn stays linear. It takes two passes because the count of a type
// is final only after the last sibling has been seen.
StyleSheet::TypePosition StyleSheet::PositionOfType(const XmlElement& e) const {
    auto found = typePositions_.find(&e);
    if (found != typePositions_.end()) return found->second;
    if (!e.parent) return TypePosition{0, 1};
    const auto& siblings = e.parent->children;
    std::unordered_map<std::string, size_t> counts;
    std::vector<std::string> names;
    names.reserve(siblings.size());
    for (const auto& sibling : siblings) {
        names.push_back(LocalName(*sibling));
        typePositions_[sibling.get()].index = counts[names.back()]++;
    }
    for (size_t i = 0; i < siblings.size(); ++i)
        typePositions_[siblings[i].get()].count = counts[names[i]];
    return typePositions_[&e];
}

// Gives the language in force at `e`, in lower case, or null when neither it nor an ancestor
// declares one. xml:lang wins over lang, and an empty value still counts as declared and stops the
// inheritance. languages_ keeps pointers into declaredLanguages_, so that container must not move
// its elements as it grows.
const std::string* StyleSheet::Language(const XmlElement& e) const {
    const auto found = languages_.find(&e);
    if (found != languages_.end()) return found->second;
    const std::string* declared = e.Attribute("xml:lang");
    if (!declared) declared = e.Attribute("lang");
    const std::string* lang = nullptr;
    if (declared) {
        declaredLanguages_.push_back(Lower(Trim(*declared)));
        lang = &declaredLanguages_.back();
    } else if (e.parent) {
        lang = Language(*e.parent);
    }
    languages_.emplace(&e, lang);
    return lang;
}

// Matches compounds right to left. When the compounds left of a descendant combinator cannot
// match above some ancestor at all, no ancestor further up can do better, so the search stops
// there instead of trying every combination of ancestors (which long selectors over deep trees
// would make exponential).
StyleSheet::MatchResult StyleSheet::MatchFrom(const Selector& s, size_t index,
                                              const XmlElement& e) const {
    // Running out of budget counts as complete failure, which makes every loop further up the
    // recursion stop at once.
    if (!Spend(1)) return MatchResult::kFailsCompletely;
    if (!MatchCompound(s.compounds[index], e)) return MatchResult::kFailsHere;
    if (index == 0) return MatchResult::kMatches;
    // The parent's result is passed on unchanged. In "a > b c" a `b` whose parent is not an `a`
    // gives kFailsHere, so the loop that began at `c` goes on to the next `b` above.
    if (s.combinators[index - 1] == '>')
        return e.parent ? MatchFrom(s, index - 1, *e.parent) : MatchResult::kFailsCompletely;
    for (const XmlElement* p = e.parent; p; p = p->parent) {
        const MatchResult r = MatchFrom(s, index - 1, *p);
        if (r != MatchResult::kFailsHere) return r;
    }
    return MatchResult::kFailsCompletely;
}

// Once the total has passed the limit nothing more is added, so it stays above the limit and each
// later call fails as well. Reaching the limit exactly still succeeds.
bool StyleSheet::Spend(size_t amount) const {
    if (work_ > kMaxMatchWork) return false;
    work_ += amount;
    return work_ <= kMaxMatchWork;
}

// The same scheme for bytes compared, kept apart from the steps so that a few very long strings
// are bounded as well as many short ones.
bool StyleSheet::Compare(size_t bytes) const {
    if (compared_ > kMaxMatchBytes) return false;
    compared_ += bytes;
    return compared_ <= kMaxMatchBytes;
}

void StyleSheet::IndexRule(size_t index) {
    const Selector& selector = rules_[index].selector;
    const Compound& last = selector.compounds.back();
    // A rule goes into one bucket only, by id if the rightmost compound has one, else by its first
    // class, else by its tag. This merely narrows the search; MatchFrom still tests the whole
    // selector.
    Bucket& bucket = !last.id.empty()        ? byId_[last.id]
                     : !last.classes.empty() ? byClass_[last.classes[0]]
                     : !last.tag.empty()     ? byTag_[last.tag]
                                             : universal_;
    // Every compound left of the rightmost matches a proper ancestor, whichever the combinator;
    // the most telling of their keys decides where the rule is filed.
    std::string key;
    // An id ends the search, a class beats a tag, and among equals the leftmost stays. "#a g.b
    // rect" is filed under the tag "rect" with the ancestor key "#a". The '#' and '.' keep ids,
    // classes and bare tags apart within one map.
    for (size_t i = 0; i + 1 < selector.compounds.size(); ++i) {
        const Compound& c = selector.compounds[i];
        if (!c.id.empty()) {
            key = "#" + c.id;
            break;
        }
        if (!c.classes.empty() && (key.empty() || key[0] != '.'))
            key = "." + c.classes[0];
        else if (!c.tag.empty() && key.empty())
            key = c.tag;
    }
    if (key.empty())
        bucket.anyAncestors.push_back(index);
    else
        bucket.byAncestorKey[key].push_back(index);
}

void StyleSheet::AddCandidates(const Bucket& bucket, const XmlElement& element,
                               std::vector<size_t>* candidates) const {
    // These rules name no ancestor key, so they are candidates wherever the element stands.
    candidates->insert(candidates->end(), bucket.anyAncestors.begin(), bucket.anyAncestors.end());
    if (bucket.byAncestorKey.empty()) return;
    // A key that many ancestors share adds its rules once: copied once per such ancestor, the
    // list would take memory growing with depth times rules before any of it is counted.
    // Each key looked up is a step, and its bytes are compared.
    std::unordered_set<const std::vector<size_t>*> added;
    auto add = [&](const std::string& key) {
        if (!Spend(1) || !Compare(key.size())) return false;
        auto it = bucket.byAncestorKey.find(key);
        if (it != bucket.byAncestorKey.end() && added.insert(&it->second).second)
            candidates->insert(candidates->end(), it->second.begin(), it->second.end());
        return true;
    };
    for (const XmlElement* a = element.parent; a; a = a->parent) {
        // Leaving early gives an incomplete list, but only when a budget is spent, and Match then
        // returns nothing.
        if (!Spend(1)) return;
        const std::string* id = a->Attribute("id");
        if (id && !add("#" + *id)) return;
        const std::string* cls = a->Attribute("class");
        if (cls && !ForEachClass(*cls, [&](const std::string& c) { return add("." + c); })) return;
        if (!add(LocalName(*a))) return;
    }
}

// Appends the declarations that apply to `element`, as pointers into blocks_ that must not outlive
// the sheet. Although const, it updates the budgets, the caches and the scratch borders, so two
// threads must not match on one sheet at the same time without a lock.
void StyleSheet::Match(const XmlElement& element, std::vector<const CssDeclaration*>* out) const {
    if (!Spend(1)) return;
    std::vector<size_t> candidates;
    AddCandidates(universal_, element, &candidates);
    auto add = [&](const BucketMap& map, const std::string& key) {
        if (!Spend(1) || !Compare(key.size())) return false;
        auto it = map.find(key);
        if (it != map.end()) AddCandidates(it->second, element, &candidates);
        return true;
    };
    // The result of `add` can be ignored here, because after a spent budget the later calls and
    // the final check fail too.
    if (const std::string* id = element.Attribute("id")) add(byId_, *id);
    if (const std::string* cls = element.Attribute("class"))
        ForEachClass(*cls, [&](const std::string& c) { return add(byClass_, c); });
    add(byTag_, LocalName(element));
    // The candidates are paid for before they are sorted and tested, so a long list is charged
    // even if no rule matches.
    if (candidates.empty() || !Spend(candidates.size())) return;
    // Rule indexes grow in source order, so sorting restores it after the buckets were read one by
    // one. A class attribute such as "a a" reads the same bucket twice, and the duplicates have to
    // go or the rule would be applied twice.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<const Rule*> matched;
    for (size_t index : candidates) {
        const Rule& r = rules_[index];
        if (MatchFrom(r.selector, r.selector.compounds.size() - 1, element) ==
            MatchResult::kMatches)
            matched.push_back(&r);
    }
    // With a budget spent, some rules may have failed for that reason alone. Nothing is added, so
    // a partial result cannot pass for a full one.
    if (Exhausted()) return;
    AddInCascadeOrder(&matched, out);
}

void StyleSheet::AddInCascadeOrder(std::vector<const Rule*>* matched,
                                   std::vector<const CssDeclaration*>* out) const {
    // Rules come in source order; a stable sort by specificity keeps it among equals.
    std::stable_sort(matched->begin(), matched->end(), [](const Rule* a, const Rule* b) {
        return a->selector.specificity < b->selector.specificity;
    });
    // Rules with specificities 100, 1 and 100 come out as second, first, third, so a reader who
    // lets later values win gets the right one. The `important` flag is not looked at here and
    // travels with each declaration.
    for (const Rule* r : *matched)
        for (const auto& d : blocks_[r->block]) out->push_back(&d);
}

void StyleSheet::MatchEveryRule(const XmlElement& element,
                                std::vector<const CssDeclaration*>* out) const {
    // Goes through all the rules without the index, so the matches are already in source order and
    // need no sorting by index. MatchCompound still draws on the byte budget, and once that is
    // spent the tests fail here too.
    std::vector<const Rule*> matched;
    for (const Rule& r : rules_)
        if (MatchPlain(r.selector, r.selector.compounds.size() - 1, element)) matched.push_back(&r);
    AddInCascadeOrder(&matched, out);
}

// Every ancestor tried for every descendant combinator, without the early stop of MatchFrom.
bool StyleSheet::MatchPlain(const Selector& s, size_t index, const XmlElement& e) const {
    // Gives a plain yes or no. Without the two kinds of failure that MatchFrom tells apart, any
    // failure sends the loop below on to the next ancestor up to the root.
    if (!MatchCompound(s.compounds[index], e)) return false;
    if (index == 0) return true;
    if (s.combinators[index - 1] == '>') return e.parent && MatchPlain(s, index - 1, *e.parent);
    for (const XmlElement* p = e.parent; p; p = p->parent)
        if (MatchPlain(s, index - 1, *p)) return true;
    return false;
}

}  // namespace svg

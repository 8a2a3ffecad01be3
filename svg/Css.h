// The CSS subset SVG files use: <style> sheets with type, universal, .class, #id, attribute and
// pseudo-class selectors (:root, :empty, :first/last/only-child and -of-type, :nth-child(an+b) and
// the other :nth-* forms, :lang(), :not() of compound selectors) joined by descendant or child
// combinators, and declaration lists as in style="" attributes.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Xml.h"

namespace svg {

struct CssDeclaration {
    std::string name;
    std::string value;
    bool important = false;
};

// Parses "a: b; c: d !important" into declarations (names lower-cased).
void ParseDeclarations(const std::string& text, std::vector<CssDeclaration>* out);

class StyleSheet {
public:
    // Adds the rules of one style sheet. Rules with selectors we do not understand are skipped.
    // Each selector of a list is a rule of its own, holding its own copy of the declarations;
    // past kMaxRules rules (all sheets of the document together) nothing more is added and
    // TooLarge() is true, which the caller must treat as a failure.
    void Parse(const std::string& text);

    // The declarations that apply to `element`, in cascade order (later wins): ordered by
    // specificity, then by source order. Each compound selector tested and each ancestor looked
    // at counts against kMaxMatchWork for the sheet's lifetime; once that is spent, Match adds
    // nothing and Exhausted() is true, which the caller must treat as a failure.
    void Match(const XmlElement& element, std::vector<const CssDeclaration*>* out) const;

    // The plain form of Match for the differential tests: every rule tested, no index, no work
    // limit; the same declarations in the same order.
    void MatchEveryRule(const XmlElement& element, std::vector<const CssDeclaration*>* out) const;

    bool Empty() const { return rules_.empty(); }
    bool Exhausted() const { return work_ > kMaxMatchWork; }
    bool TooLarge() const { return tooLarge_; }

    // Selector matching work allowed for one document (see Match).
    static constexpr size_t kMaxMatchWork = size_t(1) << 24;
    // Rules allowed for one document: a few hundred bytes each once parsed, so a file of short
    // selectors in long lists would otherwise take a hundred times its size.
    static constexpr size_t kMaxRules = 100000;

private:
    struct AttributeTest {
        std::string name;
        char op = 0;  // 0: present; '=', '~', '|', '^', '$', '*'.
        std::string value;
    };
    struct PseudoClass;
    struct Compound {
        std::string tag;  // Empty: any element.
        std::string id;
        std::vector<std::string> classes;
        std::vector<AttributeTest> attributes;
        std::vector<PseudoClass> pseudoClasses;
    };
    struct PseudoClass {
        enum Kind { kRoot, kEmpty, kNth, kLang, kNot } kind = kRoot;
        // kNth: the element is at position a * n + b (from 1, some n >= 0) among its siblings,
        // or among those of its type, counted from the first or the last.
        bool ofType = false, fromEnd = false;
        int a = 0, b = 1;
        std::vector<std::string> languages;  // kLang: lower-case language ranges.
        std::vector<Compound> negated;       // kNot: matches when none of these does.
    };
    struct Selector {
        std::vector<Compound> compounds;  // Left to right.
        std::vector<char> combinators;    // Between compounds: ' ' or '>'.
        int specificity = 0;
    };
    struct Rule {
        Selector selector;
        std::vector<CssDeclaration> declarations;
        size_t order = 0;
    };

    enum class MatchResult { kMatches, kFailsHere, kFailsCompletely };

    static bool ParseSelector(const std::string& text, Selector* out);
    static bool ParseCompound(const std::string& text, size_t* pos, int depth, Compound* out,
                              int* specificity);
    static bool ParsePseudoClass(const std::string& name, const std::string* argument, int depth,
                                 PseudoClass* out, int* specificity);
    bool MatchCompound(const Compound& c, const XmlElement& e) const;
    bool MatchPseudoClass(const PseudoClass& p, const XmlElement& e) const;
    MatchResult MatchFrom(const Selector& s, size_t index, const XmlElement& e) const;
    bool MatchPlain(const Selector& s, size_t index, const XmlElement& e) const;
    // Appends the declarations of `matched` (in source order) in cascade order.
    static void AddInCascadeOrder(std::vector<const Rule*>* matched,
                                  std::vector<const CssDeclaration*>* out);

    // The element's position (from 0) and count among its parent's children of the same type.
    struct TypePosition {
        size_t index = 0, count = 0;
    };
    TypePosition PositionOfType(const XmlElement& e) const;

    // Rules whose rightmost compound shares one key (its id, first class or tag, or none), split
    // again by one key that some ancestor of the element must have ("#id", ".class" or a tag
    // name taken from a compound further left), so that an element of a long sheet of
    // descendant rules only tests the rules whose ancestors it has.
    struct Bucket {
        std::vector<size_t> anyAncestors;
        std::unordered_map<std::string, std::vector<size_t>> byAncestorKey;
    };
    using BucketMap = std::unordered_map<std::string, Bucket>;

    void IndexRule(size_t index);
    // Adds the bucket's rules that the element's ancestors allow to `candidates`.
    void AddCandidates(const Bucket& bucket, const XmlElement& element,
                       std::vector<size_t>* candidates) const;
    // Counts `amount` of work; false once the budget is spent.
    bool Spend(size_t amount) const;

    std::vector<Rule> rules_;
    BucketMap byId_, byClass_, byTag_;
    Bucket universal_;
    mutable size_t work_ = 0;
    bool tooLarge_ = false;
    // PositionOfType results, filled a parent's children at a time on first use, so that
    // :nth-of-type rules stay linear in the number of siblings. A sheet serves one document.
    mutable std::unordered_map<const XmlElement*, TypePosition> typePositions_;
};

// The element's local name: the qualified name without an "svg:" prefix.
std::string LocalName(const XmlElement& e);

}  // namespace svg

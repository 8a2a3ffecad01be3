// The CSS subset SVG files use: <style> sheets with type, universal, .class, #id, attribute and
// pseudo-class selectors (:root, :empty, :first/last/only-child and -of-type, :nth-child(an+b) and
// the other :nth-* forms, :lang(), :not() of compound selectors) joined by descendant or child
// combinators, and declaration lists as in style="" attributes.
#pragma once

#include <deque>
#include <functional>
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

// Reads "a: b; c: d !important" (names lower-cased, junk skipped) and hands each declaration to
// `take` in order, until `take` returns false; returns false then, else true. Holds no more than
// one declaration at a time.
bool ReadDeclarations(const std::string& text, const std::function<bool(CssDeclaration&&)>& take);

class StyleSheet {
public:
    // Adds the rules of one style sheet. Rules with selectors we do not understand are skipped.
    // Each selector of a list is a rule of its own; the selectors of a list share one copy of
    // the declarations. Past kMaxRules rules or kMaxParts parts (all sheets of the document
    // together) nothing more is added and TooLarge() is true, which the caller must treat as a
    // failure, with TooLargeReason() as its reason. Allocates the parsed rules, at most a few
    // hundred bytes for each part.
    void Parse(const std::string& text);

    // The declarations that apply to `element`, in cascade order (later wins): ordered by
    // specificity, then by source order. Each compound selector tested, each ancestor looked at
    // and each id, class or name of the element and its ancestors looked up among the rules
    // counts against kMaxMatchWork, and the bytes compared to do so against kMaxMatchBytes, for
    // the sheet's lifetime; once either is spent, Match adds nothing and Exhausted() is true,
    // which the caller must treat as a failure. Keeps what it learns of an element (its position
    // among siblings of its type, its language) for later calls, so a sheet serves one document.
    void Match(const XmlElement& element, std::vector<const CssDeclaration*>* out) const;

    // The plain form of Match for the differential tests: every rule tested, no index, no early
    // stop among ancestors; the same declarations in the same order while the limits hold.
    void MatchEveryRule(const XmlElement& element, std::vector<const CssDeclaration*>* out) const;

    bool Empty() const { return rules_.empty(); }
    bool Exhausted() const { return work_ > kMaxMatchWork || compared_ > kMaxMatchBytes; }
    bool TooLarge() const { return !tooLarge_.empty(); }
    const std::string& TooLargeReason() const { return tooLarge_; }

    // Selector matching work allowed for one document (see Match).
    static constexpr size_t kMaxMatchWork = size_t(1) << 24;
    // Bytes compared while matching, for one document (see Match): long values tested by
    // attribute selectors, long class lists, long languages.
    static constexpr size_t kMaxMatchBytes = size_t(1) << 28;
    // Rules allowed for one document: a few hundred bytes each once parsed, so a file of short
    // selectors in long lists would otherwise take a hundred times its size.
    static constexpr size_t kMaxRules = 100000;
    // Parts allowed for one document: compounds, the simple selectors in them (each :lang()
    // range and each compound inside :not() too) and declarations, each up to a few hundred
    // bytes once parsed, for the same reason.
    static constexpr size_t kMaxParts = size_t(1) << 20;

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
        size_t block = 0;  // Its declarations: blocks_[block].
        size_t order = 0;
    };

    enum class MatchResult { kMatches, kFailsHere, kFailsCompletely };

    // The selector parsers count each part they make in `*parts` and give up (false) once it
    // passes kMaxParts.
    static bool ParseSelector(const std::string& text, Selector* out, size_t* parts);
    static bool ParseCompound(const std::string& text, size_t* pos, int depth, Compound* out,
                              int* specificity, size_t* parts);
    static bool ParsePseudoClass(const std::string& name, const std::string* argument, int depth,
                                 PseudoClass* out, int* specificity, size_t* parts);
    static void ParseAttributeTest(const std::string& inner, AttributeTest* out);
    // One rule's selector list and its declarations.
    void ParseRule(const std::string& selectors, const std::string& declarations);
    static std::string PartsReason();
    bool MatchCompound(const Compound& c, const XmlElement& e) const;
    bool MatchAttribute(const AttributeTest& t, const XmlElement& e) const;
    bool MatchPseudoClass(const PseudoClass& p, const XmlElement& e) const;
    MatchResult MatchFrom(const Selector& s, size_t index, const XmlElement& e) const;
    bool MatchPlain(const Selector& s, size_t index, const XmlElement& e) const;
    // Appends the declarations of `matched` (in source order) in cascade order.
    void AddInCascadeOrder(std::vector<const Rule*>* matched,
                           std::vector<const CssDeclaration*>* out) const;

    // The element's position (from 0) and count among its parent's children of the same type.
    struct TypePosition {
        size_t index = 0, count = 0;
    };
    TypePosition PositionOfType(const XmlElement& e) const;
    // The element's language, lower-cased: the nearest xml:lang or lang on it or an ancestor, or
    // null when none declares one.
    const std::string* Language(const XmlElement& e) const;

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
    // Count `amount` of work or `bytes` compared; false once that budget is spent.
    bool Spend(size_t amount) const;
    bool Compare(size_t bytes) const;

    std::vector<Rule> rules_;
    std::vector<std::vector<CssDeclaration>> blocks_;
    BucketMap byId_, byClass_, byTag_;
    Bucket universal_;
    size_t parts_ = 0;
    mutable size_t work_ = 0;
    mutable size_t compared_ = 0;
    std::string tooLarge_;  // Why Parse stopped; empty while it goes on.
    // PositionOfType results, filled a parent's children at a time on first use, so that
    // :nth-of-type rules stay linear in the number of siblings. A sheet serves one document.
    mutable std::unordered_map<const XmlElement*, TypePosition> typePositions_;
    // Language results, each element's found once: a declared language lower-cased once in
    // declaredLanguages_ (whose strings stay put), its descendants pointing at it.
    mutable std::unordered_map<const XmlElement*, const std::string*> languages_;
    mutable std::deque<std::string> declaredLanguages_;
    mutable std::vector<size_t> borders_;  // The substring search's scratch.
};

// The element's local name: the qualified name without an "svg:" prefix.
std::string LocalName(const XmlElement& e);

}  // namespace svg

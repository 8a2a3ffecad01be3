// The CSS subset SVG files use: <style> sheets with type, universal, .class, #id, attribute and
// structural pseudo-class selectors (first/last/only child or of type, root, empty) joined by
// descendant or child combinators, and declaration lists as in style="" attributes.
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
    void Parse(const std::string& text);

    // The declarations that apply to `element`, in cascade order (later wins): ordered by
    // specificity, then by source order.
    void Match(const XmlElement& element, std::vector<const CssDeclaration*>* out) const;

    bool Empty() const { return rules_.empty(); }

private:
    struct AttributeTest {
        std::string name;
        char op = 0;  // 0: present; '=', '~', '|', '^', '$', '*'.
        std::string value;
    };
    struct Compound {
        std::string tag;  // Empty: any element.
        std::string id;
        std::vector<std::string> classes;
        std::vector<AttributeTest> attributes;
        std::vector<std::string> pseudoClasses;  // first-child, last-child, root, ...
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

    static bool ParseSelector(const std::string& text, Selector* out);
    static bool MatchCompound(const Compound& c, const XmlElement& e);
    static bool MatchFrom(const Selector& s, size_t index, const XmlElement& e);

    void IndexRule(size_t index);

    std::vector<Rule> rules_;
    // Rules by the id, first class or tag of their rightmost compound, so matching an element
    // only looks at rules that can apply to it.
    std::unordered_map<std::string, std::vector<size_t>> byId_, byClass_, byTag_;
    std::vector<size_t> universal_;
};

// The element's local name: the qualified name without an "svg:" prefix.
std::string LocalName(const XmlElement& e);

}  // namespace svg

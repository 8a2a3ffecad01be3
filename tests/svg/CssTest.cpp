// Style sheets: declaration lists, selectors and how matches cascade.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Css.h"
#include "HostileSheets.h"
#include "Xml.h"
#include "svg/Svg.h"

namespace svg {
namespace {

// The indices of the elements a rule with `selector` applies to.
std::vector<size_t> Matching(const std::string& selector,
                             const std::vector<const XmlElement*>& elements) {
    // A new sheet for each call holds just the one rule, so no other rule can add to the result. A
    // selector the parser drops leaves the sheet empty, and the answer is then the same as for a
    // selector that matches nothing.
    StyleSheet sheet;
    sheet.Parse(selector + "{fill:red}");
    std::vector<size_t> got;
    for (size_t i = 0; i < elements.size(); ++i) {
        // Declared inside the loop so that a non-empty list speaks for this element alone.
        std::vector<const CssDeclaration*> matched;
        sheet.Match(*elements[i], &matched);
        if (!matched.empty()) got.push_back(i);
    }
    return got;
}

TEST(Css, DeclarationListsSkipCommentsAndJunk) {
    std::vector<CssDeclaration> decls;
    ReadDeclarations(" fill : red ; /* c */ stroke:blue !important;;bad", [&](CssDeclaration&& d) {
        decls.push_back(std::move(d));
        return true;
    });
    ASSERT_EQ(decls.size(), 2u);
    EXPECT_EQ(decls[0].name, "fill");
    EXPECT_EQ(decls[0].value, "red");
    EXPECT_TRUE(decls[1].important);
}

TEST(Css, MatchesCascadeBySpecificityThenOrder) {
    const std::string doc = "<svg><g class='outer'><rect id='r' class='a b'/></g></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    // The first child of the root is the group, and its first child is the rectangle under test.
    const XmlElement& rect = *root->children[0]->children[0];
    StyleSheet sheet;
    sheet.Parse(
        "@import url(x.css); #r{fill:id} .a.b{fill:classes} rect{fill:type} "
        "g > rect{fill:child} svg rect{fill:descendant} .missing{fill:no} rect + rect{fill:no}"
        "@media print { rect { fill: print } } *{fill:any} [id=r]{stroke:attr}");
    std::vector<const CssDeclaration*> matched;
    sheet.Match(rect, &matched);
    std::vector<std::string> values;
    for (const auto* d : matched) values.push_back(d->value);
    // Weakest first, so the last entry wins the cascade. "any" counts nothing, "type" one type,
    // "child" and "descendant" two types each and so keep source order, "attr" one attribute,
    // "classes" two classes and "id" one id. The rule inside @media print must not appear, and the
    // @import must not swallow the #r rule after it.
    const std::vector<std::string> expected{"any",  "type",    "child", "descendant",
                                            "attr", "classes", "id"};
    // Comparing the whole list checks the order and also that no extra rule slipped in.
    EXPECT_EQ(values, expected);
}

TEST(Css, StructuralPseudoClassesAndAttributeOperators) {
    const std::string doc =
        "<svg><rect id='a-1'/><circle id='b'/><rect id='c' class='x y'/><g/></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    struct Case {
        const char* selector;
        std::vector<size_t> matches;  // Indices of matching children of the root.
    };
    // The formulas count from one, the expected indices from zero. :nth-child(-n+2) gives
    // positions 2 and 1 for n = 0 and 1, so indices 0 and 1; 2n + 2 gives positions 2 and 4, so
    // indices 1 and 3. :nth-last-of-type(1) takes the last of each type: the circle, the second
    // rectangle and the group.
    const Case kCases[] = {
        {":first-child", {0}},
        {":last-child", {3}},
        {"rect:first-of-type", {0}},
        {"rect:last-of-type", {2}},
        {"circle:only-of-type", {1}},
        {":empty", {0, 1, 2, 3}},
        {"[id|=a]", {0}},
        {"[id^=b]", {1}},
        {"[id$='1']", {0}},
        {"[id*=-]", {0}},
        {"[class~=y]", {2}},
        {"svg > :root", {}},
        {":nth-child(2)", {1}},
        {":nth-child(odd)", {0, 2}},
        {":NTH-CHILD( 2n + 2 )", {1, 3}},
        {":nth-child(-n+2)", {0, 1}},
        {":nth-last-child(1)", {3}},
        {"rect:nth-of-type(2)", {2}},
        {":nth-last-of-type(1)", {1, 2, 3}},
        {"rect:only-child", {}},
        {":not(rect)", {1, 3}},
        {":not(.x, #b)", {0, 3}},
        {":not(:not(g)):last-child", {3}},
        {"svg > :not(:first-child):not(:last-child)", {1, 2}},
        // Not understood: the rule is dropped.
        {":nth-child(2n+)", {}},
        {":nth-child(n of rect)", {}},
        {":not(svg rect)", {}},
        {":not(", {}},
        {"rect::before", {}},
        {":hover", {}},
    };
    std::vector<const XmlElement*> children;
    for (const auto& child : root->children) children.push_back(child.get());
    // The root itself is not among the tested elements, so "svg > :root" can match nothing here.
    for (const Case& c : kCases) EXPECT_EQ(Matching(c.selector, children), c.matches) << c.selector;
}

TEST(Css, RootMatchesTheDocumentElement) {
    const std::string doc = "<svg><rect/></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    StyleSheet rootSheet;
    rootSheet.Parse(":root{fill:red}");
    std::vector<const CssDeclaration*> matched;
    rootSheet.Match(*root, &matched);
    // Exactly one, since the sheet holds one rule with one declaration.
    EXPECT_EQ(matched.size(), 1u);
}

TEST(Css, LanguagesInheritAndMatchByPrefix) {
    const std::string doc =
        "<svg xml:lang='en-GB'><g lang='DE'><rect/></g><rect/><g xml:lang='es'><rect "
        "xml:lang='it'/></g>"
        "<g xml:lang=''><rect/></g></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    std::vector<const XmlElement*> all;  // Document order.
    // An explicit stack walks the tree depth first. Children are pushed in reverse so that the
    // first child is popped next, which yields document order.
    std::vector<const XmlElement*> stack{root.get()};
    while (!stack.empty()) {
        const XmlElement* e = stack.back();
        stack.pop_back();
        all.push_back(e);
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
            stack.push_back(it->get());
    }
    // The case table relies on these positions: 0 the root, 1 the DE group and 2 its rectangle, 3
    // the lone rectangle, 4 the es group and 5 its it rectangle, 6 the group with an empty
    // language and 7 its rectangle.
    ASSERT_EQ(all.size(), 8u);
    struct Case {
        const char* selector;
        std::vector<size_t> matches;  // Indices into `all`.
    };
    // A range matches the whole tag or a prefix that ends at a hyphen, in any case: en matches
    // en-GB, but e and en-US do not. Element 3 takes en-GB from the root, while the empty xml:lang
    // on 6 cuts that inheritance, so neither 6 nor 7 counts as en.
    const Case kCases[] = {
        {":lang(en)", {0, 3}},        {"rect:lang(en-gb)", {3}}, {":lang(en-US)", {}},
        {":lang(de)", {1, 2}},        {":lang(fr, 'it')", {5}},  {":lang(e)", {}},
        {"g:not(:lang(es))", {1, 6}},
    };
    for (const Case& c : kCases) EXPECT_EQ(Matching(c.selector, all), c.matches) << c.selector;
}

TEST(Css, NegationCountsAsItsMostSpecificArgument) {
    const std::string doc = "<svg><rect id='r' class='a'/></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    // The rectangle has id r and class a only, so neither negation excludes it and all three rules
    // apply. Only their order is in question.
    StyleSheet sheet;
    // In source order the later rule would win among equals; :not(#x) weighs as an id, above
    // two classes, and :not(.b) as one class, below them.
    sheet.Parse("rect:not(#x){fill:id} .a.a{fill:classes} rect:not(.b){fill:class}");
    std::vector<const CssDeclaration*> matched;
    sheet.Match(*root->children[0], &matched);
    std::vector<std::string> values;
    for (const auto* d : matched) values.push_back(d->value);
    // This is the exact reverse of the source order, so a sheet that ignored the weight of the
    // negations could not produce it by chance.
    EXPECT_EQ(values, (std::vector<std::string>{"class", "classes", "id"}));
}

// Rules filed by the keys their ancestors need still cascade by specificity, then source order,
// whichever key filed them.
TEST(Css, RulesFiledByAncestorKeysKeepCascadeOrder) {
    const std::string doc =
        "<svg><g id='top' class='a b'><g><rect class='r'/></g></g><g class='b'><rect/></g></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    // A rectangle two groups deep: its parent is a plain group, and the classes a and b and the id
    // sit on the grandparent. That is why ".a > rect" must not match it while ".a rect" does.
    const XmlElement& inA = *root->children[0]->children[0]->children[0];
    // Its parent has class b alone and it has no class of its own, so just rules 2, 3 and 6 apply.
    const XmlElement& inB = *root->children[1]->children[0];
    StyleSheet sheet;
    sheet.Parse(
        ".a rect{fill:1} .b rect{fill:2} g rect{fill:3} .a rect{fill:4} #top rect{fill:5} "
        "rect{fill:6} .b .r{fill:7} .a > rect{fill:no} svg > g > g rect{fill:8} .c rect{fill:no} "
        "#top g > .r{fill:9} .b g rect{fill:10}");
    struct Case {
        const XmlElement* element;
        std::vector<std::string> expected;
    } cases[] = {
        {&inA, {"6", "3", "8", "1", "2", "4", "10", "7", "5", "9"}},
        {&inB, {"6", "3", "2"}},
    };
    // For the first element, rules 1, 2 and 4 tie at one class and one type. Rule 2 needs ancestor
    // b and the others need a, so results gathered key by key would give 1, 4, 2 unless they are
    // merged back into source order. Rule 10 has one more type and follows them; rule 7 has two
    // classes and beats both.
    for (const Case& c : cases) {
        std::vector<const CssDeclaration*> matched;
        sheet.Match(*c.element, &matched);
        std::vector<std::string> values;
        for (const auto* d : matched) values.push_back(d->value);
        EXPECT_EQ(values, c.expected);
    }
    // The order above means something only if matching ran to its end, not if it stopped at the
    // work limit.
    EXPECT_FALSE(sheet.Exhausted());
}

// A long sheet of descendant rules over as many elements: each element meets only the rules its
// ancestors allow, so the drawing loads, with every rectangle in its own rule's colour.
TEST(Css, LongSheetsOfDescendantRulesLoad) {
    const int kCount = 20000;
    const std::string doc = tests::svg::ManyDescendantRules(kCount);
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    StyleSheet sheet;
    // The sheet is filled directly from the document, so Match can be checked on its own before
    // ParseSvg runs the whole load below.
    for (const auto& child : root->children)
        if (child->name == "style") sheet.Parse(child->text);
    // The first two, one in the middle and the last. The + 1 steps over the first child of the
    // root, and the rectangle sits two levels below the child chosen. For i = 4321 the expected
    // blue is 4321 % 256 = 225.
    for (int i : {0, 1, 4321, kCount - 1}) {
        const XmlElement& rect = *root->children[size_t(i) + 1]->children[0]->children[0];
        std::vector<const CssDeclaration*> matched;
        sheet.Match(rect, &matched);
        // One match exactly: more would mean that rules meant for other rectangles reach this one.
        ASSERT_EQ(matched.size(), 1u) << i;
        EXPECT_EQ(matched[0]->value, "rgb(0,0," + std::to_string(i % 256) + ")") << i;
    }
    std::string error;
    EXPECT_TRUE(ParseSvg(doc.data(), doc.size(), 96.0f, &error)) << error;
}

// When every rule can match every element, matching stops at the work limit and the drawing
// fails cleanly instead of taking minutes.
TEST(Css, MatchingStopsAtTheWorkLimit) {
    const std::string doc = tests::svg::IndistinctDescendantRules(20000);
    std::string error;
    EXPECT_FALSE(ParseSvg(doc.data(), doc.size(), 96.0f, &error));
    // The message is checked because a drawing rejected for another reason, such as a parse error,
    // would also satisfy the line above.
    EXPECT_NE(error.find("work limit"), std::string::npos) << error;
}

// Each selector of a list is a rule; a document's sheets hold at most kMaxRules of them in all,
// past which the drawing fails before anything is matched.
TEST(Css, RulesPastTheLimitFailTheDrawing) {
    // The two sides of the limit: exactly kMaxRules rules must load, and one more must fail.
    for (const size_t extra : {size_t(0), size_t(1)}) {
        // The rules are split over two style elements, each below the limit by itself, so the test
        // fails if the count restarts with every sheet. The second list takes kMaxRules - half
        // instead of half again, which keeps the sum exact for an odd limit.
        const size_t half = StyleSheet::kMaxRules / 2;
        std::string lists[2];
        for (size_t i = 0; i < half; ++i) lists[0] += i ? ",a g" : "a g";
        for (size_t i = 0; i < StyleSheet::kMaxRules - half + extra; ++i)
            lists[1] += i ? ",b g" : "b g";
        const std::string doc =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
            "<style>" +
            lists[0] + "{fill:red}</style><style>" + lists[1] +
            "{fill:red}</style><rect width=\"4\" height=\"4\"/></svg>";
        std::string error;
        const bool parsed = ParseSvg(doc.data(), doc.size(), 96.0f, &error) != nullptr;
        EXPECT_EQ(parsed, extra == 0) << extra;
        // With no extra rule the drawing loads and there is no message to look at.
        if (extra != 0) {
            EXPECT_NE(error.find("too many rules"), std::string::npos) << error;
        }
    }
}

// The attribute operators on random values and patterns of a few letters, against what the
// operators mean written plainly with std::string.
TEST(Css, AttributeOperatorsMatchTheirPlainMeaning) {
    std::mt19937 random(5);
    const char kLetters[] = {'a', 'b', '-', ' '};
    auto word = [&](size_t most) {
        std::string w(random() % (most + 1), 'a');
        for (char& c : w) c = kLetters[random() % 4];
        return w;
    };
    auto plain = [](char op, const std::string& v, const std::string& p) {
        const size_t n = p.size();
        switch (op) {
            case '=': return v == p;
            case '^': return v.compare(0, n, p) == 0;
            case '$': return v.size() >= n && v.compare(v.size() - n, n, p) == 0;
            case '*': return v.find(p) != std::string::npos;
            case '|': return v == p || v.compare(0, n + 1, p + "-") == 0;
            default: {  // '~': one of the words separated by white space.
                std::istringstream words(v);
                std::string w;
                while (words >> w)
                    if (w == p) return true;
                return false;
            }
        }
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> values;
        std::string doc = "<svg>";
        for (int i = 0; i < 12; ++i) {
            values.push_back(word(12));
            doc += "<rect k='" + values.back() + "'/>";
        }
        doc += "</svg>";
        auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
        ASSERT_TRUE(root);
        std::vector<const XmlElement*> rects;
        for (const auto& child : root->children) rects.push_back(child.get());
        std::string pattern = word(5);
        while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
        while (!pattern.empty() && pattern[0] == ' ') pattern.erase(0, 1);
        for (const char op : {'=', '^', '$', '*', '|', '~'}) {
            std::vector<size_t> expected;
            for (size_t i = 0; i < values.size(); ++i)
                if (plain(op, values[i], pattern)) expected.push_back(i);
            const std::string selector =
                std::string("[k") + (op == '=' ? "" : std::string(1, op)) + "='" + pattern + "']";
            EXPECT_EQ(Matching(selector, rects), expected) << selector << " in " << doc;
        }
    }
}

// Long values make each test of an attribute selector costly: the bytes compared count against
// kMaxMatchBytes, so a few hundred tests of a value of a million bytes fail the drawing.
TEST(Css, ComparingLongValuesStopsAtTheByteLimit) {
    std::string doc =
        "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><style>[k*='ab']{fill:red}";
    const size_t tests = StyleSheet::kMaxMatchBytes / 1000000 + 1;
    for (size_t i = 0; i < tests; ++i) doc += "[k*='a" + std::to_string(i) + "']{fill:red}";
    doc += "</style><rect k='" + std::string(1000000, 'a') + "' width='4' height='4'/></svg>";
    std::string error;
    EXPECT_FALSE(ParseSvg(doc.data(), doc.size(), 96.0f, &error));
    EXPECT_NE(error.find("work limit"), std::string::npos) << error;
}

// Parsed selectors and declarations take tens of times their text, so a document's sheets hold
// at most kMaxParts of them, and a drawing past that fails before anything is matched.
TEST(Css, PartsPastTheLimitFailTheDrawing) {
    const size_t half = StyleSheet::kMaxParts / 2;
    std::string longSelector, manyClasses, manyDeclarations, manyLanguages;
    // A compound and its type each; with the declaration one part below the limit.
    for (size_t i = 0; i + 1 < half; ++i) longSelector += "a ";
    for (size_t i = 0; i < StyleSheet::kMaxParts; ++i) manyClasses += ".c";
    for (size_t i = 0; i <= StyleSheet::kMaxParts; ++i) manyDeclarations += "fill:red;";
    for (size_t i = 0; i <= StyleSheet::kMaxParts; ++i) manyLanguages += i ? ",x" : "x";
    struct Case {
        std::string sheet;
        bool fails;
    } cases[] = {
        {longSelector + "{fill:red}", false},
        {longSelector + "a a{fill:red}", true},
        {manyClasses + "{fill:red}", true},
        {"rect{" + manyDeclarations + "}", true},
        {":lang(" + manyLanguages + "){fill:red}", true},
    };
    for (const Case& c : cases) {
        const std::string doc =
            "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><style>" + c.sheet +
            "</style><rect width='4' height='4'/></svg>";
        std::string error;
        const bool parsed = ParseSvg(doc.data(), doc.size(), 96.0f, &error) != nullptr;
        EXPECT_EQ(parsed, !c.fails) << c.sheet.substr(0, 40) << ": " << error;
        if (c.fails) {
            EXPECT_NE(error.find("too many selector parts and declarations"), std::string::npos)
                << error;
        }
    }
}

// The indexed Match against the plain form that tests every rule, on random trees and sheets of
// type, id, class and universal compounds joined by both combinators.
TEST(Css, IndexedMatchingEqualsTestingEveryRule) {
    // A fixed seed gives the same trees and sheets on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    // A number from 0 to n - 1; n must be above zero.
    auto pick = [&random](int n) { return int(random() % uint32_t(n)); };
    const char* const kTags[] = {"g", "rect", "circle"};
    const char* const kNames[] = {"a", "b", "c", "d"};
    for (int round = 0; round < 200; ++round) {
        // A tree of up to 40 elements, each a child of a random earlier one.
        std::vector<std::string> open(1, "<svg>");
        // Parallel to the list of opening tags. The root has no parent, marked by -1, which no
        // element index equals.
        std::vector<int> parent(1, -1);
        const int count = 1 + pick(40);
        for (int i = 1; i < count; ++i) {
            std::string e = std::string("<") + kTags[pick(3)];
            if (pick(3) == 0) e += std::string(" id='") + kNames[pick(4)] + "'";
            if (pick(2) == 0)
                e += std::string(" class='") + kNames[pick(4)] + " " + kNames[pick(4)] + "'";
            open.push_back(e + ">");
            // A parent always has a lower index than its child, so the links can't form a cycle
            // and every element hangs below the root.
            parent.push_back(pick(i));
        }
        // Writes element i with its whole subtree, children in index order. It is a std::function
        // because a lambda held in auto can't name itself to recurse.
        std::function<std::string(int)> write = [&](int i) {
            std::string out = open[size_t(i)];
            for (int k = 0; k < count; ++k)
                if (parent[size_t(k)] == i) out += write(k);
            // The tag name is cut out of the opening tag to close it: in "<rect id='a'>" the first
            // space is at 5, so four characters from position 1 give "rect".
            const std::string& tag = open[size_t(i)];
            return out + "</" + tag.substr(1, tag.find_first_of(" >") - 1) + ">";
        };
        const std::string doc = write(0);
        auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
        ASSERT_TRUE(root) << doc;
        std::string sheetText;
        for (int r = 0; r < 30; ++r) {
            // One to three compounds. Each part of a compound is optional, and one that gets no
            // part is written as *, so that the selector stays valid.
            const int compounds = 1 + pick(3);
            for (int c = 0; c < compounds; ++c) {
                if (c > 0) sheetText += pick(2) ? " > " : " ";
                std::string compound;
                if (pick(2)) compound += kTags[pick(3)];
                if (pick(4) == 0) compound += std::string("#") + kNames[pick(4)];
                if (pick(2)) compound += std::string(".") + kNames[pick(4)];
                sheetText += compound.empty() ? "*" : compound;
            }
            // The value is the rule's number, which makes the sheet printed on a failure easy to
            // follow.
            sheetText += "{fill:" + std::to_string(r) + "}";
        }
        StyleSheet sheet;
        sheet.Parse(sheetText);
        std::function<void(const XmlElement&)> check = [&](const XmlElement& e) {
            std::vector<const CssDeclaration*> indexed, plain;
            sheet.Match(e, &indexed);
            sheet.MatchEveryRule(e, &plain);
            // The lists hold pointers, so equality means the very same declarations in the same
            // order, not just equal values.
            EXPECT_EQ(indexed, plain) << doc << "\n" << sheetText;
            for (const auto& child : e.children) check(*child);
        };
        check(*root);
        EXPECT_FALSE(sheet.Exhausted());
    }
}

}  // namespace
}  // namespace svg

// Attribute value grammars: colours, lengths, numbers and transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Color.h"
#include "Css.h"
#include "Values.h"

namespace svg {
namespace {

TEST(Color, ParsesEveryNotation) {
    struct Case {
        const char* text;
        Rgba expected;
    };
    const Case kCases[] = {
        {"#f00", {255, 0, 0, 255}},
        {"#F008", {255, 0, 0, 136}},
        {"#123456", {0x12, 0x34, 0x56, 255}},
        {"#12345678", {0x12, 0x34, 0x56, 0x78}},
        {"rgb(1, 2, 3)", {1, 2, 3, 255}},
        {"rgb(100%, 50%, 0%)", {255, 128, 0, 255}},
        {"rgb(300, -5, 0)", {255, 0, 0, 255}},
        {"rgba(0, 0, 255, 0.5)", {0, 0, 255, 128}},
        {"rgb(0 0 255 / 50%)", {0, 0, 255, 128}},
        {"hsl(120, 100%, 50%)", {0, 255, 0, 255}},
        {"hsla(240, 100%, 50%, 0.25)", {0, 0, 255, 64}},
        {"hsl(0, 0%, 100%)", {255, 255, 255, 255}},
        {"  red  ", {255, 0, 0, 255}},
        {"CornflowerBlue", {100, 149, 237, 255}},
        {"yellowgreen", {154, 205, 50, 255}},
        {"aliceblue", {240, 248, 255, 255}},
        {"transparent", {0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        Rgba got;
        ASSERT_EQ(ParseColor(c.text, &got), ColorParse::Color) << c.text;
        EXPECT_EQ(got, c.expected) << c.text;
    }
    Rgba unused;
    EXPECT_EQ(ParseColor("currentColor", &unused), ColorParse::CurrentColor);
    for (const char* bad : {"", "#", "#12", "#12345", "#ggg", "rgb(1,2)", "rgb(1,2,3", "notacolour", "hsl()"})
        EXPECT_EQ(ParseColor(bad, &unused), ColorParse::Invalid) << bad;
}

TEST(Length, ConvertsAbsoluteAndRelativeUnitsAt96Dpi) {
    struct Case {
        const char* text;
        float pixels;
    };
    const Case kCases[] = {
        {"10", 10}, {"10px", 10}, {"72pt", 96}, {"6pc", 96}, {"25.4mm", 96}, {"2.54cm", 96},
        {"1in", 96}, {"2em", 32}, {"2ex", 16}, {"50%", 100}, {" 1e1 ", 10}, {"-.5", -0.5f},
    };
    for (const Case& c : kCases) {
        Length l;
        ASSERT_TRUE(ParseLength(c.text, &l)) << c.text;
        EXPECT_NEAR(LengthToPixels(l, 96.0f, 200.0f), c.pixels, 1e-4) << c.text;
    }
    Length l;
    for (const char* bad : {"", "px", "10 px", "10qq", "1e400", "nan"}) EXPECT_FALSE(ParseLength(bad, &l)) << bad;
}

TEST(Numbers, ListsSplitOnCommasSpacesSignsAndDots) {
    std::vector<float> v;
    ASSERT_TRUE(ParseNumberList("1,2 3-4.5.5e1,-.5", &v));
    const std::vector<float> expected{1, 2, 3, -4.5f, 5, -0.5f};
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_FLOAT_EQ(v[i], expected[i]);
    EXPECT_FALSE(ParseNumberList("1 x 2", &v));
}

// Numbers are read without the C library where that is exact; every value must still be the
// C library's double rounded to float.
TEST(Numbers, ReadAsTheCLibraryReadsThem) {
    std::vector<std::string> texts = {"0",       "-0",        "007",      "0.1",        "-.5",     "1e3",
                                      "1E-3",    "+2.5e+2",   "123456789012345", "1234567890123456",
                                      "0.000000000000000000000001", "1e22", "1e23", "9.999999e37",
                                      "1e-40",   "3.4028234e38", "0.30000000000000004", "1e-1000"};
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string t = std::to_string(rng() % 100000);
        if (i % 2) t += "." + std::to_string(rng() % 1000000);
        if (i % 3 == 0) t += "e" + std::to_string(int(rng() % 61) - 30);
        if (i % 5 == 0) t = "-" + t;
        texts.push_back(t);
    }
    for (const std::string& text : texts) {
        TextCursor c(text);
        float value = 0;
        const double expected = std::strtod(text.c_str(), nullptr);
        if (!(std::fabs(expected) <= 3.0e38)) {
            EXPECT_FALSE(c.ReadNumber(&value)) << text;
            continue;
        }
        ASSERT_TRUE(c.ReadNumber(&value)) << text;
        EXPECT_TRUE(c.AtEnd()) << text;
        const float want = float(expected);
        EXPECT_EQ(std::memcmp(&value, &want, sizeof value), 0) << text << " read as " << value;
    }
}

TEST(Transform, ParsesAndComposesLeftToRight) {
    struct Case {
        const char* text;
        Point in, out;
    };
    const Case kCases[] = {
        {"translate(10)", {1, 1}, {11, 1}},
        {"translate(10, 20)", {1, 1}, {11, 21}},
        {"scale(2)", {1, 3}, {2, 6}},
        {"scale(2 3)", {1, 1}, {2, 3}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 10)", {10, 0}, {20, 10}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
        {"translate(10,0) scale(2)", {1, 1}, {12, 2}},
        {"scale(2),translate(10,0)", {1, 1}, {22, 2}},
        {"  ", {1, 2}, {1, 2}},
    };
    for (const Case& c : kCases) {
        Matrix m;
        ASSERT_TRUE(ParseTransform(c.text, &m)) << c.text;
        const Point p = m.Apply(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-4) << c.text;
        EXPECT_NEAR(p.y, c.out.y, 1e-4) << c.text;
    }
    Matrix m;
    for (const char* bad : {"translate(", "scale()", "rotate(1 2)", "foo(1)", "matrix(1 2 3)", "translate(1) x"})
        EXPECT_FALSE(ParseTransform(bad, &m)) << bad;
}

TEST(Css, DeclarationsAndSelectorsCascadeBySpecificityThenOrder) {
    std::vector<CssDeclaration> decls;
    ParseDeclarations(" fill : red ; /* c */ stroke:blue !important;;bad", &decls);
    ASSERT_EQ(decls.size(), 2u);
    EXPECT_EQ(decls[0].name, "fill");
    EXPECT_EQ(decls[0].value, "red");
    EXPECT_TRUE(decls[1].important);

    const std::string doc = "<svg><g class='outer'><rect id='r' class='a b'/></g></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    const XmlElement& rect = *root->children[0]->children[0];
    StyleSheet sheet;
    sheet.Parse("@import url(x.css); #r{fill:id} .a.b{fill:classes} rect{fill:type} "
                "g > rect{fill:child} svg rect{fill:descendant} .missing{fill:no} rect + rect{fill:no}"
                "@media print { rect { fill: print } } *{fill:any} [id=r]{stroke:attr}");
    std::vector<const CssDeclaration*> matched;
    sheet.Match(rect, &matched);
    std::vector<std::string> values;
    for (const auto* d : matched) values.push_back(d->value);
    const std::vector<std::string> expected{"any", "type", "child", "descendant", "attr", "classes", "id"};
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
    for (const Case& c : kCases) {
        StyleSheet sheet;
        sheet.Parse(std::string(c.selector) + "{fill:red}");
        std::vector<size_t> got;
        for (size_t i = 0; i < root->children.size(); ++i) {
            std::vector<const CssDeclaration*> matched;
            sheet.Match(*root->children[i], &matched);
            if (!matched.empty()) got.push_back(i);
        }
        EXPECT_EQ(got, c.matches) << c.selector;
    }
    StyleSheet rootSheet;
    rootSheet.Parse(":root{fill:red}");
    std::vector<const CssDeclaration*> matched;
    rootSheet.Match(*root, &matched);
    EXPECT_EQ(matched.size(), 1u);
}

TEST(Css, LanguagesInheritAndMatchByPrefix) {
    const std::string doc =
        "<svg xml:lang='en-GB'><g lang='DE'><rect/></g><rect/><g xml:lang='es'><rect xml:lang='it'/></g>"
        "<g xml:lang=''><rect/></g></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    std::vector<const XmlElement*> all;  // Document order.
    std::vector<const XmlElement*> stack{root.get()};
    while (!stack.empty()) {
        const XmlElement* e = stack.back();
        stack.pop_back();
        all.push_back(e);
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) stack.push_back(it->get());
    }
    ASSERT_EQ(all.size(), 8u);
    struct Case {
        const char* selector;
        std::vector<size_t> matches;  // Indices into `all`.
    };
    const Case kCases[] = {
        {":lang(en)", {0, 3}},
        {"rect:lang(en-gb)", {3}},
        {":lang(en-US)", {}},
        {":lang(de)", {1, 2}},
        {":lang(fr, 'it')", {5}},
        {":lang(e)", {}},
        {"g:not(:lang(es))", {1, 6}},
    };
    for (const Case& c : kCases) {
        StyleSheet sheet;
        sheet.Parse(std::string(c.selector) + "{fill:red}");
        std::vector<size_t> got;
        for (size_t i = 0; i < all.size(); ++i) {
            std::vector<const CssDeclaration*> matched;
            sheet.Match(*all[i], &matched);
            if (!matched.empty()) got.push_back(i);
        }
        EXPECT_EQ(got, c.matches) << c.selector;
    }
}

TEST(Css, NegationCountsAsItsMostSpecificArgument) {
    const std::string doc = "<svg><rect id='r' class='a'/></svg>";
    auto root = ParseXml(doc.data(), doc.size(), XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    StyleSheet sheet;
    // In source order the later rule would win among equals; :not(#x) weighs as an id, above
    // two classes, and :not(.b) as one class, below them.
    sheet.Parse("rect:not(#x){fill:id} .a.a{fill:classes} rect:not(.b){fill:class}");
    std::vector<const CssDeclaration*> matched;
    sheet.Match(*root->children[0], &matched);
    std::vector<std::string> values;
    for (const auto* d : matched) values.push_back(d->value);
    EXPECT_EQ(values, (std::vector<std::string>{"class", "classes", "id"}));
}

}  // namespace
}  // namespace svg

// The XML reader: what it keeps, what it skips, and the documents it must refuse.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Xml.h"

namespace svg {
namespace {

// Parses documents held in strings and checks the element tree that comes back, or that none does.
// This helper passes the string's full length and the default limits; tests that need a tighter
// limit or a shorter length call ParseXml themselves. A null result means refusal, so tests that
// look into the tree assert the root first.
std::unique_ptr<XmlElement> Parse(const std::string& text, std::string* error = nullptr) {
    return ParseXml(text.data(), text.size(), XmlLimits{}, error);
}

TEST(Xml, SkipsPrologCommentsAndDeclarationsAroundTheRoot) {
    // The '>' in the quoted entity value and the tag inside the comment must not end the construct
    // around them.
    const std::string doc =
        "\xEF\xBB\xBF<?xml version='1.0'?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\" [ <!ENTITY e \"a>b\"> ]>\n"
        "<!-- a <comment> -->\n"
        "<svg a='1' b=\"two words\"><?pi stuff?><!-- inner --><g/><rect/></svg>\n<!-- trailing -->";
    auto root = Parse(doc);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "svg");
    ASSERT_EQ(root->attributes.size(), 2u);
    EXPECT_EQ(*root->Attribute("a"), "1");
    EXPECT_EQ(*root->Attribute("b"), "two words");
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0]->name, "g");
    EXPECT_EQ(root->children[1]->name, "rect");
    EXPECT_EQ(root->children[1]->parent, root.get());
    // Counts elements only, from zero: the instruction and comment ahead of g take no index.
    EXPECT_EQ(root->children[1]->indexInParent, 1u);
}

TEST(Xml, DecodesReferencesInAttributesAndText) {
    auto root = Parse(
        "<svg t='&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x20AC;'>a&amp;b<![CDATA[<raw & "
        "kept>]]></svg>");
    ASSERT_TRUE(root);
    // The euro sign, U+20AC, becomes three UTF-8 bytes.
    EXPECT_EQ(*root->Attribute("t"), "<>&\"'AB\xE2\x82\xAC");
    // The CDATA section joins the text before it, its '<' and '&' taken literally.
    EXPECT_EQ(root->text, "a&b<raw & kept>");
}

TEST(Xml, ExpandsInternalEntitiesOnce) {
    auto root = Parse(
        "<!DOCTYPE svg [ <!ENTITY fill \"lime\"> <!ENTITY nested \"&fill;&fill;\"> <!ENTITY % "
        "param 'x'> ]>"
        "<svg f='&fill;' n='&nested;' u='&unknown;'>&fill;</svg>");
    ASSERT_TRUE(root);
    EXPECT_EQ(*root->Attribute("f"), "lime");
    EXPECT_EQ(*root->Attribute("n"), "&fill;&fill;");  // Replacement text is not expanded again.
    // An undeclared entity is no error; the reference stays as written.
    EXPECT_EQ(*root->Attribute("u"), "&unknown;");
    EXPECT_EQ(root->text, "lime");
}

TEST(Xml, ExpandsEntitiesOnlyWithinTheBudget) {
    std::string big = "<!DOCTYPE svg [ <!ENTITY e '" + std::string(1000, 'x') + "'> ]><svg>";
    // A thousand references to 1000 characters expand to 1,000,000: ten times the first budget and
    // exactly the second, so the limit itself is still allowed.
    for (int i = 0; i < 1000; ++i) big += "&e;";
    big += "</svg>";
    XmlLimits limits;
    limits.maxEntityExpansion = 100000;
    EXPECT_FALSE(ParseXml(big.data(), big.size(), limits, nullptr));
    limits.maxEntityExpansion = 1000000;
    EXPECT_TRUE(ParseXml(big.data(), big.size(), limits, nullptr));
}

// The reason names the limit, not the reference that reached it.
TEST(Xml, AnExhaustedEntityBudgetSaysSo) {
    std::string big = "<!DOCTYPE svg [ <!ENTITY e '" + std::string(1000, 'x') + "'> ]><svg a='";
    for (int i = 0; i < 200; ++i) big += "&e;";
    big += "'/>";
    XmlLimits limits;
    limits.maxEntityExpansion = 100000;
    std::string error;
    EXPECT_FALSE(ParseXml(big.data(), big.size(), limits, &error));
    EXPECT_EQ(error, "XML: entity references expand to more than 100000 bytes");
}

// Among many declarations each reference finds its own entity, the first declaration of a name
// wins, and an undeclared name stays as written.
TEST(Xml, EntitiesAreFoundAmongTensOfThousands) {
    const int kCount = 20000;
    std::string doc = "<!DOCTYPE svg [";
    for (int i = 0; i < kCount; ++i)
        doc += "<!ENTITY e" + std::to_string(i) + " 'v" + std::to_string(i) + "'>";
    doc += "<!ENTITY e7 'again'>]><svg a='&e0;&e7;&e19999;&e20000;'>&e12345;</svg>";
    auto root = Parse(doc);
    ASSERT_TRUE(root);
    EXPECT_EQ(*root->Attribute("a"), "v0v7v19999&e20000;");
    EXPECT_EQ(root->text, "v12345");
}

// Past the limit of entities the document fails; repeated names do not count again.
TEST(Xml, EnforcesTheEntityLimit) {
    XmlLimits limits;
    limits.maxEntities = 100;
    for (const int distinct : {100, 101}) {
        std::string doc = "<!DOCTYPE svg [";
        for (int i = 0; i < 300; ++i) doc += "<!ENTITY e" + std::to_string(i % distinct) + " 'x'>";
        doc += "]><svg a='&e99;'/>";
        std::string error;
        const bool parsed = ParseXml(doc.data(), doc.size(), limits, &error) != nullptr;
        EXPECT_EQ(parsed, distinct == 100) << distinct;
        if (!parsed) {
            EXPECT_EQ(error, "XML: more than 100 entities declared");
        }
    }
}

// Attribute lists of every size up to past kFewAttributes, names drawn from a few so that many
// repeat, against the plain rule: the first of each name stays, in document order, and a lookup
// finds what a scan of that list finds.
TEST(Xml, RepeatedAttributesKeepTheFirstValueAtAnySize) {
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        const size_t count = size_t(round) % 40;
        const uint32_t names = 1 + random() % 50;
        std::vector<std::pair<std::string, std::string>> written;
        std::string doc = "<svg";
        for (size_t i = 0; i < count; ++i) {
            written.emplace_back("n" + std::to_string(random() % names), std::to_string(i));
            doc += " " + written.back().first + "='" + written.back().second + "'";
        }
        doc += "/>";
        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& a : written) {
            bool seen = false;
            for (const auto& e : expected) seen = seen || e.first == a.first;
            if (!seen) expected.push_back(a);
        }
        auto root = Parse(doc);
        ASSERT_TRUE(root) << doc;
        EXPECT_EQ(root->attributes, expected) << doc;
        for (uint32_t n = 0; n <= names; ++n) {
            const std::string name = "n" + std::to_string(n);
            const std::string* want = nullptr;
            for (const auto& e : expected)
                if (e.first == name) want = &e.second;
            const std::string* got = root->Attribute(name.c_str());
            ASSERT_EQ(got == nullptr, want == nullptr) << doc << " " << name;
            if (got) {
                EXPECT_EQ(*got, *want) << doc << " " << name;
            }
        }
    }
}

// A hundred thousand attributes on one element, one of them repeated at the end.
TEST(Xml, ARepeatedAttributeIsFoundAmongAHundredThousand) {
    const int kCount = 100000;
    std::string doc = "<svg";
    for (int i = 0; i < kCount; ++i)
        doc += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    doc += " a5='later'/>";
    auto root = Parse(doc);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->attributes.size(), size_t(kCount));
    EXPECT_EQ(root->attributes[54321].first, "a54321");
    EXPECT_EQ(*root->Attribute("a5"), "5");
    EXPECT_EQ(*root->Attribute("a99999"), "99999");
    EXPECT_EQ(root->Attribute("a100000"), nullptr);
}

TEST(Xml, NeedsNoTerminatorAndNeverReadsPastTheEnd) {
    // The buffer holds a valid document followed by bytes that must not be seen.
    const std::string buffer = "<svg><g/></svg>GARBAGE";
    // 15 is the length of the document up to and including "</svg>".
    auto root = ParseXml(buffer.data(), 15, XmlLimits{}, nullptr);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children.size(), 1u);
    // Cut one byte short: the end tag is incomplete.
    EXPECT_FALSE(ParseXml(buffer.data(), 14, XmlLimits{}, nullptr));
}

TEST(Xml, RefusesMalformedDocuments) {
    // Includes character references that name no character: 0xD800 is a surrogate, and 1114112
    // (0x110000) is one past the last code point.
    const char* const kBad[] = {
        "",
        "   ",
        "<svg>",
        "<svg></g>",
        "<svg><g></svg>",
        "<svg a=1/>",
        "<svg a='1/>",
        "<svg><!-- never closed </svg>",
        "<svg><![CDATA[ never closed </svg>",
        "<svg t='&#xD800;'/>",
        "<svg t='&#1114112;'/>",
        "<svg t='&unterminated'/>",
        "<svg/><svg/>",
        "text only",
    };
    for (const char* doc : kBad) {
        std::string error;
        EXPECT_FALSE(Parse(doc, &error)) << doc;
        // A refusal must also give a reason.
        EXPECT_FALSE(error.empty()) << doc;
    }
}

TEST(Xml, EnforcesTheDepthLimit) {
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<g>";
    // Closing every tag leaves the depth as the only ground for refusal.
    for (int i = 0; i < 300; ++i) deep += "</g>";
    EXPECT_FALSE(Parse(deep));
}

TEST(Xml, EnforcesTheElementLimit) {
    XmlLimits small;
    small.maxElements = 10;
    std::string wide = "<svg>";
    for (int i = 0; i < 20; ++i) wide += "<rect/>";
    wide += "</svg>";
    EXPECT_FALSE(ParseXml(wide.data(), wide.size(), small, nullptr));
    // The same 21 elements pass under the default limits, so the refusal above came from the limit
    // of 10.
    EXPECT_TRUE(ParseXml(wide.data(), wide.size(), XmlLimits{}, nullptr));
}

}  // namespace
}  // namespace svg

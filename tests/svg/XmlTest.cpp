// The XML reader: what it keeps, what it skips, and the documents it must refuse.
#include <gtest/gtest.h>

#include <string>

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

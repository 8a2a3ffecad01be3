// Attribute value grammars: colours, lengths, numbers and transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Color.h"
#include "Values.h"

namespace svg {
namespace {

// Feeds literal text to the parsers and compares what comes back, mostly by walking a table of
// cases. Where a parsed value is compared, an ASSERT on the parse comes first, so a failed parse
// ends the test before its output is read, while the EXPECTs after it let later rows run. Refusals
// are checked through the return value; only the angle test also looks at the output afterwards.
// The tests share no state, and the number test seeds its own generator, so its texts are the same
// on every run.
TEST(Color, ParsesEveryNotation) {
    struct Case {
        const char* text;
        Rgba expected;
    };
    // Short hex digits are doubled, so the 8 in #F008 is 0x88 = 136. Fractions round to nearest:
    // 50% of 255 is 127.5 and gives 128, alpha 0.25 is 63.75 and gives 64. Channels out of range
    // clamp (300 to 255, -5 to 0), and a trailing icc-color() leaves the colour before it
    // unchanged.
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
        {"red icc-color(acmecmyk, 0.11, 0.48, 0.83, 0.00)", {255, 0, 0, 255}},
        {" #00ff00 ICC-Color(p, 1) ", {0, 255, 0, 255}},
    };
    for (const Case& c : kCases) {
        Rgba got;
        ASSERT_EQ(ParseColor(c.text, &got), ColorParse::Color) << c.text;
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(Color, CurrentColorIsReportedApart) {
    Rgba unused;
    // The keyword has no channels of its own, so the result code alone carries the answer and the
    // output is not examined.
    EXPECT_EQ(ParseColor("currentColor", &unused), ColorParse::CurrentColor);
}

TEST(Color, RefusesMalformedColours) {
    Rgba unused;
    // An icc-color() is accepted only once, closed, after a space and behind a real colour; alone
    // or after currentColor it makes the whole value invalid.
    for (const char* bad :
         {"", "#", "#12", "#12345", "#ggg", "rgb(1,2)", "rgb(1,2,3", "notacolour", "hsl()",
          "icc-color(p, 1)", "currentColor icc-color(p, 1)", "red icc-color(p, 1) icc-color(q, 1)",
          "red icc-color(p, 1", "redicc-color(p, 1)", "red icc-color(p, 1) x"})
        EXPECT_EQ(ParseColor(bad, &unused), ColorParse::Invalid) << bad;
}

TEST(Length, ConvertsAbsoluteAndRelativeUnitsAt96Dpi) {
    struct Case {
        const char* text;
        float pixels;
    };
    // The percentage is taken of the 200 passed below, giving 100. No font size is passed, so 2em
    // = 32 fixes an em at 16 pixels and 2ex = 16 an ex at half of that.
    const Case kCases[] = {
        {"10", 10},  {"10px", 10}, {"72pt", 96}, {"6pc", 96},  {"25.4mm", 96}, {"2.54cm", 96},
        {"1in", 96}, {"2em", 32},  {"2ex", 16},  {"50%", 100}, {" 1e1 ", 10},  {"-.5", -0.5f},
    };
    for (const Case& c : kCases) {
        Length l;
        ASSERT_TRUE(ParseLength(c.text, &l)) << c.text;
        EXPECT_NEAR(LengthToPixels(l, 96.0f, 200.0f), c.pixels, 1e-4) << c.text;
    }
}

TEST(Length, RefusesMalformedLengths) {
    Length l;
    // Spaces may surround a length but not split number from unit, and 1e400 is refused because it
    // overflows.
    for (const char* bad : {"", "px", "10 px", "10qq", "1e400", "nan"})
        EXPECT_FALSE(ParseLength(bad, &l)) << bad;
}

TEST(Numbers, ListsSplitOnCommasSpacesSignsAndDots) {
    std::vector<float> v;
    // A sign or a second dot starts a new number without a separator: "3-4.5.5e1" reads as 3, -4.5
    // and .5e1, which is 5.
    ASSERT_TRUE(ParseNumberList("1,2 3-4.5.5e1,-.5", &v));
    const std::vector<float> expected{1, 2, 3, -4.5f, 5, -0.5f};
    // Must stop the test on a mismatch, since the loop indexes expected by the size of v.
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_FLOAT_EQ(v[i], expected[i]);
}

TEST(Numbers, ListsWithJunkFail) {
    std::vector<float> v;
    EXPECT_FALSE(ParseNumberList("1 x 2", &v));
}

// Numbers are read without the C library where that is exact; every value must still be the
// C library's double rounded to float.
TEST(Numbers, ReadAsTheCLibraryReadsThem) {
    // Edges of exact arithmetic: 1e22 is the last power of ten a double holds exactly, 1e-40 is
    // subnormal as a float, and 1e-1000 underflows to zero.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "007",
                                      "0.1",
                                      "-.5",
                                      "1e3",
                                      "1E-3",
                                      "+2.5e+2",
                                      "123456789012345",
                                      "1234567890123456",
                                      "0.000000000000000000000001",
                                      "1e22",
                                      "1e23",
                                      "9.999999e37",
                                      "1e-40",
                                      "3.4028234e38",
                                      "0.30000000000000004",
                                      "1e-1000"};
    std::mt19937 rng(11);
    // The divisors 2, 3 and 5 share no factor, so fraction, exponent (-30 to 30) and minus sign
    // occur in every combination.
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
        // Keeps values too large for a float away from the cast below. The bound lies under the
        // float maximum, so 3.4028234e38 must be refused although a float could hold it.
        if (!(std::fabs(expected) <= 3.0e38)) {
            EXPECT_FALSE(c.ReadNumber(&value)) << text;
            continue;
        }
        ASSERT_TRUE(c.ReadNumber(&value)) << text;
        // Catches a reader that stops early with the right value, such as at 12 in "12.0".
        EXPECT_TRUE(c.AtEnd()) << text;
        const float want = float(expected);
        // Comparing bytes tells -0 from 0, which == would not, and allows no error in the last
        // bit.
        EXPECT_EQ(std::memcmp(&value, &want, sizeof value), 0) << text << " read as " << value;
    }
}

TEST(Transform, ParsesAndComposesLeftToRight) {
    struct Case {
        const char* text;
        Point in, out;
    };
    // The rightmost transform reaches the point first: "translate(10,0) scale(2)" takes x = 1 to 2
    // and then 12, the reverse order to 11 and then 22. With a centre, (10,0) lies at (0,-10) from
    // (10,10), turns to (10,0) and lands on (20,10). A blank list is valid and gives the identity.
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
}

TEST(Angle, ReadsEveryUnitInDegrees) {
    struct Case {
        const char* text;
        float degrees;
    };
    const Case kCases[] = {
        {"30", 30},       {" -45 ", -45},         {"30deg", 30},
        {"40grad", 36},   {"1.5rad", 85.943669f}, {"0.25turn", 90},
        {"0.5TURN", 180}, {"2Rad", 114.59156f},   {"1e2grad", 90},
    };
    for (const Case& c : kCases) {
        float a = -1;
        ASSERT_TRUE(ParseAngle(c.text, &a)) << c.text;
        EXPECT_NEAR(a, c.degrees, 1e-4) << c.text;
    }
    // 1e38 fits a float but 360 times that does not, so the range has to hold after conversion to
    // degrees.
    for (const char* bad : {"", "deg", "30px", "30 deg", "1turn x", "30%", "1e38turn"}) {
        float a = 7;
        EXPECT_FALSE(ParseAngle(bad, &a)) << bad;
        // The starting 7 must survive: a refused angle leaves the output untouched.
        EXPECT_EQ(a, 7) << bad;
    }
}

TEST(Transform, CssFormTakesAngleUnitsAndPixels) {
    struct Case {
        const char* text;
        Point in, out;
    };
    // The last row turns (1,0) to (-1,0) and then moves it to (9,20). A bare number still counts
    // as degrees.
    const Case kCases[] = {
        {"rotate(90deg)", {1, 0}, {0, 1}},
        {"rotate(0.25turn)", {1, 0}, {0, 1}},
        {"rotate(100grad)", {1, 0}, {0, 1}},
        {"rotate(1.5707964rad)", {1, 0}, {0, 1}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"skewX(50grad)", {0, 1}, {1, 1}},
        {"translate(10px, 20px) rotate(0.5turn)", {1, 0}, {9, 20}},
    };
    for (const Case& c : kCases) {
        Matrix m;
        ASSERT_TRUE(ParseCssTransform(c.text, &m)) << c.text;
        const Point p = m.Apply(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-4) << c.text;
        EXPECT_NEAR(p.y, c.out.y, 1e-4) << c.text;
    }
    Matrix m;
    // Units stay CSS's: the attribute grammar takes none, and a translation no angle.
    EXPECT_FALSE(ParseTransform("rotate(0.25turn)", &m));
    EXPECT_FALSE(ParseCssTransform("translate(1turn)", &m));
}

TEST(Transform, RefusesMalformedLists) {
    Matrix m;
    // rotate takes one number or three, never two, and text after a complete transform spoils the
    // list.
    for (const char* bad :
         {"translate(", "scale()", "rotate(1 2)", "foo(1)", "matrix(1 2 3)", "translate(1) x"})
        EXPECT_FALSE(ParseTransform(bad, &m)) << bad;
}

}  // namespace
}  // namespace svg

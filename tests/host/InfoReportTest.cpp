/*
 * Checks the text that describes a plug-in: single floats, the identity block and the parameter
 * table. The inputs are filled in by hand, so no plug-in has to be loaded. Identity lines are
 * searched for one by one, while the parameter table is compared as a whole, including its
 * padding.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "ReadableTestName.h"
#include "host/cli/InfoReport.h"

namespace host::cli {
namespace {

struct FloatText {
    float value;
    const char* text;
};

// GoogleTest finds this overload through the argument's namespace and uses it wherever it prints
// the parameter.
void PrintTo(const FloatText& c, std::ostream* os) {
    *os << c.text;
}

class FormatFloatTable : public ::testing::TestWithParam<FloatText> {};

// Whole numbers without exponent, fractions in the fewest digits that read back exactly.
TEST_P(FormatFloatTable, ShortestExactText) {
    EXPECT_EQ(FormatFloat(GetParam().value), GetParam().text);
}

// One third shows the digit rule: 0.3333333 reads back as a neighbouring float, so an eighth digit
// is needed and the text ends in 4.
INSTANTIATE_TEST_SUITE_P(Values, FormatFloatTable,
                         ::testing::Values(FloatText{0.0f, "0"}, FloatText{100.0f, "100"},
                                           FloatText{-20000.0f, "-20000"}, FloatText{0.5f, "0.5"},
                                           FloatText{0.1f, "0.1"},
                                           FloatText{1.0f / 3.0f, "0.33333334"},
                                           FloatText{2.5e-7f, "2.5e-07"}),
                         tests::names::PrintedCaseName());

TEST(FormatIdentity, ListsTheRecordFields) {
    PluginInfoStruct info{2, 1, {'A', 'B', 'C', 'D'}, "", FF_SOURCE};
    // A name that fills all 16 bytes has no terminator.
    std::memcpy(info.PluginName, "SixteenCharsLong", 16);
    host::ExtendedInfo extended{2, 5, "Desc", "About", 0};
    std::string text = FormatIdentity(info, extended);
    // The line break at the end of each fragment matters: it proves that the 16-character name
    // stops after its last character and that nothing from the following memory is appended. The
    // order of the lines is not checked.
    for (const char* line :
         {"id:               ABCD\n", "name:             SixteenCharsLong\n",
          "API version:      2.1\n", "plug-in version:  2.5\n", "type:             source\n",
          "description:      Desc\n", "about:            About\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
}

TEST(FormatParameterTable, OneRowPerParameterWithElementsAndExtensions) {
    std::vector<host::ParameterDescription> table(2);
    table[0].label = "Position";
    table[0].type = FF_TYPE_OPTION;
    // The default 1 equals the value of the element "Oben", which gives "1 (Oben)" in the row. The
    // range column counts the elements and ignores the declared 0 to 1.
    table[0].defaultNumber = 1;
    table[0].range = RangeStruct{0, 1};
    table[0].elements = {{"Unten", 0}, {"Oben", 1}};
    table[1].index = 1;
    table[1].label = "Maskendatei";
    table[1].type = FF_TYPE_FILE;
    table[1].textValued = true;
    table[1].group = "Datei";
    table[1].visible = false;
    table[1].fileExtensions = {"png", "svg"};
    std::string text = FormatParameterTable(table);
    // Column widths follow the widest cell: "Maskendatei" has 11 characters and two spaces follow
    // it, so "Position" is padded to 13. An empty group and the range of a file parameter appear
    // as a dash.
    EXPECT_EQ(text,
              "parameters: 2\n"
              "index  label        type    default   range       group  visible\n"
              "0      Position     option  1 (Oben)  2 elements  -      yes\n"
              "       elements: \"Unten\"=0 \"Oben\"=1\n"
              "1      Maskendatei  file    \"\"        -           Datei  no\n"
              "       extensions: png svg\n");
}

}  // namespace
}  // namespace host::cli

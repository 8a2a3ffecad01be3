/*
 * Resolves typed key and value pairs against a fixed parameter table and checks the outcome. A
 * good pair yields the parameter's index and label plus a text or a number, perhaps with a
 * warning; a bad one yields false and an error message. The table is built to create conflicts: a
 * label that looks like an index, an element label that looks like a number, and names that differ
 * only in case. Its rows therefore belong together with the case lists, and changing one can alter
 * what several cases prove.
 */
#include <gtest/gtest.h>

#include "ReadableTestName.h"
#include "host/cli/Settings.h"

namespace host::cli {
namespace {

using host::ParameterDescription;

// Every index equals the row's position, which the tests rely on when they look up
// Table()[c.index]. Rows without a range or elements stand for parameters that declare nothing to
// check a number against.
std::vector<ParameterDescription> Table() {
    std::vector<ParameterDescription> table(8);
    table[0].index = 0;
    table[0].label = "Softness";
    table[0].type = FF_TYPE_STANDARD;
    table[0].range = RangeStruct{-1, 20};
    table[1].index = 1;
    table[1].label = "Position";
    table[1].type = FF_TYPE_OPTION;
    // Options declare 0 to 1 whatever their elements are; only the elements count.
    table[1].range = RangeStruct{0, 1};
    // The third element is labelled "2" but has the value 7, so the result tells whether a typed 2
    // was taken as a label (7) or as a number (2).
    table[1].elements = {{"Mitte", 0.0f}, {"Rahmen", 1.0f}, {"2", 7.0f}};
    table[2].index = 2;
    table[2].label = "Mask File";
    table[2].type = FF_TYPE_FILE;
    table[2].textValued = true;
    table[3].index = 3;
    table[3].label = "Invert";
    table[3].type = FF_TYPE_BOOLEAN;
    table[3].range = RangeStruct{0, 1};
    table[4].index = 4;
    table[4].label = "1";  // a label that looks like an index wins over the index
    table[4].type = FF_TYPE_STANDARD;
    // Two labels that differ in case alone: only the exact spelling can choose between them.
    table[5].index = 5;
    table[5].label = "Gain";
    table[5].type = FF_TYPE_STANDARD;
    table[6].index = 6;
    table[6].label = "GAIN";
    table[6].type = FF_TYPE_STANDARD;
    table[7].index = 7;
    table[7].label = "Mode";
    table[7].type = FF_TYPE_OPTION;
    // "soft" and "Soft" have different values, so the number shows which one was chosen; "Hard"
    // has no rival and can be found in any case.
    table[7].elements = {{"soft", 0.0f}, {"Soft", 1.0f}, {"Hard", 2.0f}};
    return table;
}

// The input pair and what it must become. With isText set, text is compared and number is ignored;
// otherwise it is the other way round.
struct GoodSetting {
    const char* key;
    const char* value;
    uint32_t index;
    bool isText;
    float number;
    const char* text;
    const char* warning = "";  // a fragment of the warning; empty: none expected
};

void PrintTo(const GoodSetting& c, std::ostream* os) {
    *os << c.key << "=" << c.value;
}

class ResolveGood : public ::testing::TestWithParam<GoodSetting> {};

TEST_P(ResolveGood, Resolves) {
    const GoodSetting& c = GetParam();
    ResolvedSetting setting;
    std::string error;
    ASSERT_TRUE(ResolveSetting(Table(), c.key, c.value, &setting, &error)) << error;
    EXPECT_EQ(setting.index, c.index);
    // Compared with the table's spelling, not with the typed key, so "softness" or "0" must still
    // report "Softness".
    EXPECT_EQ(setting.label, Table()[c.index].label);
    EXPECT_EQ(setting.isText, c.isText);
    EXPECT_EQ(setting.isFile, Table()[c.index].type == FF_TYPE_FILE);
    if (c.isText) {
        EXPECT_EQ(setting.text, c.text);
    } else {
        EXPECT_EQ(setting.number, c.number);
    }
    // An expected warning must hold the case's fragment, say that the value is passed on, and fit
    // on one line. Where none is expected the text has to be empty, so a needless warning fails
    // too.
    if (*c.warning == '\0') {
        EXPECT_EQ(setting.warning, "");
    } else {
        EXPECT_NE(setting.warning.find(c.warning), std::string::npos) << setting.warning;
        EXPECT_NE(setting.warning.find("passed on"), std::string::npos) << setting.warning;
        EXPECT_EQ(setting.warning.find('\n'), std::string::npos);
    }
}

// The key "1" reaches row 4, whose label it is, while "0" and "2" match no label and count as
// indexes. Range ends are included: 20 and -1 pass silently, 20.5 and -1.5 bring a warning. For an
// option the elements decide: 7 is the value of an element and passes, but 0.5 warns although it
// lies within the declared 0 to 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveGood,
    ::testing::Values(
        GoodSetting{"Softness", "0.25", 0, false, 0.25f, ""},
        GoodSetting{"Softness", "-3e-2", 0, false, -0.03f, ""},
        GoodSetting{"0", "12", 0, false, 12.0f, ""},
        GoodSetting{"Position", "Rahmen", 1, false, 1.0f, ""},
        GoodSetting{"Position", "0.5", 1, false, 0.5f, "", "no element's value"},
        // An element label is matched before the value is read as a number.
        GoodSetting{"Position", "2", 1, false, 7.0f, ""},
        GoodSetting{"Mask File", "/tmp/a b.svg", 2, true, 0, "/tmp/a b.svg"},
        GoodSetting{"2", "", 2, true, 0, ""}, GoodSetting{"Invert", "true", 3, false, 1.0f, ""},
        GoodSetting{"Invert", "off", 3, false, 0.0f, ""},
        GoodSetting{"Invert", "1", 3, false, 1.0f, ""}, GoodSetting{"1", "0.5", 4, false, 0.5f, ""},
        // Labels, elements and boolean words in any ASCII case.
        GoodSetting{"softness", "1", 0, false, 1.0f, ""},
        GoodSetting{"MASK FILE", "A.PNG", 2, true, 0, "A.PNG"},
        GoodSetting{"position", "rAHMEN", 1, false, 1.0f, ""},
        GoodSetting{"Invert", "ON", 3, false, 1.0f, ""},
        GoodSetting{"Invert", "False", 3, false, 0.0f, ""},
        // An exact spelling chooses where case alone cannot.
        GoodSetting{"Gain", "3", 5, false, 3.0f, ""}, GoodSetting{"GAIN", "3", 6, false, 3.0f, ""},
        GoodSetting{"Mode", "Soft", 7, false, 1.0f, ""},
        GoodSetting{"Mode", "hard", 7, false, 2.0f, ""},
        // Values the plug-in did not declare travel on, with a warning.
        GoodSetting{"Softness", "20", 0, false, 20.0f, ""},
        GoodSetting{"Softness", "-1", 0, false, -1.0f, ""},
        GoodSetting{"Softness", "20.5", 0, false, 20.5f, "", "outside the declared range -1 .. 20"},
        GoodSetting{"Softness", "-1.5", 0, false, -1.5f, "", "outside the declared range"},
        GoodSetting{"Invert", "2", 3, false, 2.0f, "", "outside the declared range 0 .. 1"},
        GoodSetting{"Position", "7", 1, false, 7.0f, ""},
        GoodSetting{"Position", "3", 1, false, 3.0f, "", "\"Mitte\"=0, \"Rahmen\"=1, \"2\"=7"},
        // Nothing declared, nothing to warn about.
        GoodSetting{"1", "-1e6", 4, false, -1e6f, ""}),
    tests::names::PrintedCaseName());

// Input that must be refused, with a fragment that the error has to contain.
struct BadSetting {
    const char* key;
    const char* value;
    const char* errorFragment;
};

void PrintTo(const BadSetting& c, std::ostream* os) {
    *os << c.key << "=" << c.value;
}

class ResolveBad : public ::testing::TestWithParam<BadSetting> {};

TEST_P(ResolveBad, Rejects) {
    ResolvedSetting setting;
    std::string error;
    EXPECT_FALSE(ResolveSetting(Table(), GetParam().key, GetParam().value, &setting, &error));
    EXPECT_NE(error.find(GetParam().errorFragment), std::string::npos) << error;
}

// "gain" and "SOFT" each match two names by case alone and neither exactly, so no choice is
// possible. The key "8" is one past the last index, 7. Numbers must use up the whole value, which
// rules out "1.5x", " 1" and the empty text, and must be finite as a float, which rules out "nan",
// "inf" and "1e99". Some pairs occur twice to check different parts of one message, so key and
// value do not identify a case, and GoogleTest needs unique names.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveBad,
    ::testing::Values(
        BadSetting{"Sharpness", "1", "unknown parameter 'Sharpness'"},
        // The error lists what may be typed.
        BadSetting{"Sharpness", "1",
                   "the labels are \"Softness\", \"Position\", \"Mask File\", \"Invert\", "
                   "\"1\", \"Gain\", \"GAIN\", \"Mode\" (or an index 0 to 7)"},
        BadSetting{"gain", "1", "several labels that differ only in case"},
        BadSetting{"Mode", "SOFT", "several elements that differ only in case"},
        BadSetting{"Position", "Oben", "\"Mitte\"=0, \"Rahmen\"=1, \"2\"=7"},
        BadSetting{"Invert", "yes", "true, false, on or off"},
        BadSetting{"8", "1", "unknown parameter '8'"}, BadSetting{"-1", "1", "unknown parameter"},
        BadSetting{"Softness", "abc", "bad value 'abc'"},
        BadSetting{"Softness", "1.5x", "bad value"}, BadSetting{"Softness", " 1", "bad value"},
        BadSetting{"Softness", "", "bad value"}, BadSetting{"Softness", "nan", "bad value"},
        BadSetting{"Softness", "inf", "bad value"}, BadSetting{"Softness", "1e99", "bad value"},
        BadSetting{"Position", "Oben", "element label or a number"},
        BadSetting{"Invert", "yes", "expected a number"}),
    tests::names::NumberedCaseName());

}  // namespace
}  // namespace host::cli

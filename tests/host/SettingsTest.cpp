#include <gtest/gtest.h>

#include "ReadableTestName.h"
#include "host/cli/Settings.h"

namespace velcora::render_cli {
namespace {

using velcora::host::ParameterDescription;

std::vector<ParameterDescription> Table() {
    std::vector<ParameterDescription> table(5);
    table[0].index = 0;
    table[0].label = "Softness";
    table[0].type = FF_TYPE_STANDARD;
    table[1].index = 1;
    table[1].label = "Position";
    table[1].type = FF_TYPE_OPTION;
    table[1].elements = {{"Mitte", 0.0f}, {"Rahmen", 1.0f}, {"2", 7.0f}};
    table[2].index = 2;
    table[2].label = "Mask File";
    table[2].type = FF_TYPE_FILE;
    table[2].textValued = true;
    table[3].index = 3;
    table[3].label = "Invert";
    table[3].type = FF_TYPE_BOOLEAN;
    table[4].index = 4;
    table[4].label = "1";  // a label that looks like an index wins over the index
    table[4].type = FF_TYPE_STANDARD;
    return table;
}

struct GoodSetting {
    const char* key;
    const char* value;
    uint32_t index;
    bool isText;
    float number;
    const char* text;
};

void PrintTo(const GoodSetting& c, std::ostream* os) { *os << c.key << "=" << c.value; }

class ResolveGood : public ::testing::TestWithParam<GoodSetting> {};

TEST_P(ResolveGood, Resolves) {
    const GoodSetting& c = GetParam();
    ResolvedSetting setting;
    std::string error;
    ASSERT_TRUE(ResolveSetting(Table(), c.key, c.value, &setting, &error)) << error;
    EXPECT_EQ(setting.index, c.index);
    EXPECT_EQ(setting.isText, c.isText);
    if (c.isText) {
        EXPECT_EQ(setting.text, c.text);
    } else {
        EXPECT_EQ(setting.number, c.number);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveGood,
    ::testing::Values(GoodSetting{"Softness", "0.25", 0, false, 0.25f, ""},
                      GoodSetting{"Softness", "-3e-2", 0, false, -0.03f, ""},
                      GoodSetting{"0", "12", 0, false, 12.0f, ""},
                      GoodSetting{"Position", "Rahmen", 1, false, 1.0f, ""},
                      GoodSetting{"Position", "0.5", 1, false, 0.5f, ""},
                      // An element label is matched before the value is read as a number.
                      GoodSetting{"Position", "2", 1, false, 7.0f, ""},
                      GoodSetting{"Mask File", "/tmp/a b.svg", 2, true, 0, "/tmp/a b.svg"},
                      GoodSetting{"2", "", 2, true, 0, ""},
                      GoodSetting{"Invert", "true", 3, false, 1.0f, ""},
                      GoodSetting{"Invert", "off", 3, false, 0.0f, ""},
                      GoodSetting{"Invert", "1", 3, false, 1.0f, ""},
                      GoodSetting{"1", "0.5", 4, false, 0.5f, ""}),
    velcora::testnames::PrintedCaseName());

struct BadSetting {
    const char* key;
    const char* value;
    const char* errorFragment;
};

void PrintTo(const BadSetting& c, std::ostream* os) { *os << c.key << "=" << c.value; }

class ResolveBad : public ::testing::TestWithParam<BadSetting> {};

TEST_P(ResolveBad, Rejects) {
    ResolvedSetting setting;
    std::string error;
    EXPECT_FALSE(ResolveSetting(Table(), GetParam().key, GetParam().value, &setting, &error));
    EXPECT_NE(error.find(GetParam().errorFragment), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveBad,
    ::testing::Values(BadSetting{"softness", "1", "unknown parameter 'softness'"},
                      BadSetting{"5", "1", "unknown parameter '5'"},
                      BadSetting{"-1", "1", "unknown parameter"},
                      BadSetting{"Softness", "abc", "bad value 'abc'"},
                      BadSetting{"Softness", "1.5x", "bad value"},
                      BadSetting{"Softness", " 1", "bad value"},
                      BadSetting{"Softness", "", "bad value"},
                      BadSetting{"Softness", "nan", "bad value"},
                      BadSetting{"Softness", "inf", "bad value"},
                      BadSetting{"Softness", "1e99", "bad value"},
                      BadSetting{"Position", "Oben", "element label or a number"},
                      BadSetting{"Invert", "yes", "expected a number"}),
    velcora::testnames::PrintedCaseName());

}  // namespace
}  // namespace velcora::render_cli

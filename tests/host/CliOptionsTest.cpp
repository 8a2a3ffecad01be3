/*
 * Checks ParseCommandLine, UsageText and VersionText as plain functions, with no plug-in loaded
 * and no graphics context. Two tables drive the parser: each row of the first must parse and then
 * pass its own checks on the resulting options, each row of the second must fail with a given
 * piece of text in its message. The tests after the tables search the usage text for fixed phrases
 * and match the version line against a pattern. The tests share no state, so rows can be added or
 * reordered freely.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "host/cli/CliOptions.h"

namespace host::cli {
namespace {

// One accepted command line. The name becomes the last part of the gtest name, so it must be
// unique in its table and hold only letters, digits or underscores. The check receives the parsed
// options and does its own expecting, which lets a row look only at the fields it is about.
struct GoodCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const CliOptions&)> check;
};

class ParseGood : public ::testing::TestWithParam<GoodCase> {};

// The ASSERT ends the test when parsing fails, so a row's check never runs on the options of a
// refused command line, and the parser's message is printed instead.
TEST_P(ParseGood, Accepts) {
    CliParseResult parsed = ParseCommandLine(GetParam().args);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    GetParam().check(parsed.options);
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// The first row pins the defaults (640 x 360, one frame), which other rows rely on without
// repeating. The last row uses the largest accepted width and a capital X as the separator.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseGood,
    ::testing::Values(
        GoodCase{"Defaults",
                 {"-o", "a.png"},
                 [](const CliOptions& o) {
                     EXPECT_EQ(o.output, "a.png");
                     EXPECT_EQ(o.pluginPath, "");
                     EXPECT_EQ(o.width, 640);
                     EXPECT_EQ(o.height, 360);
                     EXPECT_EQ(o.frames, 1);
                     EXPECT_TRUE(o.settings.empty());
                     EXPECT_FALSE(o.info);
                 }},
        GoodCase{"Everything",
                 {"--plugin", "/p/V.so", "--size", "32x16", "--frames", "3", "--set",
                  "Position=Rahmen", "--set", "Mask File=/a b/c=d.png", "-o", "out.png"},
                 [](const CliOptions& o) {
                     EXPECT_EQ(o.pluginPath, "/p/V.so");
                     EXPECT_EQ(o.width, 32);
                     EXPECT_EQ(o.height, 16);
                     EXPECT_EQ(o.frames, 3);
                     // Split at the first '=': values may contain '=' and labels spaces.
                     EXPECT_EQ(o.settings,
                               (Settings{{"Position", "Rahmen"}, {"Mask File", "/a b/c=d.png"}}));
                 }},
        GoodCase{"InlineValues",
                 {"--size=1x1", "--set=3=0.5", "--output=x.png", "--frames=2"},
                 [](const CliOptions& o) {
                     // Here each value is joined to its option by '='. In "--set=3=0.5" the first
                     // '=' ends the option name and the next one splits the setting, giving label
                     // "3" and value "0.5".
                     EXPECT_EQ(o.width, 1);
                     EXPECT_EQ(o.height, 1);
                     EXPECT_EQ(o.settings, (Settings{{"3", "0.5"}}));
                     EXPECT_EQ(o.output, "x.png");
                     EXPECT_EQ(o.frames, 2);
                 }},
        GoodCase{"EmptyValueAllowed",
                 {"--set", "Mask File=", "-o", "x.png"},
                 [](const CliOptions& o) {
                     // An empty value is a setting in its own right: "Mask File=" must arrive as a
                     // pair with an empty second half, not be dropped or refused.
                     EXPECT_EQ(o.settings, (Settings{{"Mask File", ""}}));
                 }},
        GoodCase{"InfoNeedsNoOutput",
                 {"--info"},
                 [](const CliOptions& o) {
                     EXPECT_TRUE(o.info);
                     EXPECT_EQ(o.output, "");
                 }},
        GoodCase{"HelpNeedsNoOutput", {"--help"}, [](const CliOptions& o) { EXPECT_TRUE(o.help); }},
        GoodCase{"VersionNeedsNoOutput",
                 {"--version"},
                 [](const CliOptions& o) {
                     EXPECT_TRUE(o.version);
                     EXPECT_FALSE(o.help);
                     EXPECT_FALSE(o.info);
                 }},
        GoodCase{"LargestSize",
                 {"--size", "16384X1", "-o", "x.png"},
                 [](const CliOptions& o) { EXPECT_EQ(o.width, 16384); }}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

// One refused command line. The fragment is only part of the message, so the wording around it can
// change without breaking the row.
struct BadCase {
    const char* name;
    std::vector<std::string> args;
    const char* errorFragment;
};

class ParseBad : public ::testing::TestWithParam<BadCase> {};

// A message must stay on one line, so a line break anywhere in it fails the row, even when the
// expected fragment is present.
TEST_P(ParseBad, RejectsWithOneLineMessage) {
    CliParseResult parsed = ParseCommandLine(GetParam().args);
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find(GetParam().errorFragment), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

// Both StrayWord rows pass the same arguments, because one message has to name the word and also
// give the hint. SizeTooLarge is one above the 16384 that the good table accepts, and "0x10" is
// refused as a width of zero, not read as a hexadecimal number.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseBad,
    ::testing::Values(
        BadCase{"NoArguments", {}, "missing -o"},
        BadCase{"UnknownOption", {"--colour", "-o", "x.png"}, "unknown option '--colour'"},
        BadCase{"StrayWord", {"picture.png"}, "unknown option 'picture.png'"},
        BadCase{"StrayWordGetsAHint", {"picture.png"}, "name the picture with -o"},
        BadCase{"StraySetting",
                {"--set", "Level=1", "Mode=2", "-o", "x.png"},
                "set values with --set LABEL=VALUE"},
        BadCase{"SizeWithoutX", {"--size", "640", "-o", "x.png"}, "bad size '640'"},
        BadCase{"SizeZero", {"--size", "0x10", "-o", "x.png"}, "bad size"},
        BadCase{"SizeNegative", {"--size", "-4x10", "-o", "x.png"}, "bad size"},
        BadCase{"SizeTooLarge", {"--size", "16385x10", "-o", "x.png"}, "bad size"},
        BadCase{"SizeTrailing", {"--size", "4x10px", "-o", "x.png"}, "bad size"},
        BadCase{"SizeMissing", {"--size"}, "--size needs"},
        BadCase{"FramesZero", {"--frames", "0", "-o", "x.png"}, "bad frame count"},
        BadCase{"FramesNotNumber", {"--frames", "two", "-o", "x.png"}, "bad frame count"},
        BadCase{"SetWithoutEquals", {"--set", "Level", "-o", "x.png"}, "expected LABEL=VALUE"},
        BadCase{"SetWithoutLabel", {"--set", "=1", "-o", "x.png"}, "expected LABEL=VALUE"},
        BadCase{"OutputMissingValue", {"-o"}, "-o needs"},
        BadCase{"PluginMissingValue", {"-o", "x.png", "--plugin"}, "--plugin needs"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// EXPECT inside the loop lets the run go on after a miss, so a single run lists every option
// absent from the usage text.
TEST(UsageText, NamesEveryOption) {
    std::string usage = UsageText("velcora-render");
    for (const char* option :
         {"--plugin", "--size", "--set", "--frames", "-o", "--info", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// What a script that reads the exit status, and a user who mistypes a label, need to know.
TEST(UsageText, StatesTheExitStatusesAndTheFileRule) {
    std::string usage = UsageText("velcora-render");
    for (const char* text : {"Exit status: 0", "\n1 the plug-in", "2 the command line",
                             "fehler or konnte nicht", "any case"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

// regex_match has to cover the whole string, so the single line break at the end is required and
// anything after the third number, such as a suffix, fails.
TEST(VersionText, IsTheProgramAndAThreePartVersion) {
    EXPECT_TRUE(std::regex_match(VersionText("velcora-render"),
                                 std::regex("velcora-render [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << VersionText("velcora-render");
}

}  // namespace
}  // namespace host::cli

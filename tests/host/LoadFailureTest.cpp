#include <gtest/gtest.h>

#include "host/cli/LoadFailure.h"

namespace host::cli {
namespace {

struct LineCase {
    const char* name;
    const char* line;
    const char* path;
    bool failure;
};

class ReportsLoadFailureTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReportsLoadFailureTable, Decides) {
    EXPECT_EQ(ReportsLoadFailure(GetParam().line, GetParam().path), GetParam().failure)
        << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReportsLoadFailureTable,
    ::testing::Values(
        // Velcora's own lines.
        LineCase{"VelcoraFailure", "Velcora: FEHLER - Datei konnte nicht geladen werden: /m/a.png",
                 "/m/a.png", true},
        LineCase{"VelcoraLoaded", "Velcora: Datei geladen (64 x 32): /m/a.png", "/m/a.png", false},
        // Other plug-ins' words, in any case.
        LineCase{"English", "Logo: ERROR reading /m/a.png", "/m/a.png", true},
        LineCase{"Failed", "could not decode /m/a.png", "/m/a.png", true},
        LineCase{"CannotOpen", "Cannot open '/m/a.png'", "/m/a.png", true},
        LineCase{"LoadFailed", "/m/a.png: load failed", "/m/a.png", true},
        // The plug-in printed the path resolved or shortened: its name still ties the line.
        LineCase{"ResolvedPath", "error: /home/u/work/a.png", "work/a.png", true},
        LineCase{"WindowsPath", "FEHLER: C:\\Masken\\a.png", "C:\\Masken\\a.png", true},
        LineCase{"NameOnly", "fehler beim Lesen von a.png", "/m/a.png", true},
        // A line that does not name the file is about something else.
        LineCase{"OtherFile", "Velcora: FEHLER - Datei konnte nicht geladen werden: /m/b.png",
                 "/m/a.png", false},
        LineCase{"NoName", "Velcora: FEHLER - Shader kompiliert nicht", "/m/a.png", false},
        // Words inside the file's own name do not count.
        LineCase{"NameWithErrorWord", "Velcora: Datei geladen (8 x 8): /m/error-fail.png",
                 "/m/error-fail.png", false},
        LineCase{"FolderWithErrorWord", "loaded /fehler/a.png", "/fehler/a.png", false},
        // No file set: nothing can fail.
        LineCase{"EmptyPath", "FEHLER", "", false},
        LineCase{"FolderPath", "error: cannot read folder /m/", "/m/", true}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LoadFailureWords, AreLowerCase) {
    for (const std::string& word : LoadFailureWords()) {
        for (char c : word) EXPECT_FALSE(c >= 'A' && c <= 'Z') << word;
    }
}

}  // namespace
}  // namespace host::cli

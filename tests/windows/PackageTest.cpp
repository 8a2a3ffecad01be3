// The release package as a user gets it: unpacked (by the test's set-up) into a folder whose name
// is outside every ANSI code page, the DLL loaded from there, and every example mask it ships
// drawn through that DLL.
#include <algorithm>
#include <filesystem>

#include "WindowsTestSupport.h"

namespace tests::windows {
namespace {

namespace fs = std::filesystem;
using namespace host;

class PackageTest : public WindowsPluginTest {};

TEST_F(PackageTest, HoldsThePluginTheLicencesAndTheGuides) {
    const fs::path folder = PathFromUtf8(VELCORA_PACKAGE_FOLDER);
    for (const char* name :
         {"Velcora.dll", "LICENSE", "THIRD-PARTY-NOTICES.md", "Anleitung.md", "Guide.md"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    }
    EXPECT_TRUE(fs::is_directory(folder / "Beispiele"));
    EXPECT_TRUE(fs::is_directory(folder / "images"));
}

TEST_F(PackageTest, EveryExampleMaskDrawsThroughThePackagedPlugin) {
    const fs::path folder = PathFromUtf8(VELCORA_PACKAGE_FOLDER);
    std::vector<fs::path> examples;
    for (const auto& entry : fs::directory_iterator(folder / "Beispiele")) {
        examples.push_back(entry.path());
    }
    std::sort(examples.begin(), examples.end());
    ASSERT_GE(examples.size(), 6u);

    auto plugin = LoadPlugin(Utf8FromPath(folder / "Velcora.dll"));
    ASSERT_TRUE(plugin);
    for (const fs::path& example : examples) {
        const std::string path = Utf8FromPath(example);
        SCOPED_TRACE(path);
        plugin->Log().Clear();
        auto instance = Instantiate(*plugin, 96, 54);
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->SetFloat(kMode, render::ModeFile), FF_SUCCESS);
        EXPECT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
        const PixelsF pixels = Render(*instance);
        EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);

        const std::vector<std::string> lines = plugin->Log().Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Velcora: Datei geladen (", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].size() - path.size()), path);
        // An example is a mask: some of the picture covered, some of it clear.
        ASSERT_EQ(pixels.width, 96);
        int covered = 0, clear = 0;
        for (int y = 0; y < pixels.height; ++y) {
            for (int x = 0; x < pixels.width; ++x) {
                covered += pixels.At(x, y).a > 0.9f;
                clear += pixels.At(x, y).a < 0.1f;
            }
        }
        EXPECT_GT(covered, 96 * 54 / 20);
        EXPECT_GT(clear, 96 * 54 / 20);
    }
}

}  // namespace
}  // namespace tests::windows

// The DLL as a Windows host loads it: by a UTF-8 path through LoadLibraryW, the whole
// conversation, and FreeLibrary really unloading it, so the next load starts afresh.
#include <cstdio>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "WindowsTestSupport.h"

namespace tests::windows {
namespace {

namespace fs = std::filesystem;
using namespace host;

using WindowsModuleTest = WindowsPluginTest;

bool ModuleIsLoaded(const fs::path& path) {
    return GetModuleHandleW(path.filename().c_str()) != nullptr;
}

// The default mask, a soft band along the bottom: about 0.860 of the colour on the bottom row,
// nothing from 77 pixels up (so the viewports here are taller than that).
void ExpectDefaultBand(const PixelsF& pixels) {
    ASSERT_GT(pixels.height, 77);
    EXPECT_NEAR(pixels.At(pixels.width / 2, 0).a, 0.860f, 5e-4f);
    EXPECT_EQ(pixels.At(pixels.width / 2, pixels.height - 1).a, 0.0f);
}

// Load, identity, instance, frame, log callback, deinstantiate, deinitialise, unload; twice.
TEST_F(WindowsModuleTest, ConversationThenUnloadAndLoadAgain) {
    const fs::path dll = PathFromUtf8(VELCORA_PLUGIN_PATH);
    ASSERT_FALSE(ModuleIsLoaded(dll));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto plugin = LoadPlugin(VELCORA_PLUGIN_PATH);
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(ModuleIsLoaded(dll));
        EXPECT_TRUE(plugin->HasLogCallback());
        const auto info = plugin->Info();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->PluginType, FF_SOURCE);
        EXPECT_EQ(plugin->NumParameters(), 21u);
        EXPECT_EQ(plugin->ParameterName(kMaskFile), "Maskendatei");
        EXPECT_EQ(plugin->ParameterType(kMaskFile), FF_TYPE_FILE);

        auto instance = Instantiate(*plugin, 64, 100);
        ASSERT_TRUE(instance);
        ExpectDefaultBand(Render(*instance));
        // A file that is not there: the log callback carries the line back to this host.
        ASSERT_EQ(instance->SetFloat(kMode, render::ModeFile), FF_SUCCESS);
        ASSERT_EQ(instance->SetText(kMaskFile, "C:\\nicht-da.png"), FF_SUCCESS);
        Render(*instance);
        EXPECT_EQ(plugin->Log().Lines(), MissingFileLines("C:\\nicht-da.png"));
        EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
        EXPECT_EQ(plugin->Deinitialise(), FF_SUCCESS);
        plugin.reset();
        EXPECT_FALSE(ModuleIsLoaded(dll)) << "FreeLibrary left the DLL in the process";
    }
}

TEST_F(WindowsModuleTest, TwoCopiesUnderNonAsciiNamesRenderSideBySide) {
    // Hosts copy plug-ins into folders of their own; the user's names are not ASCII.
    const fs::path copy = scratch / PathFromUtf8(u8"Effekte-ü/Velcora-Копия.dll");
    fs::create_directories(copy.parent_path());
    fs::copy_file(PathFromUtf8(VELCORA_PLUGIN_PATH), copy);

    auto original = LoadPlugin(VELCORA_PLUGIN_PATH);
    auto second = LoadPlugin(Utf8FromPath(copy));
    ASSERT_TRUE(original && second);
    EXPECT_NE(original->GetModule().PlugMain(), second->GetModule().PlugMain())
        << "two files, two modules";
    auto first = Instantiate(*original, 40, 100);
    auto other = Instantiate(*second, 30, 120);
    ASSERT_TRUE(first && other);
    ExpectDefaultBand(Render(*first));
    ExpectDefaultBand(Render(*other));
    ExpectDefaultBand(Render(*first));
    EXPECT_EQ(first->Deinstantiate(), FF_SUCCESS);
    EXPECT_EQ(other->Deinstantiate(), FF_SUCCESS);
    EXPECT_TRUE(original->Log().Lines().empty());
    EXPECT_TRUE(second->Log().Lines().empty());
    EXPECT_EQ(original->Deinitialise(), FF_SUCCESS);
    EXPECT_EQ(second->Deinitialise(), FF_SUCCESS);
    second.reset();
    EXPECT_FALSE(ModuleIsLoaded(copy));
}

TEST_F(WindowsModuleTest, LoadFailuresCarryTheWindowsErrorCode) {
    const fs::path notADll = scratch / PathFromUtf8(u8"kein-modul-ä.dll");
    std::FILE* file = _wfopen(notADll.c_str(), L"wb");
    ASSERT_TRUE(file);
    std::fputs("MZ, and nothing of an image after it", file);
    std::fclose(file);
    const struct {
        const char* what;
        std::string path;
        const char* code;
    } cases[] = {
        {"missing file", Utf8FromPath(scratch / PathFromUtf8(u8"fehlt-ü.dll")), "(error 126)"},
        {"not an image", Utf8FromPath(notADll), "(error 193)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Plugin::Load(c.path, &error));
        EXPECT_NE(error.find(c.code), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << "the message names the file: " << error;
    }
}

}  // namespace
}  // namespace tests::windows

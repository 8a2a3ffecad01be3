/*
 * Drives the plug-in through the host classes for the Windows tests, turning each failed step into
 * a test failure with its error text. One GL context, made before the first test, serves the
 * suites in turn, while each test gets an emptied scratch folder. A test loads the plug-in,
 * instantiates it and renders, then compares pixels and the log with the lines built here.
 */
#include "WindowsTestSupport.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace tests::windows {

namespace fs = std::filesystem;
using namespace host;

std::unique_ptr<GLContext> WindowsPluginTest::context;

fs::path PathFromUtf8(const std::string& utf8) {
    return fs::u8path(utf8);
}

std::string Utf8FromPath(const fs::path& path) {
    return path.u8string();
}

// The size is the one drawn at, not the file's own: a 4 x 2 SVG in an 8 x 4 viewport logs "(8 x
// 4)".
std::string LoadedLine(int width, int height, const std::string& path) {
    return "Velcora: Datei geladen (" + std::to_string(width) + " x " + std::to_string(height) +
           "): " + path;
}

std::string FailedLine(const std::string& path) {
    return "Velcora: FEHLER - Datei konnte nicht geladen werden: " + path;
}

std::vector<std::string> MissingFileLines(const std::string& path) {
    return {FailedLine(path),
            "Velcora: Grund: the file cannot be opened: No such file or directory"};
}

void WindowsPluginTest::SetUpTestSuite() {
    // The context is static in the base class, so later suites reuse it.
    if (context) return;
    std::string error;
    context = GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    // Which driver drew the frames (under Wine: Mesa through GLX) belongs in every log.
    std::printf("WGL context: OpenGL %s, %s%s\n", context->Version().c_str(),
                context->Renderer().c_str(), context->IsCoreProfile() ? ", core profile" : "");
}

void WindowsPluginTest::SetUp() {
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->MakeCurrent());
    const std::string name = std::string("velcora-tests-") + std::to_string(GetCurrentProcessId()) +
                             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    scratch = fs::temp_directory_path() / name;
    std::error_code ignored;
    // Must come first: create_directories returns false for a folder that already exists, which
    // would fail the assertion below.
    fs::remove_all(scratch, ignored);
    ASSERT_TRUE(fs::create_directories(scratch)) << Utf8FromPath(scratch);
}

// Runs after the test body's locals are gone, so a plug-in copy loaded from scratch is already
// unloaded and can be deleted.
void WindowsPluginTest::TearDown() {
    std::error_code error;
    fs::remove_all(scratch, error);
    EXPECT_FALSE(error) << error.message();
}

// Null if loading fails, but a plug-in whose initialisation fails is still returned.
std::unique_ptr<Plugin> WindowsPluginTest::LoadPlugin(const std::string& utf8Path) {
    std::string error;
    auto plugin = Plugin::Load(utf8Path, &error);
    EXPECT_TRUE(plugin) << error;
    if (plugin) {
        EXPECT_EQ(plugin->Initialise(), FF_SUCCESS);
    }
    return plugin;
}

std::unique_ptr<Instance> WindowsPluginTest::Instantiate(Plugin& plugin, int width, int height) {
    std::string error;
    auto instance = plugin.Instantiate(
        FFGLViewportStruct{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)},
        &error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

PixelsF WindowsPluginTest::Render(Instance& instance) {
    std::string error;
    // Float keeps alpha finer than 8-bit steps of 1/255 (about 0.004), which a tolerance of 5e-4
    // needs.
    const auto target = RenderTarget::Create(static_cast<int>(instance.Viewport().width),
                                             static_cast<int>(instance.Viewport().height),
                                             TargetFormat::Rgba32F, &error);
    EXPECT_TRUE(target) << error;
    if (!target) return {};
    target->Clear(0, 0, 0, 0);
    const FrameResult frame = instance.ProcessFrame(*target);
    EXPECT_EQ(frame.result, FF_SUCCESS);
    EXPECT_EQ(frame.stateError, "");
    EXPECT_EQ(frame.glError, 0u);
    return target->ReadFloats();
}

}  // namespace tests::windows

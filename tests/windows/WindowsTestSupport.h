// What the Windows tests share: one WGL context for the program, the plug-in loaded as a host
// loads it, and a scratch folder whose name is outside every ANSI code page.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MaskOptions.h"
#include "host/GLContext.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "host/RenderTarget.h"

namespace tests::windows {

// Parameter indices of Velcora, as a host addresses them (their option values: MaskOptions.h).
constexpr uint32_t kMode = 0, kMaskFile = 17, kMaskSource = 18;

// Text <-> path without the process's code page in between.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// The lines Velcora logs for a mask file.
std::string LoadedLine(int width, int height, const std::string& path);
std::string FailedLine(const std::string& path);
// The lines of a load whose file is not there: the failure line and its reason.
std::vector<std::string> MissingFileLines(const std::string& path);

class WindowsPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<host::Plugin> LoadPlugin(const std::string& utf8Path);
    std::unique_ptr<host::Instance> Instantiate(host::Plugin& plugin, int width, int height);
    // Renders one frame into a float target of the instance's size; checks result and GL state.
    host::PixelsF Render(host::Instance& instance);

    // A fresh folder under the temporary folder, removed after the test.
    std::filesystem::path scratch;
    static std::unique_ptr<host::GLContext> context;
};

}  // namespace tests::windows

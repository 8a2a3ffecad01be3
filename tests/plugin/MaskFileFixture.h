// A plug-in instance in file mode with a scratch folder for mask files, and the two log lines a
// load ends in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PluginFixture.h"

class MaskFileTest : public PluginTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `bytes` to `name` inside the scratch folder (sub-folders included) and returns the
    // path as a host would set it.
    std::string WriteFile(const std::string& name, const std::string& bytes);
    std::string WritePng(const std::string& name, int width, int height, const uint8_t* rgba);
    static std::string ReadFile(const std::string& path);

    // An instance in file mode for a viewport of the given size, and its float target.
    void StartFileMode(int width, int height);
    host::PixelsF Frame() { return Render(*instance, *target); }
    // The log lines of one frame.
    std::vector<std::string> FrameLog();

    static std::string Loaded(int width, int height, const std::string& path);
    static std::string Failed(const std::string& path);
    // The failure line and the reason line after it.
    static std::vector<std::string> Failed(const std::string& path, const std::string& reason);

    static constexpr uint32_t kMode = 0, kInvert = 4, kMaskFile = 17, kMaskSource = 18,
                              kFileFit = 19, kBlur = 20;

    std::string folder;
    std::unique_ptr<host::Instance> instance;
    std::unique_ptr<host::RenderTarget> target;
};

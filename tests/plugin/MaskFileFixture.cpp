/*
 * Gives each test its own folder under the system's temporary directory and, on request, a plug-in
 * instance in file mode. Tests write masks into the folder, set the returned path on the instance
 * and compare the log of the next frame with the strings built here. SetUp makes only the folder;
 * instance and target stay empty until StartFileMode, which has to run before Frame and FrameLog
 * because both dereference them.
 */
#include "MaskFileFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "MaskOptions.h"
#include "host/ImageWriter.h"

void MaskFileTest::SetUp() {
    PluginTest::SetUp();
    const auto name = "velcora-masks-" + std::to_string(std::random_device{}());
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    ASSERT_TRUE(std::filesystem::create_directories(path));
    folder = path.generic_string();
}

void MaskFileTest::TearDown() {
    // Instances end before the module they came from.
    instance.reset();
    target.reset();
    PluginTest::TearDown();
    // With an error_code, remove_all reports a file it cannot delete there instead of throwing out
    // of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string MaskFileTest::WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream dies at the end of this statement, so the file is flushed and closed
    // before its path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string MaskFileTest::WritePng(const std::string& name, int width, int height,
                                   const uint8_t* rgba) {
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(host::WriteImageFile(path, host::ImageFileFormat::Png, width, height, 4, rgba));
    return path;
}

std::string MaskFileTest::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MaskFileTest::StartFileMode(int width, int height) {
    instance = Instantiate(width, height);
    target = Target(width, height);
    ASSERT_TRUE(instance && target);
    ASSERT_EQ(instance->SetFloat(kMode, render::ModeFile), FF_SUCCESS);
}

std::vector<std::string> MaskFileTest::FrameLog() {
    // Lines from earlier frames go first, so the result holds what this one frame logged.
    plugin->Log().Clear();
    Frame();
    return plugin->Log().Lines();
}

std::string MaskFileTest::Loaded(int width, int height, const std::string& path) {
    return "Velcora: Datei geladen (" + std::to_string(width) + " x " + std::to_string(height) +
           "): " + path;
}

std::string MaskFileTest::Failed(const std::string& path) {
    return "Velcora: FEHLER - Datei konnte nicht geladen werden: " + path;
}

std::vector<std::string> MaskFileTest::Failed(const std::string& path, const std::string& reason) {
    return {Failed(path), "Velcora: Grund: " + reason};
}

/*
 * Gives each robustness test a private temporary folder on top of the plug-in host set up by
 * PluginTest, and steers an instance into loading a file and drawing it. SetUp creates the folder,
 * WriteFixture fills it, ShowFile points an instance at a path, and the next Frame attempts the
 * load. The line builders then give the log text to compare against, cut to the same length as the
 * log.
 */
#include "RobustnessFixture.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "MaskOptions.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace host;

namespace {

constexpr size_t kLogLineLimit = 1023;

// Paths can be long: a line of 1100 characters comes back as its first 1023, a shorter one
// unchanged.
std::string CutToLogLimit(std::string line) {
    if (line.size() > kLogLineLimit) line.resize(kLogLineLimit);
    return line;
}

}  // namespace

void RobustnessTest::SetUp() {
    PluginTest::SetUp();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/velcora-robustness-XXXXXX";
    // mkdtemp replaces the X's inside pattern itself. If it fails, the assertion leaves SetUp
    // before folder is set, so TearDown finds it empty and removes nothing.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
}

void RobustnessTest::TearDown() {
    if (!folder.empty()) RemoveTree(folder);
    PluginTest::TearDown();
#if defined(__SANITIZE_ADDRESS__)
    // Checked here, with the GL driver still loaded: at process exit the driver has been unloaded
    // with the context and what it keeps can no longer be told apart from anything else.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found lost memory";
#endif
}

std::string RobustnessTest::WriteFixture(const std::string& name,
                                         const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(tests::images::WriteFile(path, bytes)) << path;
    return path;
}

void RobustnessTest::ShowFile(Instance& instance, const std::string& path) {
    EXPECT_EQ(instance.SetFloat(0, render::ModeFile), FF_SUCCESS);
    EXPECT_EQ(instance.SetFloat(20, 10.0f), FF_SUCCESS);  // "Weichzeichnen px"
    EXPECT_EQ(instance.SetText(17, path), FF_SUCCESS);    // "Maskendatei"
}

void RobustnessTest::Frame(Instance& instance, RenderTarget& target) {
    const FrameResult frame = instance.ProcessFrame(target);
    EXPECT_EQ(frame.result, FF_SUCCESS);
    EXPECT_EQ(frame.stateError, "");
    EXPECT_EQ(frame.glError, 0u);
}

std::string LoadedLine(int width, int height, const std::string& path) {
    return CutToLogLimit("Velcora: Datei geladen (" + std::to_string(width) + " x " +
                         std::to_string(height) + "): " + path);
}

std::string FailedLine(const std::string& path) {
    return CutToLogLimit("Velcora: FEHLER - Datei konnte nicht geladen werden: " + path);
}

bool IsReasonLine(const std::string& line) {
    // Searching backwards from position 0 can match at the very start and nowhere else.
    return line.rfind("Velcora: Grund: ", 0) == 0;
}

std::string RefusedLinkLine(const std::string& note, const std::string& path) {
    return CutToLogLimit("Velcora: verknuepfte Datei nicht geladen (" + note + "): " + path);
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in KiB. It is a high-water mark that does not fall when memory is freed.
    return usage.ru_maxrss;
}

void RemoveTree(const std::string& path) {
    struct stat info {};
    // lstat describes a link itself, so a link to a folder is unlinked below and its target is
    // left alone.
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") RemoveTree(path + "/" + name);
            }
            closedir(dir);
        }
        // rmdir takes empty folders only, so the entries have to go first.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

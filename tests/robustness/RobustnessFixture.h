// What the hostile-input tests share: the plug-in host fixture of the plug-in tests, a private
// folder for the files a test writes, the two log lines a load attempt ends in, and the
// process's peak resident memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginFixture.h"
#include "TinyImages.h"

class RobustnessTest : public PluginTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh folder under the system's temporary folder, removed with everything in it after
    // the test.
    const std::string& Folder() const { return folder; }
    std::string WriteFixture(const std::string& name, const std::vector<uint8_t>& bytes);

    // Mode "Datei", blur on, and the path set; the next frame attempts the load.
    static void ShowFile(host::Instance& instance, const std::string& path);

    // One frame that must succeed and leave GL as the host expects.
    void Frame(host::Instance& instance, host::RenderTarget& target);

    std::vector<std::string> TakeLog() { return plugin->Log().TakeLines(); }

    std::string folder;
};

// The lines a load attempt ends in, cut where the plug-in's 1024-byte line buffer cuts them.
std::string LoadedLine(int width, int height, const std::string& path);
std::string FailedLine(const std::string& path);
// True for the line after the failure line that says why the load failed.
bool IsReasonLine(const std::string& line);
// The line before those for a linked file that a drawing names and the loader leaves out.
std::string RefusedLinkLine(const std::string& note, const std::string& path);

// Peak resident set size of this process so far, in KiB.
long PeakResidentKiB();

// Removes a folder and everything below it (fixtures only; no links are followed).
void RemoveTree(const std::string& path);

// libFuzzer target for the whole file pipeline as a host drives it: the plug-in module is loaded
// through the test host once, with one EGL context and one instance, and each input becomes a
// mask file that the instance loads in file mode, blurs and draws. Every frame must succeed,
// leave GL as the host expects, and end a load attempt in one of the two load lines.
//
// Input: byte 0 chooses the route and settings (bit 0: the ".svg" name; bits 1-2: "Maske aus";
// bit 3: "Groesse"; bits 4-7: "Weichzeichnen px" in steps of 16), the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/GLContext.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "host/RenderTarget.h"

using namespace host;

namespace {

struct Session {
    std::unique_ptr<GLContext> context;
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<Instance> instance;
    std::unique_ptr<RenderTarget> target;
    std::string folder;
    unsigned serial = 0;
};

[[noreturn]] void Fail(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "PluginFuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

Session& Open() {
    static Session* session = [] {
        auto* s = new Session;
        std::string error;
        s->context = GLContext::Create(&error);
        if (!s->context) Fail("no GL context:", error);
        s->plugin = Plugin::Load(VELCORA_PLUGIN_PATH, &error);
        if (!s->plugin) Fail("plug-in does not load:", error);
        if (s->plugin->Initialise() != FF_SUCCESS) Fail("initialise failed");
        s->target = RenderTarget::Create(64, 48, TargetFormat::Rgba8, &error);
        if (!s->target) Fail("no render target:", error);
        s->instance = s->plugin->Instantiate(s->target->Viewport(), &error);
        if (!s->instance) Fail("no instance:", error);
        const char* base = std::getenv("TMPDIR");
        s->folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                    "/velcora-fuzz-plugin-" + std::to_string(getpid());
        return s;
    }();
    return *session;
}

void Frame(Session& s) {
    const FrameResult frame = s.instance->ProcessFrame(*s.target);
    if (frame.result != FF_SUCCESS) Fail("frame failed");
    if (!frame.stateError.empty()) Fail("GL state after the frame:", frame.stateError);
    if (frame.glError != 0) Fail("GL error after the frame");
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Session& s = Open();
    const uint8_t control = data[0];
    // A new name for every input, alternating between two, so that each input is a path change.
    const std::string path =
        s.folder + ((s.serial++ % 2) != 0 ? "-a" : "-b") + ((control & 1) != 0 ? ".svg" : ".png");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) Fail("cannot write", path);
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) Fail("short write");
    std::fclose(file);

    Instance& instance = *s.instance;
    instance.SetFloat(0, 6.0f);
    instance.SetFloat(18, static_cast<float>((control >> 1) & 3));
    instance.SetFloat(19, static_cast<float>((control >> 3) & 1));
    instance.SetFloat(20, static_cast<float>((control >> 4) * 16));
    instance.SetText(17, path);
    Frame(s);
    Frame(s);

    // A drawing may link pictures that the path rule refuses: each is named in a line of its own.
    // The plug-in cuts log lines at 1023 characters, so a long link name can use up a line before
    // the path.
    constexpr size_t kLogLineLimit = 1023;
    const std::string refusedEnd = "): " + path;
    for (const std::string& line : s.plugin->Log().TakeLines()) {
        const bool refusedLink =
            StartsWith(line, "Velcora: verknuepfte Datei nicht geladen (") &&
            (line.size() == kLogLineLimit ||
             (line.size() >= refusedEnd.size() &&
              line.compare(line.size() - refusedEnd.size(), refusedEnd.size(), refusedEnd) == 0));
        if (!StartsWith(line, "Velcora: Datei geladen (") && !refusedLink &&
            !StartsWith(line, "Velcora: Grund: ") &&
            line != "Velcora: FEHLER - Datei konnte nicht geladen werden: " + path)
            Fail("unexpected log line:", line);
    }
    unlink(path.c_str());
    return 0;
}

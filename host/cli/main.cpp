// velcora-render: drives an FFGL source plug-in the way a host does and writes the frame as PNG.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/DeclaredParameters.h"
#include "host/DynamicLibrary.h"
#include "host/GLContext.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "host/PngWriter.h"
#include "host/RenderTarget.h"
#include "host/cli/CliOptions.h"
#include "host/cli/InfoReport.h"
#include "host/cli/LoadFailure.h"
#include "host/cli/Settings.h"

namespace {

using namespace host;
using namespace host::cli;

// Exit codes: 2 when the command line is at fault, including a --set that the loaded plug-in's
// table cannot resolve; 1 when loading, initialising, rendering or writing fails; 0 otherwise.
constexpr int kUsageError = 2;
constexpr int kRunError = 1;
constexpr const char* kProgram = "velcora-render";
// Host time advances as at 60 frames per second.
constexpr double kFrameSeconds = 1.0 / 60.0;

// Hands `code` back so that a caller can report and leave in one statement, as in `return
// Fail(kRunError, error)`. It does no cleanup, so whatever must be undone has to come before it.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return code;
}

void Warn(const std::string& message) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, message.c_str());
}

// True for anything stat can reach, a directory included; false also when the path cannot be
// examined.
bool FileExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::string DefaultPluginPath() {
    std::string directory = platform::ExecutableDirectory();
    // An unknown executable directory falls back to ".", so the module is then looked for in the
    // current folder.
    return (directory.empty() ? std::string(".") : directory) + "/" +
           platform::ModuleFileName("Velcora");
}

// The output as a reader finds it again, whatever the current folder was.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    // The overload with an error code reports failure there instead of throwing; the path is then
    // shown as it was given. Normalising works on the text alone: "out/../a.png" under /tmp
    // becomes "/tmp/a.png".
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The tool writes PNG only; a picture viewer that goes by the name would fail on out.jpg.
bool NamedAsPng(const std::string& path) {
    // The length is unsigned, so without this check a shorter name would wrap the subtraction
    // below and make substr throw. "a.PNG" passes, "png" does not.
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

// A host greys out what the other values make irrelevant; a value set there is likely unused.
void WarnAboutHiddenSettings(const Instance& instance,
                             const std::vector<ResolvedSetting>& settings) {
    std::set<uint32_t> warned;
    for (const ResolvedSetting& s : settings) {
        // The insertion is tried only for a hidden parameter and succeeds once per index, so a
        // label given twice with --set warns once.
        if (instance.Visibility(s.index) == 0 && warned.insert(s.index).second) {
            Warn("'" + s.label + "' is hidden with these settings, so the plug-in may not use it");
        }
    }
}

// The first file setting the plug-in's new log lines report as not loaded; null when none.
const ResolvedSetting* FailedFile(Plugin& plugin, const std::vector<ResolvedSetting>& settings) {
    // Lines form the outer loop, so the earliest complaint in the log decides, and command-line
    // order only settles a line that matches several files. The result points into `settings` and
    // is valid only as long as that vector is unchanged.
    for (const std::string& line : plugin.Log().TakeLines()) {
        for (const ResolvedSetting& s : settings) {
            if (s.isFile && ReportsLoadFailure(line, s.text)) return &s;
        }
    }
    return nullptr;
}

int Render(Plugin& plugin, const CliOptions& options,
           const std::vector<ResolvedSetting>& settings) {
    std::string error;
    // Context, target and instance are created in the order they depend on each other. As locals
    // they are destroyed in reverse on every return, so the context goes last.
    std::unique_ptr<GLContext> context = GLContext::Create(&error);
    if (!context) return Fail(kRunError, "no OpenGL context: " + error);
    std::unique_ptr<RenderTarget> target =
        RenderTarget::Create(options.width, options.height, TargetFormat::Rgba8, &error);
    if (!target) return Fail(kRunError, "no render target: " + error);
    target->Bind();
    std::unique_ptr<Instance> instance = plugin.Instantiate(target->Viewport(), &error);
    if (!instance) return Fail(kRunError, error);

    plugin.Log().Clear();  // only lines about these settings count below
    // Values go out in command-line order, so for a label given twice the later value is set last.
    // The first refusal ends the run before any frame is drawn.
    for (const ResolvedSetting& s : settings) {
        uint32_t result =
            s.isText ? instance->SetText(s.index, s.text) : instance->SetFloat(s.index, s.number);
        if (result != FF_SUCCESS) {
            return Fail(kRunError, "the plug-in refused the value for '" + s.label + "'");
        }
    }
    for (int frame = 0; frame < options.frames; ++frame) {
        // Time comes from the frame index, not from a running sum, so rounding does not build up:
        // frame 0 is at 0 s, frame 60 at 1 s.
        instance->SetTime(frame * kFrameSeconds);
        // Each frame starts from transparent black, so the picture read after the loop holds the
        // last frame only.
        target->Clear(0, 0, 0, 0);
        FrameResult result = instance->ProcessFrame(*target);
        if (result.result != FF_SUCCESS) {
            return Fail(kRunError, "frame " + std::to_string(frame + 1) + " failed");
        }
        if (!result.stateError.empty()) {
            Warn("frame " + std::to_string(frame + 1) + " left GL state: " + result.stateError);
        }
        // Asked after the first frame, with all settings in place, and only then, so that a long
        // run does not repeat the warnings.
        if (frame == 0) WarnAboutHiddenSettings(*instance, settings);
        // Checked after every frame, because a file may be loaded, and its failure logged, later
        // than the first one.
        if (const ResolvedSetting* failed = FailedFile(plugin, settings)) {
            return Fail(kRunError, "the file set for '" + failed->label +
                                       "' could not be loaded: " + failed->text +
                                       " (see the plug-in's line above); no picture written");
        }
    }
    // Reached only when every frame succeeded, so an earlier failure leaves an existing output
    // file untouched.
    if (!WriteStraightPng(options.output, target->ReadBytes(), &error)) {
        return Fail(kRunError, error);
    }
    instance->Deinstantiate();
    std::printf("wrote %s (%d x %d)\n", AbsolutePath(options.output).c_str(), options.width,
                options.height);
    return 0;
}

int Run(const CliOptions& options) {
    std::string path = options.pluginPath;
    if (path.empty()) {
        path = DefaultPluginPath();
        // Only the default location is checked here; for a path given by the user, the error from
        // Plugin::Load is reported instead.
        if (!FileExists(path)) {
            return Fail(kRunError, "no plug-in beside the program (looked for " + path +
                                       "); use --plugin PATH");
        }
    }
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::Load(path, &error);
    if (!plugin) return Fail(kRunError, error);
    // Render's message about a file that did not load refers to "the plug-in's line above", which
    // is on stderr only because of this echo.
    plugin->Log().EchoTo(stderr);

    std::optional<PluginInfoStruct> info = plugin->Info();
    if (!info) return Fail(kRunError, "the plug-in gave no information record (code 0)");
    if (plugin->Initialise() != FF_SUCCESS) {
        return Fail(kRunError, "the plug-in failed to initialise");
    }
    std::vector<ParameterDescription> table = DescribeParameters(*plugin);

    std::vector<ResolvedSetting> settings;
    // All settings are resolved before anything is printed or drawn, so one bad key or value ends
    // the run with no partial output.
    for (const auto& [key, value] : options.settings) {
        ResolvedSetting setting;
        if (!ResolveSetting(table, key, value, &setting, &error)) {
            // Initialise has succeeded by now, so each way out from here on calls Deinitialise
            // first.
            plugin->Deinitialise();
            return Fail(kUsageError, error);
        }
        if (!setting.warning.empty()) Warn(setting.warning);
        settings.push_back(setting);
    }

    int status = 0;
    if (options.info) {
        std::fputs(FormatIdentity(*info, plugin->GetExtendedInfo()).c_str(), stdout);
        std::fputs("\n", stdout);
        std::fputs(FormatParameterTable(table).c_str(), stdout);
    }
    // Not an alternative to --info: with both, the report is printed first and the picture
    // rendered after it.
    if (!options.output.empty()) {
        if (!NamedAsPng(options.output)) {
            Warn("'" + options.output + "' will hold a PNG picture whatever its name says");
        }
        // The status is kept, not returned at once, so that Deinitialise below also runs after a
        // failed render.
        status = Render(*plugin, options, settings);
    }
    plugin->Deinitialise();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Skips the program name. With an argc of 0 nothing is skipped, since the start of the range
    // would otherwise lie past its end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Nothing asked is a wrong command line like any other, so it ends as one does (2), with
    // the whole usage instead of one line, on stderr so that a script's output stays clean.
    if (args.empty()) {
        std::fputs(UsageText(kProgram).c_str(), stderr);
        return kUsageError;
    }
    CliParseResult parsed = ParseCommandLine(args);
    if (!parsed.ok) {
        return Fail(kUsageError, parsed.error + " (see --help)");
    }
    // Help and version are answered before Run, so neither needs a plug-in to be present; help
    // wins when both are given.
    if (parsed.options.help) {
        std::fputs(UsageText(kProgram).c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::fputs(VersionText(kProgram).c_str(), stdout);
        return 0;
    }
    return Run(parsed.options);
}

// velcora-render: drives an FFGL source plug-in the way a host does and writes the frame as PNG.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/DynamicLibrary.h"
#include "host/GLContext.h"
#include "host/Instance.h"
#include "host/ParameterTable.h"
#include "host/Plugin.h"
#include "host/PngWriter.h"
#include "host/RenderTarget.h"
#include "host/cli/CliOptions.h"
#include "host/cli/InfoReport.h"
#include "host/cli/Settings.h"

namespace {

using namespace velcora::host;
using namespace velcora::render_cli;

constexpr int kUsageError = 2;
constexpr int kRunError = 1;
constexpr const char* kProgram = "velcora-render";
// Host time advances as at 60 frames per second.
constexpr double kFrameSeconds = 1.0 / 60.0;

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return code;
}

bool FileExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::string DefaultPluginPath() {
    std::string directory = platform::ExecutableDirectory();
    return (directory.empty() ? std::string(".") : directory) + "/" +
           platform::ModuleFileName("Velcora");
}

int Render(Plugin& plugin, const CliOptions& options,
           const std::vector<ResolvedSetting>& settings) {
    std::string error;
    std::unique_ptr<GLContext> context = GLContext::Create(&error);
    if (!context) return Fail(kRunError, "no OpenGL context: " + error);
    std::unique_ptr<RenderTarget> target =
        RenderTarget::Create(options.width, options.height, TargetFormat::Rgba8, &error);
    if (!target) return Fail(kRunError, "no render target: " + error);
    target->Bind();
    std::unique_ptr<Instance> instance = plugin.Instantiate(target->Viewport(), &error);
    if (!instance) return Fail(kRunError, error);

    for (const ResolvedSetting& s : settings) {
        uint32_t result = s.isText ? instance->SetText(s.index, s.text)
                                   : instance->SetFloat(s.index, s.number);
        if (result != FF_SUCCESS) {
            return Fail(kRunError, "the plug-in refused the value for parameter " +
                                       std::to_string(s.index));
        }
    }
    for (int frame = 0; frame < options.frames; ++frame) {
        instance->SetTime(frame * kFrameSeconds);
        target->Clear(0, 0, 0, 0);
        FrameResult result = instance->ProcessFrame(*target);
        if (result.result != FF_SUCCESS) {
            return Fail(kRunError, "frame " + std::to_string(frame + 1) + " failed");
        }
        if (!result.stateError.empty()) {
            std::fprintf(stderr, "%s: warning: frame %d left GL state: %s\n", kProgram, frame + 1,
                         result.stateError.c_str());
        }
    }
    if (!WriteStraightPng(options.output, target->ReadBytes(), &error)) {
        return Fail(kRunError, error);
    }
    instance->Deinstantiate();
    return 0;
}

int Run(const CliOptions& options) {
    std::string path = options.pluginPath;
    if (path.empty()) {
        path = DefaultPluginPath();
        if (!FileExists(path)) {
            return Fail(kRunError, "no plug-in beside the program (looked for " + path +
                                       "); use --plugin PATH");
        }
    }
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::Load(path, &error);
    if (!plugin) return Fail(kRunError, error);
    plugin->Log().EchoTo(stderr);

    std::optional<PluginInfoStruct> info = plugin->Info();
    if (!info) return Fail(kRunError, "the plug-in gave no information record (code 0)");
    if (plugin->Initialise() != FF_SUCCESS) {
        return Fail(kRunError, "the plug-in failed to initialise");
    }
    std::vector<ParameterDescription> table = DescribeParameters(*plugin);

    std::vector<ResolvedSetting> settings;
    for (const auto& [key, value] : options.settings) {
        ResolvedSetting setting;
        if (!ResolveSetting(table, key, value, &setting, &error)) {
            plugin->Deinitialise();
            return Fail(kUsageError, error);
        }
        settings.push_back(setting);
    }

    int status = 0;
    if (options.info) {
        std::fputs(FormatIdentity(*info, plugin->GetExtendedInfo()).c_str(), stdout);
        std::fputs("\n", stdout);
        std::fputs(FormatParameterTable(table).c_str(), stdout);
    }
    if (!options.output.empty()) status = Render(*plugin, options, settings);
    plugin->Deinitialise();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CliParseResult parsed = ParseCommandLine(args);
    if (!parsed.ok) {
        return Fail(kUsageError, parsed.error + " (see --help)");
    }
    if (parsed.options.help) {
        std::fputs(UsageText(kProgram).c_str(), stdout);
        return 0;
    }
    return Run(parsed.options);
}

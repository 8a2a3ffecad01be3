// The command line of velcora-render, parsed without touching a plug-in or GL.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host::cli {

struct CliOptions {
    std::string pluginPath;  // empty: the module beside the executable
    int width = 640;
    int height = 360;
    std::vector<std::pair<std::string, std::string>> settings;  // --set LABEL=VALUE, in order
    int frames = 1;
    std::string output;  // -o
    bool info = false;
    bool help = false;
    bool version = false;
};

struct CliParseResult {
    bool ok = false;
    CliOptions options;
    std::string error;  // one line, when !ok
};

// `args` excludes the program name. -o is required unless --info, --help or --version is given.
// No arguments at all is an error here too; the program shows the usage for it.
CliParseResult ParseCommandLine(const std::vector<std::string>& args);

// "WxH" with both sides in 1..16384.
bool ParseSize(const std::string& text, int* width, int* height);

std::string UsageText(const std::string& program);

// "<program> <version>" and a newline; the version is the project's, set where the build is.
std::string VersionText(const std::string& program);

}  // namespace host::cli

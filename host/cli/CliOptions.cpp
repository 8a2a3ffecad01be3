/*
 * Turns the argument list into an options record or a one-line error, and builds the help and
 * version texts. One loop walks the arguments from left to right; an option that needs a value
 * takes it from after its equals sign or from the next argument, which moves the loop on. The
 * first mistake ends the parse, while the demand for an output file waits until all arguments have
 * been seen.
 */
#include "host/cli/CliOptions.h"

#include <cstdlib>

#include "VelcoraVersion.h"
#include "host/cli/LoadFailure.h"

namespace host::cli {
namespace {

// The error messages in ParseCommandLine spell out this limit and the next one as text, so a
// change here has to be made there too.
constexpr int kMaxSide = 16384;
constexpr int kMaxFrames = 1000000;

// Whole decimal numbers only: no sign, no spaces, no trailing characters.
bool ParsePositive(const std::string& text, int limit, int* value) {
    // Nine digits reach at most 999999999, which fits a 32-bit long and int, so the conversion
    // below cannot overflow. Length counts leading zeros: "0000000640" is refused.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    long number = std::strtol(text.c_str(), nullptr, 10);
    // The lower bound refuses "0" and "000", which pass the digit test.
    if (number < 1 || number > limit) return false;
    *value = static_cast<int>(number);
    return true;
}

// Splits "--name=value" into name and value; answers false for a plain option.
bool SplitInline(const std::string& arg, std::string* name, std::string* value) {
    // Single-dash options are never split, so "-o=a.png" stays whole and ends as an unknown
    // option.
    if (arg.rfind("--", 0) != 0) return false;
    // The first equals sign ends the name: "--set=Speed=2" gives the name "--set" and the value
    // "Speed=2".
    size_t equals = arg.find('=');
    if (equals == std::string::npos) return false;
    *name = arg.substr(0, equals);
    *value = arg.substr(equals + 1);
    return true;
}

}  // namespace

bool ParseSize(const std::string& text, int* width, int* height) {
    // Splits at the first x. "640x360x2" leaves "360x2" for the height, which then fails the digit
    // test.
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    // Both sides are parsed into locals first, so a bad height does not leave the caller with a
    // new width.
    int w = 0, h = 0;
    if (!ParsePositive(text.substr(0, x), kMaxSide, &w) ||
        !ParsePositive(text.substr(x + 1), kMaxSide, &h)) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

CliParseResult ParseCommandLine(const std::vector<std::string>& args) {
    CliParseResult parsed;
    CliOptions& o = parsed.options;
    // Returns a copy of the result, which still carries the options read before the mistake.
    auto fail = [&parsed](const std::string& message) {
        parsed.ok = false;
        parsed.error = message;
        return parsed;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        // Starts as the whole argument; SplitInline overwrites it only when it finds an inline
        // value.
        std::string name = args[i];
        std::string value;
        bool hasValue = SplitInline(args[i], &name, &value);
        // An inline value wins, even an empty one. Otherwise the next argument is consumed
        // whatever it looks like, so "--plugin --info" takes "--info" as the path. Answers false
        // when no argument is left.
        auto takeValue = [&](std::string* out) {
            if (hasValue) {
                *out = value;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };

        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--info") {
            o.info = true;
        } else if (name == "--plugin") {
            if (!takeValue(&o.pluginPath) || o.pluginPath.empty())
                return fail("--plugin needs a path");
        } else if (name == "--size") {
            std::string size;
            if (!takeValue(&size)) return fail("--size needs WxH");
            if (!ParseSize(size, &o.width, &o.height))
                return fail("bad size '" + size + "': expected WxH, each side 1 to 16384");
        } else if (name == "--set") {
            std::string setting;
            if (!takeValue(&setting)) return fail("--set needs LABEL=VALUE");
            size_t equals = setting.find('=');
            // A label must precede the equals sign, but the value may be empty: "Title=" passes,
            // "=3" does not.
            if (equals == std::string::npos || equals == 0)
                return fail("bad --set '" + setting + "': expected LABEL=VALUE");
            // Splitting at the first equals sign lets values contain more of them: "Title=a=b"
            // sets Title to "a=b". Repeated labels are kept, in order.
            o.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (name == "--frames") {
            std::string frames;
            if (!takeValue(&frames)) return fail("--frames needs a number");
            if (!ParsePositive(frames, kMaxFrames, &o.frames))
                return fail("bad frame count '" + frames + "': expected 1 to 1000000");
        } else if (name == "-o" || name == "--output") {
            if (!takeValue(&o.output) || o.output.empty()) return fail("-o needs a file name");
        } else if (args[i].rfind('-', 0) != 0) {
            // The tool takes no bare words; the likeliest meaning is a picture or a setting.
            return fail("unknown option '" + args[i] +
                        "': name the picture with -o, set values "
                        "with --set LABEL=VALUE");
        } else {
            return fail("unknown option '" + args[i] + "'");
        }
    }
    // Checked after the loop so that "--info" or "--help" lifts the demand wherever it stands.
    if (!o.help && !o.info && !o.version && o.output.empty()) return fail("missing -o OUTPUT.png");
    parsed.ok = true;
    return parsed;
}

std::string UsageText(const std::string& program) {
    // Joins the words the failure check really searches for, so the help follows that list. The
    // last word gets " or " before it, the others after the first a comma.
    std::string words;
    for (const std::string& word : LoadFailureWords()) {
        words += (words.empty() ? "" : word == LoadFailureWords().back() ? " or " : ", ") + word;
    }
    return "usage: " + program +
           " [--plugin PATH] [--size WxH] [--set LABEL=VALUE]... [--frames N] -o OUT.png\n"
           "       " +
           program +
           " [--plugin PATH] --info\n"
           "       " +
           program +
           " --version\n"
           "\n"
           "Renders frames of an FFGL source plug-in headlessly and writes the last one as a\n"
           "PNG with straight (un-premultiplied) alpha.\n"
           "\n"
           "  --plugin PATH      the plug-in module (default: Velcora's, beside this program)\n"
           "  --size WxH         frame size in pixels (default 640x360)\n"
           "  --set LABEL=VALUE  set a parameter by its label as --info lists it, or by index;\n"
           "                     options take an element label or a number, file and text\n"
           "                     parameters take the text, the others a number\n"
           "  --frames N         frames to render before writing (default 1)\n"
           "  -o OUT.png         the image to write\n"
           "  --info             print the plug-in's identity and parameter table\n"
           "  --version          print the version of this program\n"
           "  --help             print this text\n"
           "\n"
           "Values outside a parameter's declared range, and option numbers that are no\n"
           "element's, are passed on with a warning. Labels and elements match in any case.\n"
           "A file the plug-in cannot load counts as a failure: a log line of the plug-in that\n"
           "names the file and says " +
           words +
           ".\n"
           "\n"
           "Exit status: 0 the picture was written (or --info, --help, --version done);\n"
           "1 the plug-in, GL, a file it was given or the output failed; 2 the command line\n"
           "is wrong or empty (this text then goes to stderr).\n";
}

std::string VersionText(const std::string& program) {
    // VELCORA_VERSION has to be a string literal, since it is joined to its neighbours by literal
    // concatenation.
    return program + " " VELCORA_VERSION "\n";
}

}  // namespace host::cli

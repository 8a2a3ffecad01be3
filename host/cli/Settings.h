// Turning a --set LABEL=VALUE into the call a host makes: which parameter, and the float or text
// that travels for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/DeclaredParameters.h"

namespace host::cli {

struct ResolvedSetting {
    uint32_t index = 0;
    std::string label;  // as the plug-in lists it
    bool isText = false;
    bool isFile = false;  // a file parameter: `text` names a file the plug-in is to load
    float number = 0;
    std::string text;
    // One line when the value is passed on although the plug-in did not declare it: a number
    // outside the declared range, or an option value that is no element's. Empty otherwise.
    std::string warning;
};

// The key is a label as listed (an exact match first, else the one label that matches without
// regard to ASCII case), or else a decimal index. Option values are an element label (matched
// the same way) or a number; file and text values are taken as they are; boolean values may
// also be true/false/on/off in any case; everything else must be a finite number. False with a
// one-line *error that lists the valid labels or elements when the key or value cannot be used.
bool ResolveSetting(const std::vector<host::ParameterDescription>& table, const std::string& key,
                    const std::string& value, ResolvedSetting* out, std::string* error);

// A finite number in C syntax with nothing after it.
bool ParseNumber(const std::string& text, float* value);

}  // namespace host::cli

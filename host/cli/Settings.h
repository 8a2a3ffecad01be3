// Turning a --set LABEL=VALUE into the call a host makes: which parameter, and the float or text
// that travels for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ParameterTable.h"

namespace velcora::render_cli {

struct ResolvedSetting {
    uint32_t index = 0;
    bool isText = false;
    float number = 0;
    std::string text;
};

// The key is a label exactly as listed, or else a decimal index. Option values are an element
// label or a number; file and text values are taken as they are; boolean values may also be
// true/false/on/off; everything else must be a finite number.
bool ResolveSetting(const std::vector<velcora::host::ParameterDescription>& table,
                    const std::string& key, const std::string& value, ResolvedSetting* out,
                    std::string* error);

// A finite number in C syntax with nothing after it.
bool ParseNumber(const std::string& text, float* value);

}  // namespace velcora::render_cli

// What a plug-in declares about its parameters, as a host learns it before it makes an instance:
// one description per parameter, what a host shows in its parameter list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace host {

class Plugin;

struct ParameterElement {
    std::string name;
    float value = 0;
};

struct ParameterDescription {
    uint32_t index = 0;
    std::string label;
    uint32_t type = 0;
    bool textValued = false;  // file and text parameters
    float defaultNumber = 0;  // when !textValued
    std::string defaultText;  // when textValued
    std::optional<RangeStruct> range;
    std::string group;                        // empty: no group
    std::vector<ParameterElement> elements;   // option parameters
    std::vector<std::string> fileExtensions;  // file parameters
    bool visible = true;
};

// Queries every parameter without an instance (the plug-in must be initialised).
std::vector<ParameterDescription> DescribeParameters(const Plugin& plugin);

// "standard", "option", "file", ...; "type N" for codes this host does not know.
std::string ParameterTypeName(uint32_t type);

}  // namespace host

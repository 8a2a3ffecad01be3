// The text velcora-render --info prints: identity, then the parameter table as a host lists it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/DeclaredParameters.h"
#include "host/Plugin.h"

namespace host::cli {

std::string FormatIdentity(const PluginInfoStruct& info,
                           const std::optional<host::ExtendedInfo>& extended);

// One row per parameter; an option's range column counts its elements, which follow on a line
// of their own with their values, as do a file parameter's extensions.
std::string FormatParameterTable(const std::vector<host::ParameterDescription>& table);

// The shortest decimal text that reads back as the same float.
std::string FormatFloat(float value);

}  // namespace host::cli

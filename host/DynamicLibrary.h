// The platform's shared-library calls, kept behind three functions so that a port replaces only
// the file that implements them.
#pragma once

#include <string>

namespace host::platform {

// Opens the library with every symbol resolved now and none shared with other modules.
// Returns null and fills *error with the loader's message on failure.
void* OpenLibrary(const std::string& path, std::string* error);

// Returns null when the library does not export the name.
void* FindSymbol(void* library, const char* name);

void CloseLibrary(void* library);

// The directory holding the running executable, or empty when it cannot be found.
std::string ExecutableDirectory();

// The file name a plug-in module has on this platform, for a given base name.
std::string ModuleFileName(const std::string& baseName);

}  // namespace host::platform

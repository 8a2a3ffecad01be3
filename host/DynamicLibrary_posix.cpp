/*
 * Wraps dlopen, dlsym and dlclose, and finds the executable's directory through the /proc/self/exe
 * link.
 */
#include "host/DynamicLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace host::platform {

void* OpenLibrary(const std::string& path, std::string* error) {
    // Discards any earlier loader error, so the message read below belongs to this dlopen.
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* message = dlerror();
        *error = message ? message : ("cannot load " + path);
    }
    return library;
}

void* FindSymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void CloseLibrary(void* library) {
    if (library) dlclose(library);
}

std::string ExecutableDirectory() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string ModuleFileName(const std::string& baseName) {
    return baseName + ".so";
}

}  // namespace host::platform

/*
 * Opens a plug-in library, looks up its exports and wraps them in a Module, whose destructor
 * closes the library again.
 */
#include "host/Module.h"

#include "host/DynamicLibrary.h"

namespace host {

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
    std::string loaderError;
    void* library = platform::OpenLibrary(path, &loaderError);
    if (!library) {
        if (error) *error = "cannot load plug-in " + path + ": " + loaderError;
        return nullptr;
    }
    auto plugMain = reinterpret_cast<FFGLPlugMainFn>(platform::FindSymbol(library, "plugMain"));
    if (!plugMain) {
        // No Module exists yet to close the library, so this failure path must do it before
        // returning.
        platform::CloseLibrary(library);
        if (error) *error = "not an FFGL plug-in (no plugMain export): " + path;
        return nullptr;
    }
    auto setLog =
        reinterpret_cast<FFGLSetLogCallbackFn>(platform::FindSymbol(library, "SetLogCallback"));
    return std::unique_ptr<Module>(new Module(path, library, plugMain, setLog));
}

Module::~Module() {
    platform::CloseLibrary(library_);
}

}  // namespace host

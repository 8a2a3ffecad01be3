// A loaded plug-in module and its two exports. Unloads on destruction.
#pragma once

#include <memory>
#include <string>

#include "ffgl/FFGLTypes.h"

namespace host {

class Module {
public:
    // Null with *error set when the file cannot be loaded or does not export plugMain.
    static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& Path() const { return path_; }
    FFGLPlugMainFn PlugMain() const { return plugMain_; }
    // Null when the module does not export SetLogCallback.
    FFGLSetLogCallbackFn SetLogCallback() const { return setLogCallback_; }

private:
    Module(std::string path, void* library, FFGLPlugMainFn plugMain,
           FFGLSetLogCallbackFn setLogCallback)
        : path_(std::move(path)),
          library_(library),
          plugMain_(plugMain),
          setLogCallback_(setLogCallback) {}

    std::string path_;
    void* library_;
    FFGLPlugMainFn plugMain_;
    FFGLSetLogCallbackFn setLogCallback_;
};

}  // namespace host

// The host's side of the conversation with a plug-in module, as typed calls over plugMain.
//
// A Plugin owns the loaded module and a log sink registered through SetLogCallback. The calls
// here need no instance (or take one optionally, where the interface allows it); per-instance
// calls live on Instance. Nothing is called implicitly: tests drive the lifecycle themselves
// (Initialise, Instantiate, ..., Deinitialise). Failed text queries answer std::nullopt; calls
// whose result is a status answer the raw 32-bit result (FF_SUCCESS, FF_FAIL, counts, ...).
//
// Loading the same path twice gives the same module (the loader counts references), so its one
// log callback then goes to the Plugin loaded last; a copy under another name is a module of its
// own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ffgl/FFGLTypes.h"
#include "host/LogSink.h"
#include "host/Module.h"

namespace host {

class Instance;

struct ExtendedInfo {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    std::string description;
    std::string about;
    uint32_t extendedDataSize = 0;
};

class Plugin {
public:
    // Loads the module and registers a log sink. Null with *error set on failure.
    static std::unique_ptr<Plugin> Load(const std::string& path, std::string* error);
    // Removes the log callback, then unloads the module. Instances must be gone by now.
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const Module& GetModule() const { return *module_; }
    // The collected log lines; every Plugin has one.
    LogSink& Log() const { return *log_; }
    // False when the module does not export SetLogCallback.
    bool HasLogCallback() const { return module_->SetLogCallback() != nullptr; }

    // Raw calls for tests that send anything they like.
    FFMixed Call(uint32_t code, FFMixed input, void* instance = nullptr) const;
    uint32_t CallUInt(uint32_t code, uint32_t input, void* instance = nullptr) const;
    uint32_t CallPointer(uint32_t code, const void* input, void* instance = nullptr) const;

    // Identity.
    std::optional<PluginInfoStruct> Info() const;         // code 0
    std::optional<ExtendedInfo> GetExtendedInfo() const;  // code 13
    std::optional<std::string> ShortName() const;         // code 33
    uint32_t Caps(uint32_t capability) const;             // code 10
    uint32_t Initialise() const;                          // code 34
    uint32_t Deinitialise() const;                        // code 2

    // Parameters; `instance` may be null where the interface allows both.
    uint32_t NumParameters() const;                                  // code 4
    std::optional<std::string> ParameterName(uint32_t index) const;  // code 5
    uint32_t ParameterType(uint32_t index) const;                    // code 15
    // True for the types whose values travel as text pointers (file, text).
    static bool IsTextType(uint32_t type);
    // Code 6 read as float bits; nullopt when the answer is FF_FAIL.
    std::optional<float> ParameterDefaultFloat(uint32_t index) const;
    // Code 6 read as a text pointer; nullopt on a null or failure pointer.
    std::optional<std::string> ParameterDefaultText(uint32_t index) const;
    std::optional<RangeStruct> ParameterRange(uint32_t index) const;                // code 41
    uint32_t ParameterUsage(uint32_t index) const;                                  // code 32
    uint32_t NumParameterElements(uint32_t index, void* instance = nullptr) const;  // code 31
    std::optional<std::string> ParameterElementName(uint32_t index, uint32_t element,
                                                    void* instance = nullptr) const;  // code 35
    std::optional<float> ParameterElementValue(uint32_t index, uint32_t element,
                                               void* instance = nullptr) const;          // code 36
    uint32_t NumFileExtensions(uint32_t index) const;                                    // code 43
    std::optional<std::string> FileExtension(uint32_t index, uint32_t extension) const;  // 44
    uint32_t ParameterVisibility(uint32_t index, void* instance = nullptr) const;        // 45
    // Code 50 into a zeroed buffer; nullopt when the call fails. Empty means no group.
    std::optional<std::string> ParameterGroup(uint32_t index) const;

    // Code 18 with the viewport; the GL context must be current. Null with *error set when the
    // plug-in answers null or the failure pattern.
    std::unique_ptr<Instance> Instantiate(const FFGLViewportStruct& viewport,
                                          std::string* error = nullptr);

    // Reads a text answer: nullopt for null and for the failure pattern.
    static std::optional<std::string> TextFromResult(FFMixed result);
    // Calls a code that fills a GetStringStruct buffer (50, 51).
    std::optional<std::string> QueryStringBuffer(uint32_t code, uint32_t index,
                                                 void* instance) const;

private:
    Plugin(std::unique_ptr<Module> module, std::unique_ptr<LogSink> log)
        : module_(std::move(module)), log_(std::move(log)) {}

    std::unique_ptr<Module> module_;
    std::unique_ptr<LogSink> log_;
};

}  // namespace host

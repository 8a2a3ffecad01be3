/*
 * Wraps plugMain, the module's entry point for requests, in typed queries. They pack their
 * argument into an FFMixed, as a number or as the address of a local struct, send it through Call,
 * and decode the answer as a status, float bits, or a pointer whose target is copied. Load pairs
 * the module with a claimed log slot, and the destructor undoes the registration before both go
 * away. Instantiate passes the new handle to an Instance, which calls back into this Plugin for
 * its whole life.
 */
#include "host/Plugin.h"

#include <vector>

#include "host/Instance.h"
#include "host/Mixed.h"

namespace host {
namespace {

// Group labels and display names are short; the last byte stays zero as the terminator.
constexpr uint32_t kStringBufferSize = 256;

// Checks the low 32 bits for the failure code first, because any 32-bit pattern can be read as a
// float. The bits 0x3F800000, for example, give 1.0.
std::optional<float> FloatUnlessFail(FFMixed result) {
    if (result.UIntValue == FF_FAIL) return std::nullopt;
    return FloatFromMixed(result);
}

}  // namespace

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string* error) {
    std::unique_ptr<Module> module = Module::Load(path, error);
    if (!module) return nullptr;
    std::unique_ptr<LogSink> log = LogSink::Claim();
    if (!log) {
        if (error) *error = "too many plug-ins loaded at once (no free log slot)";
        return nullptr;
    }
    // Registered before the Plugin is handed out, so lines sent during the caller's first request,
    // such as Initialise, are already collected.
    if (module->SetLogCallback()) module->SetLogCallback()(log->Callback());
    return std::unique_ptr<Plugin>(new Plugin(std::move(module), std::move(log)));
}

Plugin::~Plugin() {
    // Runs before the members are destroyed, while the module is still loaded. Afterwards log_
    // goes first and module_ second, the reverse of their declaration, so the module must hold no
    // callback by then.
    if (module_->SetLogCallback()) module_->SetLogCallback()(nullptr);
}

FFMixed Plugin::Call(uint32_t code, FFMixed input, void* instance) const {
    return module_->PlugMain()(code, input, instance);
}

// Keeps just the low 32 bits of the answer, so codes that answer with a pointer go through Call
// instead.
uint32_t Plugin::CallUInt(uint32_t code, uint32_t input, void* instance) const {
    return Call(code, MixedFromUInt(input), instance).UIntValue;
}

uint32_t Plugin::CallPointer(uint32_t code, const void* input, void* instance) const {
    return Call(code, MixedFromPointer(input), instance).UIntValue;
}

std::optional<std::string> Plugin::TextFromResult(FFMixed result) {
    if (IsFailedPointer(result)) return std::nullopt;
    // The text must end in a zero byte; copying it here means the caller does not depend on how
    // long the plug-in keeps its memory.
    return std::string(static_cast<const char*>(result.PointerValue));
}

std::optional<PluginInfoStruct> Plugin::Info() const {
    FFMixed result = Call(FF_GET_INFO, MixedFromUInt(0));
    if (IsFailedPointer(result)) return std::nullopt;
    return *static_cast<const PluginInfoStruct*>(result.PointerValue);
}

std::optional<ExtendedInfo> Plugin::GetExtendedInfo() const {
    FFMixed result = Call(FF_GET_EXTENDED_INFO, MixedFromUInt(0));
    if (IsFailedPointer(result)) return std::nullopt;
    const auto& raw = *static_cast<const PluginExtendedInfoStruct*>(result.PointerValue);
    ExtendedInfo info;
    info.majorVersion = raw.PluginMajorVersion;
    info.minorVersion = raw.PluginMinorVersion;
    info.description = raw.Description ? raw.Description : "";
    info.about = raw.About ? raw.About : "";
    info.extendedDataSize = raw.FreeFrameExtendedDataSize;
    return info;
}

std::optional<std::string> Plugin::ShortName() const {
    return TextFromResult(Call(FF_GET_PLUGIN_SHORT_NAME, MixedFromUInt(0)));
}

uint32_t Plugin::Caps(uint32_t capability) const {
    return CallUInt(FF_GET_PLUGIN_CAPS, capability);
}

uint32_t Plugin::Initialise() const {
    return CallUInt(FF_INITIALISE_V2, 0);
}
uint32_t Plugin::Deinitialise() const {
    return CallUInt(FF_DEINITIALISE, 0);
}
// FF_FAIL comes back unchanged, so a caller must rule it out before using the answer as a loop
// bound.
uint32_t Plugin::NumParameters() const {
    return CallUInt(FF_GET_NUM_PARAMETERS, 0);
}

std::optional<std::string> Plugin::ParameterName(uint32_t index) const {
    return TextFromResult(Call(FF_GET_PARAMETER_NAME, MixedFromUInt(index)));
}

uint32_t Plugin::ParameterType(uint32_t index) const {
    return CallUInt(FF_GET_PARAMETER_TYPE, index);
}

bool Plugin::IsTextType(uint32_t type) {
    return type == FF_TYPE_FILE || type == FF_TYPE_TEXT;
}

std::optional<float> Plugin::ParameterDefaultFloat(uint32_t index) const {
    return FloatUnlessFail(Call(FF_GET_PARAMETER_DEFAULT, MixedFromUInt(index)));
}

std::optional<std::string> Plugin::ParameterDefaultText(uint32_t index) const {
    return TextFromResult(Call(FF_GET_PARAMETER_DEFAULT, MixedFromUInt(index)));
}

std::optional<RangeStruct> Plugin::ParameterRange(uint32_t index) const {
    // One struct carries the index in and the range out; the range is used only when the status is
    // FF_SUCCESS.
    GetRangeStruct query{};
    query.parameterNumber = index;
    if (CallPointer(FF_GET_RANGE, &query) != FF_SUCCESS) return std::nullopt;
    return query.range;
}

uint32_t Plugin::ParameterUsage(uint32_t index) const {
    return CallUInt(FF_GET_PARAMETER_USAGE, index);
}

uint32_t Plugin::NumParameterElements(uint32_t index, void* instance) const {
    return CallUInt(FF_GET_NUM_PARAMETER_ELEMENTS, index, instance);
}

std::optional<std::string> Plugin::ParameterElementName(uint32_t index, uint32_t element,
                                                        void* instance) const {
    GetParameterElementNameStruct query{index, element};
    return TextFromResult(Call(FF_GET_PARAMETER_ELEMENT_NAME, MixedFromPointer(&query), instance));
}

std::optional<float> Plugin::ParameterElementValue(uint32_t index, uint32_t element,
                                                   void* instance) const {
    GetParameterElementValueStruct query{index, element};
    return FloatUnlessFail(
        Call(FF_GET_PARAMETER_ELEMENT_VALUE, MixedFromPointer(&query), instance));
}

uint32_t Plugin::NumFileExtensions(uint32_t index) const {
    return CallUInt(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, index);
}

std::optional<std::string> Plugin::FileExtension(uint32_t index, uint32_t extension) const {
    GetFileParameterExtensionStruct query{index, extension};
    return TextFromResult(Call(FF_GET_FILE_PARAMETER_EXTENSION, MixedFromPointer(&query)));
}

uint32_t Plugin::ParameterVisibility(uint32_t index, void* instance) const {
    return CallUInt(FF_GET_PARAMETER_VISIBILITY, index, instance);
}

std::optional<std::string> Plugin::QueryStringBuffer(uint32_t code, uint32_t index,
                                                     void* instance) const {
    std::vector<char> buffer(kStringBufferSize, '\0');
    GetStringStruct query{};
    query.parameterNumber = index;
    query.stringBuffer.address = buffer.data();
    query.stringBuffer.maxToWrite = kStringBufferSize - 1;
    if (CallPointer(code, &query, instance) != FF_SUCCESS) return std::nullopt;
    // Reads up to the first zero byte. At most 255 of the 256 bytes are offered for writing, so a
    // text that fills them all still ends at the last byte.
    return std::string(buffer.data());
}

std::optional<std::string> Plugin::ParameterGroup(uint32_t index) const {
    return QueryStringBuffer(FF_GET_PARAM_GROUP, index, nullptr);
}

std::unique_ptr<Instance> Plugin::Instantiate(const FFGLViewportStruct& viewport,
                                              std::string* error) {
    FFGLViewportStruct copy = viewport;
    FFMixed result = Call(FF_INSTANTIATE_GL, MixedFromPointer(&copy));
    if (IsFailedPointer(result)) {
        if (error) *error = "the plug-in failed to instantiate";
        return nullptr;
    }
    // The Instance keeps a reference to this Plugin, so the Plugin must outlive it. It records the
    // caller's viewport, not the copy the plug-in could have written to.
    return std::make_unique<Instance>(*this, result.PointerValue, viewport);
}

}  // namespace host

// plugMain: the one entry point of the standard. It answers identity and parameter queries from
// the module's information record and a prototype object, makes and ends instances, and forwards
// every per-instance call to the instance's hooks. Nothing thrown inside reaches the host, and
// no null record or text the host hands in is dereferenced.
#include <cstring>
#include <mutex>

#include "FFGLGlew.h"
#include "FFGLPlugin.h"
#include "FFGLPluginInfo.h"
#include "FFGLTypes.h"

namespace {

// Held whenever the prototype is built, read or deleted, so a query on one thread cannot lose it
// to Deinitialise on another. A std::mutex is not recursive: hooks and declaration methods that
// run under it must not call back into plugMain for anything that takes it again.
std::mutex prototypeGuard;
// Answers declaration queries that no instance answers. Null until first needed and again after
// Deinitialise; this module owns it.
CFFGLPlugin* prototype = nullptr;

FFMixed Number(uint32_t value) {
    FFMixed result;
    result.PointerValue = nullptr;  // all eight bytes zero before the low half is written
    result.UIntValue = value;
    return result;
}

// Ownership stays with whoever holds the text or record; the host gets only its address. The const
// is cast away because the union's member is a mutable pointer.
FFMixed Pointer(const void* pointer) {
    FFMixed result;
    if (pointer == nullptr) {
        result.PointerValue = nullptr;
        result.UIntValue = FF_FAIL;  // the failure pattern, never null
        return result;
    }
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

// A float travels as its bit pattern in the integer member, not as a converted number: 1.0f goes
// out as 0x3F800000, where a conversion would give 1. BitsToFloat is the inverse. Both use memcpy
// because reading a float through an integer pointer would break the aliasing rules.
FFMixed FloatBits(float value) {
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(value), "float is 32 bits");
    std::memcpy(&bits, &value, sizeof(bits));
    return Number(bits);
}

float BitsToFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Returns a new object the caller owns, or null when there is no record, no factory or the factory
// fails. Prototype and Instantiate both build through here, so the prototype and the instances
// come from the same factory.
CFFGLPlugin* CreateObject() {
    const CFFGLPluginInfo* record = CFFGLPluginInfo::Current();
    if (record == nullptr || record->GetFactoryMethod() == nullptr) return nullptr;
    CFFGLPlugin* object = nullptr;
    if (record->GetFactoryMethod()(&object) != FF_SUCCESS) {
        // The factory may have stored an object before it reported failure; when it stored none,
        // deleting null does nothing.
        delete object;
        return nullptr;
    }
    return object;
}

// Builds the prototype when the first query needs it. Call with prototypeGuard held.
CFFGLPlugin* Prototype() {
    // A failed build leaves the pointer null, so the next query tries again.
    if (prototype == nullptr) prototype = CreateObject();
    return prototype;
}

uint32_t Initialise() {
    std::lock_guard<std::mutex> lock(prototypeGuard);
    const CFFGLPluginInfo* record = CFFGLPluginInfo::Current();
    if (record == nullptr) return FF_FAIL;
    // The hook runs only while there is no prototype, so repeating a successful initialise call
    // goes straight to the success answer. A failing hook stops here, before an object is built.
    if (prototype == nullptr && record->GetMainInitialise() != nullptr &&
        record->GetMainInitialise()() != FF_SUCCESS)
        return FF_FAIL;
    // Success means that a prototype really exists: a factory that cannot make an object is
    // reported now rather than at the first query.
    return Prototype() != nullptr ? FF_SUCCESS : FF_FAIL;
}

uint32_t Deinitialise() {
    std::lock_guard<std::mutex> lock(prototypeGuard);
    // The prototype goes before the module's hook runs, so its destructor can still use whatever
    // that hook releases.
    delete prototype;
    // Cleared so that a second call deletes null, and so that a later initialise runs the hook and
    // builds a prototype again.
    prototype = nullptr;
    const CFFGLPluginInfo* record = CFFGLPluginInfo::Current();
    if (record != nullptr && record->GetMainDeinitialise() != nullptr)
        return record->GetMainDeinitialise()();
    return FF_SUCCESS;
}

// The two input-frame answers are counts, the others yes or no. An unknown capability is answered
// as not supported instead of as an error.
uint32_t Capability(const CFFGLPlugin& plugin, uint32_t capability) {
    switch (capability) {
        case FF_CAP_SET_TIME: return FF_TRUE;
        case FF_CAP_MINIMUM_INPUT_FRAMES: return plugin.GetMinInputs();
        case FF_CAP_MAXIMUM_INPUT_FRAMES: return plugin.GetMaxInputs();
        case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
            return plugin.SupportsTopLeftTextureOrientation() ? FF_TRUE : FF_FALSE;
        default: return FF_FALSE;
    }
}

// Copies at most maxToWrite bytes and no terminator: the host zeroed its buffer.
uint32_t CopyToHostBuffer(const char* text, StringBufferStruct& buffer) {
    if (text == nullptr || buffer.address == nullptr || buffer.maxToWrite == 0) return FF_FAIL;
    // Bounded by the room in the buffer, so longer text is cut and still counts as success:
    // "Colour" with room for 4 bytes arrives as "Colo". "Mix" with room for 16 writes 3 bytes and
    // leaves the other 13 alone.
    const size_t length = strnlen(text, buffer.maxToWrite);
    std::memcpy(buffer.address, text, length);
    return FF_SUCCESS;
}

// Hosts ask twice: first with a null buffer for the size, then with a buffer of that many
// pixels. A pixel travels as one 32-bit word R << 24 | G << 16 | B << 8 | A in the machine's
// byte order, so the bytes are packed here rather than copied.
uint32_t GetThumbnail(const FFGLThumbnail* thumbnail, GetThumbnailStruct* request) {
    if (request == nullptr) return FF_FAIL;
    if (thumbnail == nullptr) {
        // The size is zeroed as well as the call failed, so a host that looks only at the size
        // finds no picture.
        request->width = 0;
        request->height = 0;
        return FF_FAIL;
    }
    request->width = thumbnail->width;
    request->height = thumbnail->height;
    // This is the size query: width and height are already filled in, and there is nothing to
    // write to.
    if (request->rgbaPixelBuffer == nullptr) return FF_SUCCESS;
    auto* words = static_cast<uint32_t*>(request->rgbaPixelBuffer);
    // Widened before multiplying, so the product is formed in size_t. The host's buffer must have
    // room for this many 32-bit words.
    const size_t count = size_t{thumbnail->width} * thumbnail->height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = thumbnail->rgba + 4 * i;
        // Each byte is widened first, since shifting a promoted 255 left by 24 would overflow a
        // signed int. The bytes 1, 2, 3, 4 become 0x01020304, which a little-endian machine stores
        // as 4, 3, 2, 1.
        words[i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    return FF_SUCCESS;
}

// Makes an instance in a fixed order: object, defaults, GL entry points, InitGL. A step that
// reports failure deletes the object and returns the failure pattern. On success the host holds
// the pointer as its instance ID until Deinstantiate. Neither the prototype nor its lock is
// involved.
FFMixed Instantiate(const FFGLViewportStruct* hostViewport) {
    if (hostViewport == nullptr) return Pointer(nullptr);
    const FFGLViewportStruct viewport = *hostViewport;  // valid only during this call
    CFFGLPlugin* instance = CreateObject();
    if (instance == nullptr) return Pointer(nullptr);
    // Every declared default is written once through the hooks, as a host would.
    for (uint32_t index = 0; index < instance->GetNumParams(); ++index) {
        uint32_t result;
        // Text and number parameters have separate hooks and separate defaults, so the type is
        // asked for each index.
        if (instance->IsTextType(index)) {
            result = instance->SetTextParameter(index, instance->GetParamDefaultText(index));
        } else {
            float value = 0.0f;
            if (!instance->GetParamDefault(index, value)) continue;  // an index never declared
            result = instance->SetFloatParameter(index, value);
        }
        // One refused default fails the whole instantiation. InitGL has not run yet, so the object
        // is deleted without DeInitGL.
        if (result != FF_SUCCESS) {
            delete instance;
            return Pointer(nullptr);
        }
    }
    // Must come before InitGL, which may already call functions beyond GL 1.1, and needs the
    // host's context current.
    if (!ffgl::InitialiseGlewOnce()) {
        delete instance;
        return Pointer(nullptr);
    }
    // The hook gets the address of a local copy, so it must copy what it wants to keep. After a
    // failure DeInitGL still runs, and so has to cope with a partly finished InitGL.
    if (instance->InitGL(&viewport) != FF_SUCCESS) {
        instance->DeInitGL();
        delete instance;
        return Pointer(nullptr);
    }
    return Pointer(instance);
}

// GL resources are released while the object is still whole, then the object goes. The host's ID
// is dead afterwards and must not be passed in again.
uint32_t Deinstantiate(CFFGLPlugin* instance) {
    instance->DeInitGL();
    delete instance;
    return FF_SUCCESS;
}

// The new value is one union read in two ways, and the declared type of the index decides which: a
// text pointer, or the bits of a float. A null text is passed on for the hook to answer.
FFMixed SetParameter(CFFGLPlugin& instance, const SetParameterStruct* change) {
    if (change == nullptr) return Number(FF_FAIL);
    const uint32_t index = change->ParameterNumber;
    if (instance.IsTextType(index))
        return Number(instance.SetTextParameter(
            index, static_cast<const char*>(change->NewParameterValue.PointerValue)));
    return Number(
        instance.SetFloatParameter(index, BitsToFloat(change->NewParameterValue.UIntValue)));
}

// Text is returned by address, so the instance must keep it alive after the call; a number is
// returned as its bits.
FFMixed GetParameter(CFFGLPlugin& instance, uint32_t index) {
    if (instance.IsTextType(index)) return Pointer(instance.GetTextParameter(index));
    return FloatBits(instance.GetFloatParameter(index));
}

FFMixed GetParamEvents(CFFGLPlugin& instance, GetParamEventsStruct* request) {
    if (request == nullptr) return Number(FF_FAIL);
    return Number(instance.GetParamEvents(*request));
}

// The calls that read declarations, one small function each; `plugin` is the prototype or, for
// the calls kDeclarationCalls lets an instance answer, that instance.
using DeclarationQuery = FFMixed (*)(FFMixed input, const CFFGLPluginManager& plugin);

FFMixed NumParameters(FFMixed, const CFFGLPluginManager& plugin) {
    return Number(plugin.GetNumParams());
}

FFMixed ParameterName(FFMixed input, const CFFGLPluginManager& plugin) {
    return Pointer(plugin.GetParamName(input.UIntValue));
}

FFMixed ParameterDefault(FFMixed input, const CFFGLPluginManager& plugin) {
    const uint32_t index = input.UIntValue;
    // Checked first because the result of GetParamDefault is not looked at below: without this, an
    // undeclared index would be answered with float bits that look like a real default.
    if (!plugin.IsValidIndex(index)) return Number(FF_FAIL);
    if (plugin.IsTextType(index)) return Pointer(plugin.GetParamDefaultText(index));
    float value = 0.0f;
    plugin.GetParamDefault(index, value);
    return FloatBits(value);
}

FFMixed ParameterType(FFMixed input, const CFFGLPluginManager& plugin) {
    return Number(plugin.GetParamType(input.UIntValue));
}

FFMixed NumParameterElements(FFMixed input, const CFFGLPluginManager& plugin) {
    return Number(plugin.GetNumParamElements(input.UIntValue));
}

FFMixed ParameterUsage(FFMixed, const CFFGLPluginManager&) {
    return Number(0);  // standard: no FFT buffers
}

FFMixed ParameterElementName(FFMixed input, const CFFGLPluginManager& plugin) {
    // A parameter and an element number are needed together, so the input is the address of a
    // record here, not an index.
    const auto* query = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
    if (query == nullptr) return Pointer(nullptr);
    return Pointer(plugin.GetParamElementName(query->ParameterNumber, query->ElementNumber));
}

FFMixed ParameterElementValue(FFMixed input, const CFFGLPluginManager& plugin) {
    const auto* query = static_cast<const GetParameterElementValueStruct*>(input.PointerValue);
    float value = 0.0f;
    if (query == nullptr ||
        !plugin.GetParamElementValue(query->ParameterNumber, query->ElementNumber, value))
        return Number(FF_FAIL);
    return FloatBits(value);
}

// The host's record carries the question in and the answer out: the index is read from it and the
// range written into it, while the return value is only the status. On failure the range is left
// untouched.
FFMixed ParameterRange(FFMixed input, const CFFGLPluginManager& plugin) {
    auto* query = static_cast<GetRangeStruct*>(input.PointerValue);
    if (query == nullptr || !plugin.IsValidIndex(query->parameterNumber)) return Number(FF_FAIL);
    query->range = plugin.GetParamRange(query->parameterNumber);
    return Number(FF_SUCCESS);
}

FFMixed NumFileExtensions(FFMixed input, const CFFGLPluginManager& plugin) {
    return Number(plugin.GetNumFileParamExtensions(input.UIntValue));
}

FFMixed FileExtension(FFMixed input, const CFFGLPluginManager& plugin) {
    const auto* query = static_cast<const GetFileParameterExtensionStruct*>(input.PointerValue);
    if (query == nullptr) return Pointer(nullptr);
    return Pointer(plugin.GetFileParamExtension(query->ParameterNumber, query->ElementNumber));
}

// Three answers are possible: 1 for shown, 0 for hidden, and FF_FAIL when the plug-in cannot tell
// for this index.
FFMixed ParameterVisibility(FFMixed input, const CFFGLPluginManager& plugin) {
    bool visible = false;
    if (!plugin.GetParamVisibility(input.UIntValue, visible)) return Number(FF_FAIL);
    return Number(visible ? 1 : 0);
}

// Unlike a parameter name, which is returned by address, the group is copied into the host's
// buffer. A parameter without a group (null) fails in CopyToHostBuffer.
FFMixed ParameterGroup(FFMixed input, const CFFGLPluginManager& plugin) {
    auto* query = static_cast<GetStringStruct*>(input.PointerValue);
    if (query == nullptr) return Number(FF_FAIL);
    return Number(
        CopyToHostBuffer(plugin.GetParamGroup(query->parameterNumber), query->stringBuffer));
}

// One row per query, looked up by Find. A new declaration query needs a function of the
// DeclarationQuery form and a row here, with no change to Dispatch.
struct DeclarationCall {
    uint32_t code;
    DeclarationQuery answer;
    // Element lists and visibility may be asked of an instance, which answers from its own
    // records; the rest are the same for every object and come from the prototype.
    bool instanceMayAnswer;
};

// clang-format off
constexpr DeclarationCall kDeclarationCalls[] = {
    {FF_GET_NUM_PARAMETERS,                NumParameters,         false},
    {FF_GET_PARAMETER_NAME,                ParameterName,         false},
    {FF_GET_PARAMETER_DEFAULT,             ParameterDefault,      false},
    {FF_GET_PARAMETER_TYPE,                ParameterType,         false},
    {FF_GET_NUM_PARAMETER_ELEMENTS,        NumParameterElements,  true},
    {FF_GET_PARAMETER_USAGE,               ParameterUsage,        false},
    {FF_GET_PARAMETER_ELEMENT_NAME,        ParameterElementName,  true},
    {FF_GET_PARAMETER_ELEMENT_VALUE,       ParameterElementValue, true},
    {FF_GET_RANGE,                         ParameterRange,        false},
    {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, NumFileExtensions,     false},
    {FF_GET_FILE_PARAMETER_EXTENSION,      FileExtension,         false},
    {FF_GET_PARAMETER_VISIBILITY,          ParameterVisibility,   true},
    {FF_GET_PARAM_GROUP,                   ParameterGroup,        false},
};
// clang-format on

FFMixed InstanceCall(uint32_t code, FFMixed input, CFFGLPlugin& instance) {
    // The input is a plain number for some codes and the address of a record for others; a record
    // is checked for null here or in the helper it is passed to. No lock is taken, so a slow frame
    // in one instance does not hold up queries to the prototype.
    switch (code) {
        case FF_GET_PARAMETER_DISPLAY:
            return Pointer(instance.GetParameterDisplay(input.UIntValue));
        case FF_SET_PARAMETER:
            return SetParameter(instance,
                                static_cast<const SetParameterStruct*>(input.PointerValue));
        case FF_GET_PARAMETER: return GetParameter(instance, input.UIntValue);
        case FF_GET_INPUT_STATUS: return Number(instance.GetInputStatus(input.UIntValue));
        case FF_PROCESS_OPENGL: {
            auto* frame = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
            if (frame == nullptr) return Number(FF_FAIL);
            return Number(instance.ProcessOpenGL(frame));
        }
        // The reference is dangling once this returns, so nothing after it may touch the instance.
        case FF_DEINSTANTIATE_GL: return Number(Deinstantiate(&instance));
        case FF_SET_TIME: {
            // Time comes as a double behind a pointer, not as float bits in the input like a
            // parameter value.
            const auto* time = static_cast<const double*>(input.PointerValue);
            if (time == nullptr) return Number(FF_FAIL);
            return Number(instance.SetTime(*time));
        }
        case FF_CONNECT: return Number(instance.Connect());
        case FF_DISCONNECT: return Number(instance.Disconnect());
        case FF_RESIZE: {
            const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
            if (viewport == nullptr) return Number(FF_FAIL);
            return Number(instance.Resize(*viewport));
        }
        case FF_SET_PARAMETER_ELEMENT_VALUE: return Number(FF_FAIL);  // no buffer parameters
        case FF_SET_BEATINFO: {
            const auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
            if (beat == nullptr) return Number(FF_FAIL);
            return Number(instance.SetBeatInfo(beat->bpm, beat->barPhase));
        }
        case FF_SET_HOSTINFO: {
            const auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
            if (host == nullptr) return Number(FF_FAIL);
            // Only the record itself is checked above; the hook gets both text pointers as the
            // host set them and must allow for null.
            return Number(instance.SetHostInfo(host->name, host->version));
        }
        case FF_SET_SAMPLERATE: return Number(instance.SetSampleRate(input.UIntValue));
        case FF_GET_PARAMETER_EVENTS:
            return GetParamEvents(instance, static_cast<GetParamEventsStruct*>(input.PointerValue));
        case FF_ENABLE_PLUGIN_CAP: return Number(instance.EnablePluginCapability(input.UIntValue));
        case FF_GET_PARAM_DISPLAY_NAME: {
            auto* query = static_cast<GetStringStruct*>(input.PointerValue);
            // The request is checked although nothing will be written, so a bad index or an
            // unusable buffer still fails, and success leaves the host's buffer as it was.
            if (query == nullptr || !instance.IsValidIndex(query->parameterNumber) ||
                query->stringBuffer.address == nullptr || query->stringBuffer.maxToWrite == 0)
                return Number(FF_FAIL);
            return Number(FF_SUCCESS);  // no display names: the host shows the label
        }
        default: return Number(FF_FAIL);
    }
}

// The calls the module answers itself, without an object, one small function each.
using ModuleQuery = FFMixed (*)(FFMixed input);

// Reads the information record alone, with no lock and no prototype, so a host can identify the
// module before initialising it.
FFMixed Info(FFMixed) {
    const CFFGLPluginInfo* record = CFFGLPluginInfo::Current();
    return Pointer(record != nullptr ? record->GetPluginInfo() : nullptr);
}

FFMixed ExtendedInfo(FFMixed) {
    const CFFGLPluginInfo* record = CFFGLPluginInfo::Current();
    return Pointer(record != nullptr ? record->GetPluginExtendedInfo() : nullptr);
}

FFMixed InitialiseModule(FFMixed) {
    return Number(Initialise());
}

FFMixed DeinitialiseModule(FFMixed) {
    return Number(Deinitialise());
}

FFMixed InstantiateGL(FFMixed input) {
    return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
}

// A missing record is treated like a missing thumbnail: the size is zeroed and the call fails.
FFMixed Thumbnail(FFMixed input) {
    const CFFGLPluginInfo* record = CFFGLPluginInfo::Current();
    return Number(GetThumbnail(record != nullptr ? record->GetThumbnail() : nullptr,
                               static_cast<GetThumbnailStruct*>(input.PointerValue)));
}

FFMixed PluginCaps(FFMixed input) {
    // Held until the capability has been read, not just while the prototype is fetched.
    std::lock_guard<std::mutex> lock(prototypeGuard);
    CFFGLPlugin* plugin = Prototype();
    // Without a prototype the answer is FF_FALSE, because the non-zero FF_FAIL could be taken for
    // a yes or for a count of inputs.
    return Number(plugin != nullptr ? Capability(*plugin, input.UIntValue) : FF_FALSE);
}

// Consistent with the separator query itself, which NoText answers with failure.
FFMixed NoSeparators(FFMixed) {
    return Number(0);
}

FFMixed NoText(FFMixed) {
    return Pointer(nullptr);  // the failure pattern
}

// These functions take no object, so an instance ID sent along with one of these codes is ignored.
struct ModuleCall {
    uint32_t code;
    ModuleQuery answer;
};

// The order of rows does not matter, but a code must not also stand in kDeclarationCalls: Dispatch
// searches that table first, so the row here would not be reached.
constexpr ModuleCall kModuleCalls[] = {
    {FF_GET_INFO, Info},
    {FF_GET_EXTENDED_INFO, ExtendedInfo},
    {FF_INITIALISE_V2, InitialiseModule},
    {FF_DEINITIALISE, DeinitialiseModule},
    {FF_INSTANTIATE_GL, InstantiateGL},
    {FF_GET_THUMBNAIL, Thumbnail},
    {FF_GET_PLUGIN_CAPS, PluginCaps},
    {FF_GET_NUM_ELEMENT_SEPARATORS, NoSeparators},
    {FF_GET_ELEMENT_SEPARATOR, NoText},
    {FF_GET_PLUGIN_SHORT_NAME, NoText},
};

// The row of a table for a code, or null.
template <typename Call, size_t N>
const Call* Find(const Call (&calls)[N], uint32_t code) {
    // A linear search is enough for tables this short, and the array size is deduced, so rows can
    // be added without keeping a count.
    for (const Call& call : calls)
        if (call.code == code) return &call;
    return nullptr;
}

// A code in neither table goes to the instance's hooks (InstanceCall), and fails without one.
FFMixed Dispatch(uint32_t code, FFMixed input, void* instanceID) {
    // The ID is the pointer Instantiate returned, or null for calls about the module. It must
    // belong to a live instance, as the cast cannot tell.
    auto* instance = static_cast<CFFGLPlugin*>(instanceID);
    if (const DeclarationCall* call = Find(kDeclarationCalls, code)) {
        // An instance answers without the lock, since the prototype is not touched.
        if (instance != nullptr && call->instanceMayAnswer) return call->answer(input, *instance);
        // Lives to the end of the block, so the prototype cannot be deleted while the answer is
        // being read from it.
        std::lock_guard<std::mutex> lock(prototypeGuard);
        CFFGLPlugin* plugin = Prototype();
        if (plugin == nullptr) return Number(FF_FAIL);
        return call->answer(input, *plugin);
    }
    if (const ModuleCall* call = Find(kModuleCalls, code)) return call->answer(input);
    if (instance == nullptr) return Number(FF_FAIL);
    return InstanceCall(code, input, *instance);
}

}  // namespace

// An exception must not cross into the host, which may not be C++ or may use another runtime.
// Unwinding releases the lock guards on the way, so a call that throws does not leave
// prototypeGuard locked.
FFGL_EXPORT FFMixed plugMain(uint32_t functionCode, FFMixed inputValue, void* instanceID) {
    try {
        return Dispatch(functionCode, inputValue, instanceID);
    } catch (...) {
        // Has the same bits as Pointer(nullptr), so this one answer means failure to calls that
        // expect a number and to those that expect an address.
        return Number(FF_FAIL);
    }
}

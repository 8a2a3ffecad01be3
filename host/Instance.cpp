/*
 * Sends the per-instance requests to the plug-in and turns its raw answers into statuses, numbers
 * or texts. Every request carries handle_, either through Call or through a Plugin method that
 * takes an instance. Structs and the time value are passed as the address of a local, which stays
 * alive until the call returns. ProcessFrame brackets the draw call with a GL state snapshot and a
 * check, and keeps the outcome for later queries.
 */
#include "host/Instance.h"

#include "host/GLStateCheck.h"
#include "host/HostGL.h"
#include "host/Mixed.h"
#include "host/Plugin.h"
#include "host/RenderTarget.h"

namespace host {
namespace {

std::optional<float> FloatUnlessFail(FFMixed result) {
    // The failure code is compared as an integer before the bits are read as a float, since
    // afterwards it would be just another bit pattern.
    if (result.UIntValue == FF_FAIL) return std::nullopt;
    return FloatFromMixed(result);
}

}  // namespace

Instance::~Instance() {
    if (handle_) Deinstantiate();
}

uint32_t Instance::Deinstantiate() {
    uint32_t result = Call(FF_DEINSTANTIATE_GL, MixedFromUInt(0)).UIntValue;
    // Cleared after the call, which still needs the handle, and whatever the plug-in answered, so
    // the destructor does not send a second request.
    handle_ = nullptr;
    return result;
}

FFMixed Instance::Call(uint32_t code, FFMixed input) const {
    return plugin_.Call(code, input, handle_);
}

uint32_t Instance::SetFloat(uint32_t index, float value) {
    SetParameterStruct set{};
    set.ParameterNumber = index;
    set.NewParameterValue = MixedFromFloat(value);
    return Call(FF_SET_PARAMETER, MixedFromPointer(&set)).UIntValue;
}

uint32_t Instance::SetText(uint32_t index, const char* text) {
    SetParameterStruct set{};
    set.ParameterNumber = index;
    set.NewParameterValue = MixedFromPointer(text);
    return Call(FF_SET_PARAMETER, MixedFromPointer(&set)).UIntValue;
}

std::optional<float> Instance::GetFloat(uint32_t index) const {
    return FloatUnlessFail(Call(FF_GET_PARAMETER, MixedFromUInt(index)));
}

std::optional<std::string> Instance::GetText(uint32_t index) const {
    return Plugin::TextFromResult(Call(FF_GET_PARAMETER, MixedFromUInt(index)));
}

std::optional<std::string> Instance::Display(uint32_t index) const {
    return Plugin::TextFromResult(Call(FF_GET_PARAMETER_DISPLAY, MixedFromUInt(index)));
}

std::optional<std::string> Instance::DisplayName(uint32_t index) const {
    return plugin_.QueryStringBuffer(FF_GET_PARAM_DISPLAY_NAME, index, handle_);
}

uint32_t Instance::Visibility(uint32_t index) const {
    return plugin_.ParameterVisibility(index, handle_);
}

uint32_t Instance::NumElements(uint32_t index) const {
    return plugin_.NumParameterElements(index, handle_);
}

std::optional<std::string> Instance::ElementName(uint32_t index, uint32_t element) const {
    return plugin_.ParameterElementName(index, element, handle_);
}

std::optional<float> Instance::ElementValue(uint32_t index, uint32_t element) const {
    return plugin_.ParameterElementValue(index, element, handle_);
}

uint32_t Instance::Resize(const FFGLViewportStruct& viewport) {
    // The plug-in receives a writable pointer, so it gets a copy; viewport_ then takes the
    // caller's values even when the answer is a failure.
    FFGLViewportStruct copy = viewport;
    uint32_t result = Call(FF_RESIZE, MixedFromPointer(&copy)).UIntValue;
    viewport_ = viewport;
    return result;
}

uint32_t Instance::SetTime(double seconds) {
    double time = seconds;
    return Call(FF_SET_TIME, MixedFromPointer(&time)).UIntValue;
}

std::optional<std::vector<ParamEventStruct>> Instance::ParameterEvents() {
    GetParamEventsStruct query{};
    query.events = nullptr;
    if (Call(FF_GET_PARAMETER_EVENTS, MixedFromPointer(&query)).UIntValue != FF_SUCCESS) {
        return std::nullopt;
    }
    std::vector<ParamEventStruct> events(query.numEvents);
    if (events.empty()) return events;
    query.events = events.data();
    if (Call(FF_GET_PARAMETER_EVENTS, MixedFromPointer(&query)).UIntValue != FF_SUCCESS) {
        return std::nullopt;
    }
    // The second answer may differ from the first: with room for 5, an answer of 3 cuts the list
    // to 3, while 7 leaves it at 5, the number of entries allocated.
    events.resize(query.numEvents < events.size() ? query.numEvents : events.size());
    return events;
}

FrameResult Instance::ProcessFrame(const RenderTarget& target) {
    target.Bind();
    // Errors from before the frame are not the plug-in's.
    DrainGLErrors();
    GLStateSnapshot before = CaptureGLState();

    ProcessOpenGLStruct frame{};
    frame.numInputTextures = 0;
    frame.inputTextures = nullptr;
    frame.HostFBO = target.Framebuffer();
    FrameResult result;
    result.result = Call(FF_PROCESS_OPENGL, MixedFromPointer(&frame)).UIntValue;
    result.glError = DrainGLErrors();
    result.stateError = CheckGLState(before);

    ++frameCount_;
    // Only the first difference is kept, and frameCount_ was raised just before, so one found in
    // the first frame starts with "frame 1: ".
    if (firstStateError_.empty() && !result.stateError.empty()) {
        firstStateError_ = "frame " + std::to_string(frameCount_) + ": " + result.stateError;
    }
    lastFrame_ = result;
    return result;
}

}  // namespace host

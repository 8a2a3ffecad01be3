// One plug-in instance (code 18) and the per-instance calls. Deinstantiates on destruction if
// that was not done explicitly; the GL context must be current then, as for every GL call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace host {

class Plugin;
class RenderTarget;

struct FrameResult {
    uint32_t result = FF_FAIL;  // what code 17 answered
    std::string stateError;     // first GL-state difference after the frame; empty when fine
    uint32_t glError = 0;       // the first pending glGetError() after the frame (0: none)
};

class Instance {
public:
    Instance(Plugin& plugin, void* handle, const FFGLViewportStruct& viewport)
        : plugin_(plugin), handle_(handle), viewport_(viewport) {}
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void* Handle() const { return handle_; }
    Plugin& Owner() const { return plugin_; }
    // Code 19; afterwards Handle() is null and the destructor does nothing.
    uint32_t Deinstantiate();

    // Raw call with this instance.
    FFMixed Call(uint32_t code, FFMixed input) const;

    // Code 8: floats as bit patterns, texts as pointers (null allowed).
    uint32_t SetFloat(uint32_t index, float value);
    uint32_t SetText(uint32_t index, const char* text);
    uint32_t SetText(uint32_t index, const std::string& text) {
        return SetText(index, text.c_str());
    }
    // Code 9 read as float bits (nullopt for FF_FAIL) or as text (nullopt for null / failure).
    std::optional<float> GetFloat(uint32_t index) const;
    std::optional<std::string> GetText(uint32_t index) const;
    std::optional<std::string> Display(uint32_t index) const;      // code 7
    std::optional<std::string> DisplayName(uint32_t index) const;  // code 51
    uint32_t Visibility(uint32_t index) const;                     // code 45 with the instance
    uint32_t NumElements(uint32_t index) const;                    // code 31 with the instance
    std::optional<std::string> ElementName(uint32_t index, uint32_t element) const;  // 35
    std::optional<float> ElementValue(uint32_t index, uint32_t element) const;       // 36

    uint32_t Resize(const FFGLViewportStruct& viewport);  // code 23
    uint32_t SetTime(double seconds);                     // code 20
    // Code 46 twice (count, then fetch). nullopt when either call fails.
    std::optional<std::vector<ParamEventStruct>> ParameterEvents();

    // One frame as a host draws it: binds the target (framebuffer + viewport), calls code 17
    // with HostFBO = the target's framebuffer and no input textures, then checks GL state.
    FrameResult ProcessFrame(const RenderTarget& target);
    const FrameResult& LastFrame() const { return lastFrame_; }
    // The first state difference seen in any frame so far (empty when none).
    const std::string& FirstStateError() const { return firstStateError_; }
    int FrameCount() const { return frameCount_; }

    const FFGLViewportStruct& Viewport() const { return viewport_; }

private:
    Plugin& plugin_;
    void* handle_;
    FFGLViewportStruct viewport_;
    FrameResult lastFrame_;
    std::string firstStateError_;
    int frameCount_ = 0;
};

}  // namespace host

// A small plug-in of the SDK layer's own, so the layer is tested without Velcora: one parameter
// of each kind the layer declares, a switch whose value shows or hides another parameter, hooks
// that say in the log when they run, and switches for the failures the layer must contain. The
// frame clears the host's framebuffer to (Level, 0, 0, 1).
#include <GL/glew.h>

#include <stdexcept>
#include <string>

#include "FFGLLog.h"
#include "FFGLPlugin.h"
#include "FFGLPluginInfo.h"

namespace {

enum : uint32_t { kLevel, kSwitch, kChoice, kFile, kColour, kThrow, kCount };

// InitGL fails for a viewport of this width, so a host sees a failed instantiation.
constexpr uint32_t kFailingWidth = 13;

class TestPlugin : public CFFGLPlugin {
public:
    TestPlugin() : CFFGLPlugin(true) {
        SetMinInputs(0);
        SetMaxInputs(0);
        SetParamInfo(kLevel, "Level", FF_TYPE_STANDARD, 0.25f);
        SetParamRange(kLevel, -2.0f, 8.0f);
        SetParamInfo(kSwitch, "Switch", FF_TYPE_BOOLEAN, false);
        SetOptionParamInfo(kChoice, "Choice", 3, 2.0f);
        SetParamElementInfo(kChoice, 0, "Zero", 0.0f);
        SetParamElementInfo(kChoice, 1, "Half", 0.5f);
        SetParamElementInfo(kChoice, 2, "Two", 2.0f);
        SetFileParamInfo(kFile, "File", {"png", "svg"}, "start.png");
        SetParamInfo(kColour, "Colour", FF_TYPE_RED, 0.75f);
        SetParamGroup(kColour, "Group");
        SetParamInfo(kThrow, "Throw", FF_TYPE_BOOLEAN, false);
        SetParamVisibility(kChoice, false, false);
    }

    uint32_t InitGL(const FFGLViewportStruct* viewport) override {
        ffgl::ForwardLogText("InitGL");
        if (viewport == nullptr || viewport->width == kFailingWidth) return FF_FAIL;
        return CFFGLPlugin::InitGL(viewport);
    }
    uint32_t DeInitGL() override {
        ffgl::ForwardLogText("DeInitGL");
        return FF_SUCCESS;
    }
    uint32_t SetFloatParameter(uint32_t index, float value) override {
        if (index >= kCount || index == kFile) return FF_FAIL;
        values[index] = value;
        // The switch shows "Choice"; the layer raises the event only when visibility changes.
        if (index == kSwitch) SetParamVisibility(kChoice, value > 0.5f, true);
        return FF_SUCCESS;
    }
    float GetFloatParameter(uint32_t index) override {
        return index < kCount && index != kFile ? values[index] : 0.0f;
    }
    uint32_t SetTextParameter(uint32_t index, const char* text) override {
        if (index != kFile) return FF_FAIL;
        file = text != nullptr ? text : "";
        return FF_SUCCESS;
    }
    const char* GetTextParameter(uint32_t index) override {
        return index == kFile ? file.c_str() : nullptr;
    }
    uint32_t ProcessOpenGL(ProcessOpenGLStruct*) override {
        if (values[kThrow] > 0.5f) throw std::runtime_error("a hook that throws");
        glClearColor(values[kLevel], 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        return FF_SUCCESS;
    }

private:
    float values[kCount] = {};
    std::string file;
};

uint32_t CreateInstance(CFFGLPlugin** instance) {
#if defined(FFGL_TEST_FACTORY_FAILS)
    // The second build: a factory that cannot make an object.
    *instance = nullptr;
    return FF_FAIL;
#else
    *instance = new TestPlugin();
    return FF_SUCCESS;
#endif
}

const CFFGLPluginInfo info(CreateInstance, "FTST", "FFGL layer test", 2, 1, 3, 4, FF_SOURCE,
                           "The SDK layer's test plug-in", "Velcora tests");

}  // namespace

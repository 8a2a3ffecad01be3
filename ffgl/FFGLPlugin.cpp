/*
 * Supplies the fallback behaviour for plugin hooks. Parameter access and drawing fail or return
 * nothing, while news such as time, beat or connection is accepted and ignored. InitGL and Resize
 * both store the viewport, so currentViewport follows the latest one given.
 */
#include "FFGLPlugin.h"

#include <cstdio>

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation)
    : supportsTopLeft(supportTopLeftTextureOrientation) {}

CFFGLPlugin::~CFFGLPlugin() = default;

uint32_t CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (viewport != nullptr) currentViewport = *viewport;
    return FF_SUCCESS;
}

uint32_t CFFGLPlugin::DeInitGL() {
    return FF_SUCCESS;
}

// Text parameters show their own text; numbers are formatted into a buffer inside the object, so
// the next numeric call overwrites the result. With %g, 0.5 gives "0.5" and 1234567 gives
// "1.23457e+06".
const char* CFFGLPlugin::GetParameterDisplay(uint32_t index) {
    if (!IsValidIndex(index)) return nullptr;
    if (IsTextType(index)) return GetTextParameter(index);
    std::snprintf(displayValue, sizeof(displayValue), "%g",
                  static_cast<double>(GetFloatParameter(index)));
    return displayValue;
}

uint32_t CFFGLPlugin::SetFloatParameter(uint32_t, float) {
    return FF_FAIL;
}
uint32_t CFFGLPlugin::SetTextParameter(uint32_t, const char*) {
    return FF_FAIL;
}
float CFFGLPlugin::GetFloatParameter(uint32_t) {
    return 0.0f;
}
const char* CFFGLPlugin::GetTextParameter(uint32_t) {
    return nullptr;
}
uint32_t CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*) {
    return FF_FAIL;
}
uint32_t CFFGLPlugin::SetTime(double) {
    return FF_SUCCESS;
}
uint32_t CFFGLPlugin::SetBeatInfo(float, float) {
    return FF_SUCCESS;
}
uint32_t CFFGLPlugin::SetHostInfo(const char*, const char*) {
    return FF_SUCCESS;
}
uint32_t CFFGLPlugin::SetSampleRate(uint32_t) {
    return FF_SUCCESS;
}
uint32_t CFFGLPlugin::Connect() {
    return FF_SUCCESS;
}
uint32_t CFFGLPlugin::Disconnect() {
    return FF_SUCCESS;
}

uint32_t CFFGLPlugin::Resize(const FFGLViewportStruct& viewport) {
    currentViewport = viewport;
    return FF_SUCCESS;
}

// A source has no input channels at all.
uint32_t CFFGLPlugin::GetInputStatus(uint32_t) {
    return FF_FAIL;
}

// Accepts only the top-left orientation, and only if the constructor was told it is supported.
// Nothing here switches it off again.
uint32_t CFFGLPlugin::EnablePluginCapability(uint32_t capability) {
    if (capability == FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION && supportsTopLeft) {
        topLeftEnabled = true;
        return FF_SUCCESS;
    }
    return FF_FAIL;
}

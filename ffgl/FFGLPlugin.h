// Base class of a plug-in's instances: the hooks the dispatcher forwards the host's per-instance
// calls to, the viewport record and the capabilities. A plug-in overrides the hooks it needs and
// leaves the rest to the defaults here.
#pragma once

#include <cstdint>
#include <string>

#include "FFGLPluginManager.h"
#include "FFGLTypes.h"

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation);
    ~CFFGLPlugin() override;

    virtual uint32_t InitGL(const FFGLViewportStruct* viewport);
    virtual uint32_t DeInitGL();
    // Display text of a parameter's current value, in storage of this instance: the text itself
    // for file and text parameters, the value (at most 15 characters) for the others.
    virtual const char* GetParameterDisplay(uint32_t index);
    virtual uint32_t SetFloatParameter(uint32_t index, float value);
    virtual uint32_t SetTextParameter(uint32_t index, const char* text);
    virtual float GetFloatParameter(uint32_t index);
    virtual const char* GetTextParameter(uint32_t index);
    virtual uint32_t ProcessOpenGL(ProcessOpenGLStruct* frame);
    virtual uint32_t SetTime(double time);
    virtual uint32_t SetBeatInfo(float bpm, float barPhase);
    virtual uint32_t SetHostInfo(const char* hostName, const char* hostVersion);
    virtual uint32_t SetSampleRate(uint32_t sampleRate);
    virtual uint32_t Connect();
    virtual uint32_t Disconnect();
    virtual uint32_t Resize(const FFGLViewportStruct& viewport);
    virtual uint32_t GetInputStatus(uint32_t channel);
    virtual uint32_t EnablePluginCapability(uint32_t capability);

    bool SupportsTopLeftTextureOrientation() const { return supportsTopLeft; }
    bool UsesTopLeftTextureOrientation() const { return topLeftEnabled; }

protected:
    // The host's output rectangle: set by InitGL, replaced on every resize.
    FFGLViewportStruct currentViewport{0, 0, 0, 0};

private:
    bool supportsTopLeft;
    bool topLeftEnabled = false;
    char displayValue[16] = {};
};

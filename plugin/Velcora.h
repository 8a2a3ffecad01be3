// Velcora: one object per host instance. It draws a soft-edged mask in one colour on
// transparency, premultiplied: along an edge, as a frame, as a rounded rectangle or ellipse, or
// taken from an image or SVG file.
#pragma once

#include <atomic>
#include <cstdint>

#include "FFGLPlugin.h"
#include "FFGLScreenQuad.h"
#include "FFGLShader.h"
#include "FileMaskState.h"
#include "LogLine.h"
#include "ParameterTable.h"

namespace plugin {

class Velcora : public CFFGLPlugin {
public:
    Velcora();
    ~Velcora() override;

    uint32_t InitGL(const FFGLViewportStruct* viewport) override;
    uint32_t DeInitGL() override;
    uint32_t SetFloatParameter(uint32_t index, float value) override;
    uint32_t SetTextParameter(uint32_t index, const char* text) override;
    float GetFloatParameter(uint32_t index) override;
    const char* GetTextParameter(uint32_t index) override;
    uint32_t ProcessOpenGL(ProcessOpenGLStruct* frame) override;

private:
    void DeclareParameters();
    void UpdateVisibility(bool notifyHost);
    void UploadPendingCoverage();
    float Param(ParamId id) const { return params[id].load(std::memory_order_relaxed); }

    // Written by the host's thread, read by the drawing thread: each entry is one whole float.
    std::atomic<float> params[ParamCount];
    ffglex::FFGLShader shader;
    ffglex::FFGLScreenQuad quad;
    FileMaskState fileMask{LogLine};
    bool uploadPending = false;
    uint32_t maskTexture = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
};

}  // namespace plugin

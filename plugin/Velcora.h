// Velcora: one object per host instance. It draws a soft-edged mask in one colour on
// transparency, premultiplied: along an edge, as a frame, as a rounded rectangle or ellipse, or
// taken from an image or SVG file.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "FFGLPlugin.h"
#include "FFGLScreenQuad.h"
#include "FFGLShader.h"
#include "ParamId.h"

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
    void UpdateMask(float viewportWidth, float viewportHeight);
    void LoadMaskFile(float viewportWidth, float viewportHeight);
    void RebuildCoverage(float viewportWidth, float viewportHeight);
    void FailMaskLoad(const std::string& path);
    void UploadPendingCoverage();
    float Param(ParamId id) const { return params[id].load(std::memory_order_relaxed); }

    // Written by the host's thread, read by the drawing thread: each entry is one whole float.
    std::atomic<float> params[ParamCount];
    ffglex::FFGLShader shader;
    ffglex::FFGLScreenQuad quad;
    std::mutex pathMutex;
    std::string pendingPath;  // guarded by pathMutex
    // What GetTextParameter last handed out, guarded by pathMutex: it changes only when the path
    // did, so a host reading it on one thread is not cut off by a writer on another.
    std::string returnedPath;
    std::string loadedPath;
    bool pathChanged = false;  // guarded by pathMutex
    bool isSvg = false;
    std::vector<uint8_t> imagePixels;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    float svgViewportWidth = 0.0f;
    float svgViewportHeight = 0.0f;
    std::vector<uint8_t> coverage;
    int32_t coverageSource = -1;
    int32_t coverageBlur = -1;
    bool uploadPending = false;
    uint32_t maskTexture = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
};

// The GL hooks: building and releasing the instance's GL objects, and drawing one frame.
#include "LogLine.h"
#include "MaskPass.h"
#include "ParamRead.h"
#include "Velcora.h"

uint32_t Velcora::InitGL(const FFGLViewportStruct* viewport) {
    if (!CompileMaskProgram(shader)) {
        LogLine("Velcora: FEHLER - Shader kompiliert nicht");
        DeInitGL();
        return FF_FAIL;
    }
    if (!quad.Initialise()) {
        LogLine("Velcora: FEHLER - ScreenQuad");
        DeInitGL();
        return FF_FAIL;
    }
    // A coverage map that survived an earlier DeInitGL is uploaded again on the first frame.
    uploadPending = true;
    if (viewport != nullptr) currentViewport = *viewport;
    return FF_SUCCESS;
}

uint32_t Velcora::DeInitGL() {
    shader.FreeGLResources();
    quad.Release();
    DeleteCoverageTexture(maskTexture);
    uploadPending = true;
    return FF_SUCCESS;
}

void Velcora::UploadPendingCoverage() {
    if (!uploadPending) return;
    uploadPending = false;
    UploadCoverageTexture(coverage, imageWidth, imageHeight, maskTexture, textureWidth,
                          textureHeight);
}

uint32_t Velcora::ProcessOpenGL(ProcessOpenGLStruct*) {
    const uint32_t width = currentViewport.width;
    const uint32_t height = currentViewport.height;
    if (width == 0 || height == 0) return FF_FAIL;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);

    if (OptionIndex(Param(Mode)) == ModeFile) UpdateMask(W, H);
    UploadPendingCoverage();

    const MaskParameters values{Param(Mode),       Param(Soft),       Param(Offset),
                                Param(Smooth),     Param(Invert),     Param(Red),
                                Param(Green),      Param(Blue),       Param(Opacity),
                                Param(Shape),      Param(FitToFrame), Param(Width),
                                Param(Height),     Param(CornerRadius), Param(PosX),
                                Param(PosY),       Param(Rotation),   Param(FileFit)};
    DrawMask(shader, quad, maskTexture,
             ComputeMaskUniforms(values, W, H, maskTexture, textureWidth, textureHeight));
    return FF_SUCCESS;
}

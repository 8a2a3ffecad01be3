// The GL hooks: building and releasing the instance's GL objects, and drawing one frame.
#include <new>

#include "LogLine.h"
#include "MaskOptions.h"
#include "MaskPass.h"
#include "ParamRead.h"
#include "ParameterTable.h"
#include "Velcora.h"

namespace plugin {

namespace {

// Each SetUniform call stands left of && so that it still runs after an earlier one has failed;
// one failure makes the result false. The argument's C++ type picks the overload: int32_t for
// options and booleans, float for the rest.
bool SetParameterUniforms(ffglex::FFGLShader& shader, const float (&values)[ParamCount]) {
    bool set = true;
    for (uint32_t id = 0; id < ParamCount; ++id) {
        const uint32_t type = kParameters[id].type;
        const render::MaskUniform slot = kParameters[id].uniform;
        if (slot == kNoUniform) continue;
        if (type == FF_TYPE_OPTION)
            set = shader.SetUniform(slot, OptionIndex(values[id])) && set;
        else if (type == FF_TYPE_BOOLEAN)
            set = shader.SetUniform(slot, int32_t{IsOn(values[id]) ? 1 : 0}) && set;
        else
            set = shader.SetUniform(slot, values[id]) && set;
    }
    return set;
}

}  // namespace

// The order is fixed: uniforms can only be resolved in a compiled program. Each failure path calls
// DeInitGL, which releases what the earlier steps built.
uint32_t Velcora::InitGL(const FFGLViewportStruct* viewport) {
    if (!render::CompileMaskProgram(shader)) {
        LogLine("Velcora: FEHLER - Shader kompiliert nicht");
        DeInitGL();
        return FF_FAIL;
    }
    bool resolved = false;
    try {
        resolved = render::ResolveMaskUniforms(shader);
    } catch (const std::bad_alloc&) {
        // Running out of memory for the slot table becomes FF_FAIL here instead of an exception
        // reaching the host.
        DeInitGL();
        return FF_FAIL;
    }
    if (!resolved) {
        LogLine("Velcora: FEHLER - Shader ohne passende Uniform: %s", shader.LastError().c_str());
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
    // A null viewport keeps the size already held.
    if (viewport != nullptr) currentViewport = *viewport;
    return FF_SUCCESS;
}

// Only GL objects go; the map in fileMask is left alone, so the flag is enough to rebuild the
// texture later.
uint32_t Velcora::DeInitGL() {
    shader.FreeGLResources();
    quad.Release();
    render::DeleteCoverageTexture(maskTexture);
    uploadPending = true;
    return FF_SUCCESS;
}

void Velcora::UploadPendingCoverage() {
    if (!uploadPending) return;
    uploadPending = false;
    render::UploadCoverageTexture(fileMask.Coverage(), fileMask.Width(), fileMask.Height(),
                                  maskTexture, textureWidth, textureHeight);
}

uint32_t Velcora::ProcessOpenGL(ProcessOpenGLStruct*) {
    const uint32_t width = currentViewport.width;
    const uint32_t height = currentViewport.height;
    // Leaving here keeps uploadPending set, so the upload waits for a frame that has a size.
    if (width == 0 || height == 0) return FF_FAIL;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);

    // Other positions skip the file work and keep the last map and texture.
    if (OptionIndex(Param(Mode)) == render::ModeFile) {
        fileMask.Update(W, H, Param(Blur), OptionIndex(Param(FileFit)),
                        OptionIndex(Param(MaskSource)));
        // Set but not assigned: storing a false result would cancel the upload InitGL asked for.
        if (fileMask.TakeCoverageChanged()) uploadPending = true;
    }
    UploadPendingCoverage();

    float values[ParamCount];
    for (uint32_t id = 0; id < ParamCount; ++id) values[id] = Param(static_cast<ParamId>(id));
    const bool drawn =
        SetParameterUniforms(shader, values) &&
        render::DrawMask(shader, quad, W, H, maskTexture, textureWidth, textureHeight);
    return drawn ? FF_SUCCESS : FF_FAIL;
}

}  // namespace plugin

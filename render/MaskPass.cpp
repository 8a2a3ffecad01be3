#include "MaskPass.h"

#include <GL/glew.h>

#include "FFGLScopedBindings.h"
#include "MaskFragment.glsl.h"
#include "MaskVertex.glsl.h"

bool CompileMaskProgram(ffglex::FFGLShader& shader) {
#ifdef VELCORA_BROKEN_SHADER_FOR_TESTS
    // A test build proves that a program that does not compile fails the instance cleanly.
    return shader.Compile(MaskVertexSource, "#version 410 core\nthis does not compile");
#else
    return shader.Compile(MaskVertexSource, MaskFragmentSource);
#endif
}

void DeleteCoverageTexture(uint32_t& texture) {
    if (texture == 0) return;
    const GLuint name = texture;
    glDeleteTextures(1, &name);
    texture = 0;
}

void UploadCoverageTexture(const std::vector<uint8_t>& coverage, int32_t width, int32_t height,
                           uint32_t& texture, int32_t& textureWidth, int32_t& textureHeight) {
    if (coverage.empty()) {
        DeleteCoverageTexture(texture);
        textureWidth = 0;
        textureHeight = 0;
        return;
    }
    if (texture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture = name;
    }
    ffglex::Scoped2DTextureBinding binding(texture);
    // Rows of the map are tightly packed, whatever their width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 coverage.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textureWidth = width;
    textureHeight = height;
}

void DrawMask(ffglex::FFGLShader& shader, const ffglex::FFGLScreenQuad& quad, uint32_t texture,
              const MaskUniforms& u) {
    ffglex::ScopedShaderBinding program(shader.GetGLID());
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding binding(texture);

    glUniform2f(shader.FindUniform("Resolution"), u.resolution[0], u.resolution[1]);
    glUniform1i(shader.FindUniform("Mode"), u.mode);
    glUniform1f(shader.FindUniform("Soft"), u.soft);
    glUniform1f(shader.FindUniform("Offset"), u.offset);
    glUniform1i(shader.FindUniform("Smooth"), u.smooth);
    glUniform1i(shader.FindUniform("Invert"), u.invert);
    glUniform4f(shader.FindUniform("Color"), u.color[0], u.color[1], u.color[2], u.color[3]);
    glUniform1i(shader.FindUniform("Shape"), u.shape);
    glUniform2f(shader.FindUniform("Center"), u.center[0], u.center[1]);
    glUniform2f(shader.FindUniform("HalfSize"), u.halfSize[0], u.halfSize[1]);
    glUniform1f(shader.FindUniform("Radius"), u.radius);
    glUniform1f(shader.FindUniform("Rotation"), u.rotation);
    glUniform1i(shader.FindUniform("MaskTex"), u.maskTex);
    glUniform1i(shader.FindUniform("HasTex"), u.hasTex);
    glUniform2f(shader.FindUniform("TexSize"), u.texSize[0], u.texSize[1]);
    glUniform1i(shader.FindUniform("Fit"), u.fit);

    quad.Draw();
}

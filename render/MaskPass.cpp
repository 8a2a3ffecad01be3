/*
 * Builds the mask program, keeps the coverage texture and draws the quad. The uniform lists expand
 * into a table whose order matches the MaskUniform slots, and resolving the compiled program
 * against it makes those slots usable. Uploading and deleting work on a texture name and size that
 * the caller owns, with name 0 meaning no texture. Drawing then reads that state, sets the frame's
 * own uniforms and relies on the caller having set the others.
 */
#include "MaskPass.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "FFGLScopedBindings.h"
#include "MaskFragment.glsl.h"
#include "MaskVertex.glsl.h"

namespace render {

namespace {

// The GL type of each GLSL type that MaskUniforms.h uses.
constexpr GLenum kGlslType_float = GL_FLOAT;
constexpr GLenum kGlslType_int = GL_INT;
constexpr GLenum kGlslType_vec2 = GL_FLOAT_VEC2;
constexpr GLenum kGlslType_sampler2D = GL_SAMPLER_2D;

// X(Mode, int) becomes {"Mode", kGlslType_int}. A GLSL type without a constant above therefore
// stops the build.
#define VELCORA_UNIFORM_DECLARATION(name, type) {#name, kGlslType_##type},
// clang-format off
const ffglex::UniformDeclaration kMaskUniforms[] = {
    VELCORA_FRAME_UNIFORMS(VELCORA_UNIFORM_DECLARATION)
    VELCORA_PARAMETER_UNIFORMS(VELCORA_UNIFORM_DECLARATION)
};
// clang-format on
#undef VELCORA_UNIFORM_DECLARATION
// A slot is a position in the table: after the 4 frame uniforms, Mode is slot 4 and entry 4. Both
// lists must be expanded in the same order here and in the enum, which this count alone cannot
// prove.
static_assert(sizeof(kMaskUniforms) / sizeof(kMaskUniforms[0]) == MaskUniformCount,
              "one declaration per slot");

}  // namespace

bool CompileMaskProgram(ffglex::FFGLShader& shader) {
#if defined(VELCORA_BROKEN_SHADER_FOR_TESTS)
    // A test build proves that a program that does not compile fails the instance cleanly.
    return shader.Compile(MaskVertexSource, "#version 410 core\nthis does not compile");
#elif defined(VELCORA_MISNAMED_UNIFORM_FOR_TESTS)
    // A test build proves that a program whose uniform has another name than the one the
    // plug-in sets fails the instance cleanly: the real program with one uniform misspelt.
    std::string source = MaskFragmentSource;
    const std::string name = "CornerRadius";
    // Both names have 12 characters, and all occurrences change, so declaration and uses still
    // agree and the program compiles; only resolving fails.
    for (size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + 1))
        source.replace(at, name.size(), "CornerRadiu5");
    return shader.Compile(MaskVertexSource, source.c_str());
#else
    return shader.Compile(MaskVertexSource, MaskFragmentSource);
#endif
}

bool ResolveMaskUniforms(ffglex::FFGLShader& shader) {
    const std::vector<ffglex::UniformDeclaration> uniforms(std::begin(kMaskUniforms),
                                                           std::end(kMaskUniforms));
    return shader.ResolveUniforms(uniforms);
}

// Resetting the name to 0 makes a second call do nothing and tells the next upload to generate a
// new one.
void DeleteCoverageTexture(uint32_t& texture) {
    if (texture == 0) return;
    const GLuint name = texture;
    glDeleteTextures(1, &name);
    texture = 0;
}

// The map must hold at least width * height bytes, since GL reads that many from it.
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
    // With the default alignment of 4, a map 5 wide would be read in steps of 8 bytes per row,
    // skewing the picture and running past its end.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 coverage.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Only level 0 exists; the default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering at a border from mixing in the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textureWidth = width;
    textureHeight = height;
}

bool DrawMask(ffglex::FFGLShader& shader, const ffglex::FFGLScreenQuad& quad, float width,
              float height, uint32_t texture, int32_t textureWidth, int32_t textureHeight) {
    const bool hasTexture = texture != 0 && textureWidth > 0;
    // Without a texture HasTex is 0 and TexSize is 1 x 1, so the program does not receive a zero
    // size.
    const bool set =
        shader.SetUniform(UniformResolution, width, height) &&
        shader.SetUniform(UniformMaskTex, int32_t{0}) &&
        shader.SetUniform(UniformHasTex, int32_t{hasTexture ? 1 : 0}) &&
        shader.SetUniform(UniformTexSize, static_cast<float>(std::max(textureWidth, 1)),
                          static_cast<float>(std::max(textureHeight, 1)));
    if (!set) return false;

    ffglex::ScopedShaderBinding program(shader.GetGLID());
    // Unit 0 is made active before the texture is bound, because binding acts on the active unit
    // and MaskTex names unit 0. The scopes end in reverse order, so the texture is released while
    // that unit is still active.
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding binding(texture);
    quad.Draw();
    return true;
}

}  // namespace render

/*
 * Builds a program in Compile, maps a list of declared uniforms to locations in ResolveUniforms,
 * and writes values through the SetUniform overloads. The order matters: Compile discards the
 * previous program with its slots, so uniforms must be resolved again after each successful build.
 * Slot is the common gate of the setters, checking place and type before GL is called. All of this
 * except the plain getters needs the owning context current.
 */
#include "FFGLShader.h"

#include <cstring>

namespace ffglex {

// Returns 0 on failure, with the shader object already deleted; on success the caller owns the
// name. The compiler's log is kept up to 1023 characters.
GLuint FFGLShader::CompileStage(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char message[1024] = {};
        glGetShaderInfoLog(shader, sizeof(message), nullptr, message);
        lastError = message;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool FFGLShader::Compile(const char* vertexSource, const char* fragmentSource) {
    // The old program goes first, so a failed rebuild leaves no program rather than the former
    // one.
    FreeGLResources();
    lastError.clear();
    if (vertexSource == nullptr || fragmentSource == nullptr) return false;
    vertexShader = CompileStage(GL_VERTEX_SHADER, vertexSource);
    // Skipping the fragment stage after a vertex failure keeps the vertex message in lastError,
    // and the one test below then covers both stages.
    fragmentShader = vertexShader != 0 ? CompileStage(GL_FRAGMENT_SHADER, fragmentSource) : 0;
    if (fragmentShader == 0) {
        FreeGLResources();
        return false;
    }
    program = glCreateProgram();
    if (program == 0) {
        FreeGLResources();
        return false;
    }
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char message[1024] = {};
        glGetProgramInfoLog(program, sizeof(message), nullptr, message);
        lastError = message;
        FreeGLResources();
        return false;
    }
    return true;
}

void FFGLShader::FreeGLResources() {
    // Locations mean something only for the program they were queried from, so they go with it.
    uniforms.clear();
    if (program != 0) glDeleteProgram(program);
    if (vertexShader != 0) glDeleteShader(vertexShader);
    if (fragmentShader != 0) glDeleteShader(fragmentShader);
    program = vertexShader = fragmentShader = 0;
}

bool FFGLShader::ResolveUniforms(const std::vector<UniformDeclaration>& declared) {
    // Every slot starts empty, which is also how a declaration with a null name ends up.
    uniforms.assign(declared.size(), ResolvedUniform{-1, GL_NONE});
    if (program == 0) return false;
    GLint active = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    for (size_t slot = 0; slot < declared.size(); ++slot) {
        const UniformDeclaration& uniform = declared[slot];
        if (uniform.name == nullptr) continue;
        bool found = false;
        for (GLint index = 0; index < active && !found; ++index) {
            char name[256] = {};
            GLint size = 0;
            GLenum type = GL_NONE;
            glGetActiveUniform(program, static_cast<GLuint>(index), sizeof(name), nullptr, &size,
                               &type, name);
            // Name and type must both match. GL reports an array under the name of its first
            // element, such as weights[0], so it has to be declared in that form.
            found = type == uniform.type && std::strcmp(name, uniform.name) == 0;
        }
        const GLint location = found ? glGetUniformLocation(program, uniform.name) : -1;
        // An active uniform can still lack a location, for instance as a member of a uniform
        // block. One failure empties all slots, so no half-resolved table remains.
        if (location < 0) {
            uniforms.assign(declared.size(), ResolvedUniform{-1, GL_NONE});
            lastError = uniform.name;
            return false;
        }
        uniforms[slot] = ResolvedUniform{location, uniform.type};
    }
    return true;
}

const FFGLShader::ResolvedUniform* FFGLShader::Slot(size_t slot, GLenum type) const {
    if (slot >= uniforms.size() || uniforms[slot].location < 0) return nullptr;
    const GLenum declared = uniforms[slot].type;
    // An int setter asks for GL_INT and may also write a bool or a sampler, whose value is a
    // texture unit number. A float asked of a GL_INT slot does not match and gives null.
    const bool integer = declared == GL_INT || declared == GL_BOOL || declared == GL_SAMPLER_2D;
    const bool matches = type == GL_INT ? integer : declared == type;
    return matches ? &uniforms[slot] : nullptr;
}

bool FFGLShader::SetUniform(size_t slot, float value) {
    const ResolvedUniform* uniform = Slot(slot, GL_FLOAT);
    if (uniform == nullptr) return false;
    // The program is named in the call, so the host's current program binding stays untouched.
    glProgramUniform1f(program, uniform->location, value);
    return true;
}

bool FFGLShader::SetUniform(size_t slot, int32_t value) {
    const ResolvedUniform* uniform = Slot(slot, GL_INT);
    if (uniform == nullptr) return false;
    glProgramUniform1i(program, uniform->location, value);
    return true;
}

bool FFGLShader::SetUniform(size_t slot, float x, float y) {
    const ResolvedUniform* uniform = Slot(slot, GL_FLOAT_VEC2);
    if (uniform == nullptr) return false;
    glProgramUniform2f(program, uniform->location, x, y);
    return true;
}

}  // namespace ffglex

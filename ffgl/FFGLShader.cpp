#include "FFGLShader.h"

#include <cstring>

namespace ffglex {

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
    FreeGLResources();
    lastError.clear();
    if (vertexSource == nullptr || fragmentSource == nullptr) return false;
    vertexShader = CompileStage(GL_VERTEX_SHADER, vertexSource);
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
    uniformCache.clear();
    if (program != 0) glDeleteProgram(program);
    if (vertexShader != 0) glDeleteShader(vertexShader);
    if (fragmentShader != 0) glDeleteShader(fragmentShader);
    program = vertexShader = fragmentShader = 0;
}

GLint FFGLShader::FindUniform(const char* name) {
    if (program == 0 || name == nullptr) return -1;
    for (const auto& entry : uniformCache)
        if (entry.first == name) return entry.second;
    const GLint location = glGetUniformLocation(program, name);
    uniformCache.emplace_back(name, location);
    return location;
}

}  // namespace ffglex

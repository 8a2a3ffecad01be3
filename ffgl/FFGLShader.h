// A GL program built from a vertex and a fragment source, with uniform locations looked up once
// per name and cached until the program is released.
#pragma once

#include <GL/glew.h>

#include <string>
#include <utility>
#include <vector>

namespace ffglex {

class FFGLShader {
public:
    FFGLShader() = default;
    ~FFGLShader() = default;  // GL objects belong to the context: only FreeGLResources deletes them
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;

    // Compiles and links; on failure deletes whatever it created and returns false. The compiler's
    // and linker's message is kept for diagnostics.
    bool Compile(const char* vertexSource, const char* fragmentSource);
    void FreeGLResources();

    GLuint GetGLID() const { return program; }
    bool IsReady() const { return program != 0; }
    GLint FindUniform(const char* name);
    const std::string& LastError() const { return lastError; }

private:
    GLuint CompileStage(GLenum stage, const char* source);

    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;
    std::vector<std::pair<std::string, GLint>> uniformCache;
    std::string lastError;
};

}  // namespace ffglex

// A GL program built from a vertex and a fragment source, and the uniforms it is given: their
// locations are resolved once, after linking, from a list that names each uniform with its type,
// and set through typed setters by their place in that list.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ffglex {

// A uniform a program must have: its name and its GL type (GL_FLOAT, GL_INT, GL_FLOAT_VEC2,
// GL_SAMPLER_2D, ...). A null name keeps its place in a list without asking for a uniform.
struct UniformDeclaration {
    const char* name;
    GLenum type;
};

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
    const std::string& LastError() const { return lastError; }

    // After Compile: looks up every declared uniform among the program's active ones, so that
    // slot i of the setters is uniforms[i]. Fails, with the first uniform's name in LastError(),
    // when the program has no active uniform of that name and type (a uniform the shader
    // declares but never uses is not active either); the slots are then empty. Allocates the
    // slot table (may throw std::bad_alloc); the lookups are the only GL calls.
    bool ResolveUniforms(const std::vector<UniformDeclaration>& uniforms);

    // Set a resolved uniform of the program, which need not be bound. Each setter writes only a
    // slot of its own type (int for GL_INT, GL_BOOL and samplers); a slot out of range, empty,
    // or of another type is left alone and gives false.
    bool SetUniform(size_t slot, float value);
    bool SetUniform(size_t slot, int32_t value);
    bool SetUniform(size_t slot, float x, float y);

private:
    struct ResolvedUniform {
        GLint location;
        GLenum type;
    };

    GLuint CompileStage(GLenum stage, const char* source);
    const ResolvedUniform* Slot(size_t slot, GLenum type) const;

    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;
    std::vector<ResolvedUniform> uniforms;  // empty slots have location -1
    std::string lastError;
};

}  // namespace ffglex

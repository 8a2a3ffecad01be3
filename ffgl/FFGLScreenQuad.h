// Two triangles covering the viewport: positions in clip space at attribute 0, texture
// coordinates at attribute 1, (0, 0) at the bottom-left corner.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLScreenQuad {
public:
    FFGLScreenQuad() = default;
    ~FFGLScreenQuad() = default;  // GL objects belong to the context: only Release deletes them
    FFGLScreenQuad(const FFGLScreenQuad&) = delete;
    FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;

    // Builds the vertex array and buffer; on failure deletes what it created.
    bool Initialise();
    // Draws the six vertices and unbinds the vertex array; nothing when not initialised.
    void Draw() const;
    void Release();

private:
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
};

}  // namespace ffglex

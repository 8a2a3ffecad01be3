/*
 * Uploads a fixed quad once and draws it from its vertex array. Initialise, Draw and Release all
 * call GL and need the owning context to be current. The shader program comes from the caller and
 * must be bound before Draw.
 */
#include "FFGLScreenQuad.h"

#include <cstddef>

namespace ffglex {
namespace {

// Interleaved layout of 20 bytes per vertex, with uv starting at byte 12; the attribute setup
// takes its stride and offsets from here.
struct QuadVertex {
    float position[3];
    float uv[2];
};

// GL orientation: v = 0 at the bottom of the viewport.
constexpr QuadVertex kQuad[6] = {
    {{-1.0f, 1.0f, 0.0f}, {0.0f, 1.0f}},  {{1.0f, 1.0f, 0.0f}, {1.0f, 1.0f}},
    {{-1.0f, -1.0f, 0.0f}, {0.0f, 0.0f}}, {{-1.0f, -1.0f, 0.0f}, {0.0f, 0.0f}},
    {{1.0f, 1.0f, 0.0f}, {1.0f, 1.0f}},   {{1.0f, -1.0f, 0.0f}, {1.0f, 0.0f}},
};

}  // namespace

bool FFGLScreenQuad::Initialise() {
    // Deletes the objects of an earlier call, so initialising twice does not leak them.
    Release();
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    if (vertexArray == 0 || vertexBuffer == 0) {
        Release();
        return false;
    }
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // This call records the bound buffer in the vertex array, so Draw needs only the vertex array.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(offsetof(QuadVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(offsetof(QuadVertex, uv)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void FFGLScreenQuad::Draw() const {
    if (vertexArray == 0) return;
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void FFGLScreenQuad::Release() {
    if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    // Zeroed names make a repeated Release harmless and turn Draw into a no-op.
    vertexBuffer = vertexArray = 0;
}

}  // namespace ffglex

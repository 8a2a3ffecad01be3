// The GL declarations the host uses; entry points are loaded when a GLContext is created.
#pragma once

#include <GL/glew.h>

namespace host {

// Clears pending GL errors and answers the first; bounded, since a lost context keeps reporting.
inline GLenum DrainGLErrors() {
    GLenum first = glGetError();
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return first;
}

}  // namespace host

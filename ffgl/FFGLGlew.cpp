#include "FFGLGlew.h"

#include <GL/glew.h>

#include <mutex>

namespace ffgl {
namespace {

bool LoadEntryPoints() {
    // Core profiles do not list their functions in the extension string GLEW reads, so it must
    // be told to try every entry point.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    bool loaded = result == GLEW_OK;
#ifndef _WIN32
    // A GLEW built for GLX reports "no GLX display" under an EGL context after it has already
    // loaded every GL entry point; a context that answers its version proves they work.
    if (result == GLEW_ERROR_NO_GLX_DISPLAY) loaded = glGetString(GL_VERSION) != nullptr;
#endif
    // GLEW's probing on a core profile leaves GL_INVALID_ENUM behind; the host must not see it.
    if (loaded)
        while (glGetError() != GL_NO_ERROR) {
        }
    return loaded;
}

}  // namespace

bool InitialiseGlewOnce() {
    static std::mutex guard;
    static bool initialised = false;
    std::lock_guard<std::mutex> lock(guard);
    if (!initialised) initialised = LoadEntryPoints();
    return initialised;
}

}  // namespace ffgl

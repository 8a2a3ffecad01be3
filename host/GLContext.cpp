// What every platform's context shares once it is current: loading the GL entry points and the
// questions a test asks the driver. The platform files only make the context.
#include "host/GLContext.h"

#include "host/HostGL.h"

namespace host {
namespace {

// Debian's GLEW is built for GLX: under EGL it loads every entry point and then reports
// GLEW_ERROR_NO_GLX_DISPLAY. That counts as success when the context answers. GLEW builds for
// other window systems do not have that error.
bool LoadedWithoutGlxDisplay(GLenum result) {
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    return result == GLEW_ERROR_NO_GLX_DISPLAY && glGetString(GL_VERSION) != nullptr;
#else
    (void)result;
    return false;
#endif
}

}  // namespace

bool GLContext::LoadEntryPoints(std::string* error) {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    const bool loaded = result == GLEW_OK || LoadedWithoutGlxDisplay(result);
    DrainGLErrors();  // GLEW's probing on a core profile leaves GL_INVALID_ENUM behind
    if (!loaded) {
        *error = "glewInit failed: " +
                 std::string(reinterpret_cast<const char*>(glewGetErrorString(result)));
    }
    return loaded;
}

int GLContext::MajorVersion() const {
    GLint value = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &value);
    return value;
}

int GLContext::MinorVersion() const {
    GLint value = 0;
    glGetIntegerv(GL_MINOR_VERSION, &value);
    return value;
}

bool GLContext::IsCoreProfile() const {
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

std::string GLContext::Version() const {
    const GLubyte* text = glGetString(GL_VERSION);
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::string GLContext::Renderer() const {
    const GLubyte* text = glGetString(GL_RENDERER);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace host

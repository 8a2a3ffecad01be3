// The context through EGL on Mesa's surfaceless platform: no display server, the llvmpipe
// software rasteriser, the same pixels on every machine.
#include "host/GLContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace host {
namespace {

// One EGL display serves every context; it is terminated with the last one, since terminating
// it under a live context would break that context.
std::mutex gDisplayMutex;
// Valid only while gDisplayUsers is above zero; gDisplayMutex guards both.
EGLDisplay gDisplay = EGL_NO_DISPLAY;
int gDisplayUsers = 0;

// eglGetError also resets the code, so this must run before any other EGL call, and only once per
// failure.
std::string EglErrorText(const char* what) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s failed (EGL error 0x%04X)", what,
                  static_cast<unsigned>(eglGetError()));
    return buffer;
}

// Each successful return counts one user and must be matched by one ReleaseDisplay. A failed
// return leaves the count at zero, so the next call starts again from the beginning. The error
// pointer must not be null here; Create passes its own string.
EGLDisplay AcquireDisplay(std::string* error) {
    std::lock_guard<std::mutex> lock(gDisplayMutex);
    if (gDisplayUsers > 0) {
        ++gDisplayUsers;
        return gDisplay;
    }
    // Software rendering everywhere, so results do not depend on the machine's GPU.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    // The final 0 keeps a value the environment already has.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // Asked without a display, EGL lists its client extensions, the ones that can be checked
    // before a display exists.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        *error = "EGL has no eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        *error = EglErrorText("eglGetPlatformDisplayEXT");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        *error = EglErrorText("eglInitialize");
        return EGL_NO_DISPLAY;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Contexts here are made current with no surface, which depends on this extension.
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) {
        // The display is initialised but not yet stored in gDisplay, so ReleaseDisplay could not
        // end it later.
        eglTerminate(display);
        *error = "EGL display lacks EGL_KHR_surfaceless_context";
        return EGL_NO_DISPLAY;
    }
    gDisplay = display;
    gDisplayUsers = 1;
    return display;
}

void ReleaseDisplay() {
    std::lock_guard<std::mutex> lock(gDisplayMutex);
    // With two contexts alive, the first release takes the count from 2 to 1 and keeps the
    // display; the second reaches 0 and terminates it.
    if (--gDisplayUsers == 0) {
        eglTerminate(gDisplay);
        gDisplay = EGL_NO_DISPLAY;
    }
}

}  // namespace

// Holds plain handles and frees nothing itself. Until a GLContext owns it, Create has to release
// the display by hand on failure.
struct GLContext::Native {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

GLContext::GLContext(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
    std::string message;
    auto native = std::make_unique<Native>();
    native->display = AcquireDisplay(&message);
    if (native->display == EGL_NO_DISPLAY) {
        if (error) *error = message;
        return nullptr;
    }
    // EGL's default API is OpenGL ES; without this call eglCreateContext would not make a desktop
    // GL context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = EglErrorText("eglBindAPI(EGL_OPENGL_API)");
        ReleaseDisplay();
        return nullptr;
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,
        kRequestedMajor,
        EGL_CONTEXT_MINOR_VERSION,
        kRequestedMinor,
        EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    native->context =
        eglCreateContext(native->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (native->context == EGL_NO_CONTEXT) {
        // The error text is taken before ReleaseDisplay, whose eglTerminate can replace the error
        // code.
        if (error) *error = EglErrorText("eglCreateContext (OpenGL 4.1 core)");
        ReleaseDisplay();
        return nullptr;
    }
    // From here the GLContext destructor destroys the context and releases the display, so the
    // failure returns below need no cleanup.
    std::unique_ptr<GLContext> context(new GLContext(std::move(native)));
    if (!context->MakeCurrent()) {
        if (error) *error = EglErrorText("eglMakeCurrent without a surface");
        return nullptr;
    }
    if (!LoadEntryPoints(&message)) {
        if (error) *error = message;
        return nullptr;
    }
    return context;
}

GLContext::~GLContext() {
    // EGL puts off destroying a context that is still current, so ours is unbound first; another
    // context that is current stays bound.
    if (eglGetCurrentContext() == native_->context) {
        eglMakeCurrent(native_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(native_->display, native_->context);
    ReleaseDisplay();
}

// The binding belongs to the calling thread. With no surface, drawing has to go to a framebuffer
// object.
bool GLContext::MakeCurrent() {
    return eglMakeCurrent(native_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, native_->context) ==
           EGL_TRUE;
}

}  // namespace host

// The context through WGL, as Windows hosts make it: a hidden window supplies the device context,
// a temporary legacy context supplies wglCreateContextAttribsARB, and that makes the OpenGL 4.1
// core-profile context the plug-in gets. Under Wine this is Mesa's llvmpipe through GLX.
#include "host/GLContext.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <mutex>

namespace host {
namespace {

// From WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kContextMajorVersion = 0x2091;    // WGL_CONTEXT_MAJOR_VERSION_ARB
constexpr int kContextMinorVersion = 0x2092;    // WGL_CONTEXT_MINOR_VERSION_ARB
constexpr int kContextProfileMask = 0x9126;     // WGL_CONTEXT_PROFILE_MASK_ARB
constexpr int kContextCoreProfileBit = 0x0001;  // WGL_CONTEXT_CORE_PROFILE_BIT_ARB
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

constexpr wchar_t kWindowClass[] = L"VelcoraHostGLWindow";

// Must run directly after the failing call, since a later Windows call may overwrite the thread's
// last error.
std::string LastErrorText(const char* what) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s failed (error %lu)", what,
                  static_cast<unsigned long>(GetLastError()));
    return buffer;
}

// A class name can be registered only once per module, so a second context reuses the first
// registration. The outcome is remembered: after a failure every later call returns false without
// trying again.
bool RegisterWindowClassOnce() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_OWNDC;  // the device context lives as long as the window
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        registered = RegisterClassExW(&windowClass) != 0;
    });
    return registered;
}

}  // namespace

struct GLContext::Native {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;

    // Undoes the creation steps in reverse: context, device context, window. Each handle is
    // checked for null, so a Native that Create abandons halfway is released correctly too.
    ~Native() {
        if (context) {
            if (wglGetCurrentContext() == context) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (deviceContext) ReleaseDC(window, deviceContext);
        if (window) DestroyWindow(window);
    }
};

GLContext::GLContext(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
    std::string message;
    // Every failure leaves through here. The caller builds the text before the return destroys
    // native, so the error code is read before cleanup can change it.
    auto fail = [&](const std::string& text) -> std::unique_ptr<GLContext> {
        if (error) *error = text;
        return nullptr;
    };
    if (!RegisterWindowClassOnce()) return fail(LastErrorText("RegisterClassExW"));

    auto native = std::make_unique<Native>();
    // Never shown: the plug-in draws into the host's framebuffer object, not into the window.
    native->window = CreateWindowExW(0, kWindowClass, L"Velcora host", WS_OVERLAPPEDWINDOW, 0, 0,
                                     64, 64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!native->window) return fail(LastErrorText("CreateWindowExW"));
    native->deviceContext = GetDC(native->window);
    if (!native->deviceContext) return fail(LastErrorText("GetDC"));

    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    // Picks the closest format the driver has, not necessarily an exact match. It must be set
    // before any context is made on this device context, and a window's format can be set only
    // once, so the legacy and the core context share it.
    const int formatIndex = ChoosePixelFormat(native->deviceContext, &format);
    if (formatIndex == 0) return fail(LastErrorText("ChoosePixelFormat"));
    if (!SetPixelFormat(native->deviceContext, formatIndex, &format))
        return fail(LastErrorText("SetPixelFormat"));

    // Only a current context can hand out extension entry points, so a legacy one comes first.
    HGLRC legacy = wglCreateContext(native->deviceContext);
    if (!legacy) return fail(LastErrorText("wglCreateContext"));
    if (!wglMakeCurrent(native->deviceContext, legacy)) {
        // The legacy context is not owned by native, so it has to be deleted by hand on this path
        // and after the core context is made.
        wglDeleteContext(legacy);
        return fail(LastErrorText("wglMakeCurrent (legacy context)"));
    }
    auto createContextAttribs = reinterpret_cast<CreateContextAttribsFn>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (createContextAttribs) {
        // Name and value pairs ended by 0: major 4, minor 1, core profile.
        const int attributes[] = {
            kContextMajorVersion,
            kRequestedMajor,
            kContextMinorVersion,
            kRequestedMinor,
            kContextProfileMask,
            kContextCoreProfileBit,
            0,
        };
        // The null argument means that no objects are shared with the legacy context, which is
        // about to be deleted.
        native->context = createContextAttribs(native->deviceContext, nullptr, attributes);
    }
    // Saved because the two cleanup calls below may overwrite it; SetLastError puts it back for
    // LastErrorText.
    const DWORD createError = GetLastError();
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    // Checked only now, when the legacy context is already gone, so this return leaks nothing.
    if (!createContextAttribs) return fail("the driver has no wglCreateContextAttribsARB");
    if (!native->context) {
        SetLastError(createError);
        return fail(LastErrorText("wglCreateContextAttribsARB (OpenGL 4.1 core)"));
    }

    // Ownership of the handles moves to the GLContext, and native is null from here on. A failure
    // below destroys them through that object.
    std::unique_ptr<GLContext> context(new GLContext(std::move(native)));
    if (!context->MakeCurrent()) return fail(LastErrorText("wglMakeCurrent"));
    // Loading asks the current context for its functions, so it has to follow MakeCurrent.
    if (!LoadEntryPoints(&message)) return fail(message);
    return context;
}

// Defined here because Native is complete only in this file; deleting native_ runs the cleanup in
// its destructor.
GLContext::~GLContext() = default;

// Binds on the calling thread, and fails while the context is current on another thread.
bool GLContext::MakeCurrent() {
    return wglMakeCurrent(native_->deviceContext, native_->context) == TRUE;
}

}  // namespace host

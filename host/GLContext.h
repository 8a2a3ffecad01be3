// An OpenGL 4.1+ core-profile context without a window, as a host would give a plug-in.
#pragma once

#include <memory>
#include <string>

namespace host {

class GLContext {
public:
    // What every platform asks the driver for: the version FFGL 2 plug-ins may assume.
    static constexpr int kRequestedMajor = 4;
    static constexpr int kRequestedMinor = 1;

    // Creates the context, makes it current on the calling thread and loads the GL entry points.
    // Null with *error set on failure.
    static std::unique_ptr<GLContext> Create(std::string* error);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool MakeCurrent();

    // What the driver reports for the current context.
    int MajorVersion() const;
    int MinorVersion() const;
    bool IsCoreProfile() const;
    std::string Version() const;
    std::string Renderer() const;

private:
    struct Native;
    // Loads the GL entry points for the context current now; each platform's Create calls it
    // last. False with *error set when the driver's functions cannot be had.
    static bool LoadEntryPoints(std::string* error);
    explicit GLContext(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

}  // namespace host

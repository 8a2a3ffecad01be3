// The debug check a host runs after each frame: did the plug-in leave GL as it found it?
//
// Some state must be at its default whatever the host had (program 0, texture unit 0 active and
// empty, no vertex array or array buffer bound); the rest must equal what the host had before
// the frame (framebuffers, viewport, blend, depth, stencil, scissor, colour mask, culling).
#pragma once

#include <array>
#include <string>

namespace host {

struct GLStateSnapshot {
    int program = 0;
    int activeTexture = 0;
    int texture2DOnUnit0 = 0;
    int vertexArray = 0;
    int arrayBuffer = 0;
    int drawFramebuffer = 0;
    int readFramebuffer = 0;
    std::array<int, 4> viewport{};
    bool blend = false;
    std::array<int, 4> blendFunc{};  // src rgb, dst rgb, src alpha, dst alpha
    std::array<int, 2> blendEquation{};
    bool depthTest = false;
    bool depthMask = false;
    int depthFunc = 0;
    bool stencilTest = false;
    std::array<int, 3> stencilFunc{};  // func, ref, value mask
    std::array<int, 3> stencilOp{};    // fail, depth fail, pass
    int stencilWriteMask = 0;
    bool scissorTest = false;
    std::array<bool, 4> colorMask{};
    bool cullFace = false;
};

// Reads the state of the current context.
GLStateSnapshot CaptureGLState();

// A readable description of the first difference of `after` from the required defaults and from
// `before`; empty when there is none.
std::string DescribeGLStateDifference(const GLStateSnapshot& before, const GLStateSnapshot& after);

// Captures the current state and compares it with `before`.
std::string CheckGLState(const GLStateSnapshot& before);

}  // namespace host

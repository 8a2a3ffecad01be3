/*
 * Records the GL state around a plug-in's frame and puts the first difference into words. The host
 * takes a snapshot before the frame and hands it to CheckGLState afterwards, which takes a second
 * one and compares the two. Some fields are held against fixed defaults and the rest against the
 * first snapshot. Both snapshots must come from the same context, current on the calling thread.
 * An empty string means that no compared field differs.
 */
#include "host/GLStateCheck.h"

#include "host/HostGL.h"

namespace host {
namespace {

// For queries that return a single value; the viewport has four and is read into its array
// directly. If GL rejects the name, the result stays 0.
int GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool GetBool(GLenum name) {
    GLboolean value = GL_FALSE;
    glGetBooleanv(name, &value);
    return value == GL_TRUE;
}

std::string Text(int value) {
    return std::to_string(value);
}
std::string Text(bool value) {
    return value ? "enabled" : "disabled";
}

// Values are shown as integers, so a viewport reads "(0, 0, 64, 64)" and a colour mask with alpha
// off reads "(1, 1, 1, 0)".
template <typename T, size_t N>
std::string Text(const std::array<T, N>& values) {
    std::string text = "(";
    for (size_t i = 0; i < N; ++i) {
        if (i) text += ", ";
        text += std::to_string(static_cast<int>(values[i]));
    }
    return text + ")";
}

// Collects only the first difference, so the message names the earliest cause.
class Comparison {
public:
    // Shows both values as plain numbers, as in "array buffer (GL_ARRAY_BUFFER_BINDING) left at 5
    // (must be 0)".
    void MustBe(const char* what, int actual, int required) {
        MustBe(what, actual, required, Text(actual), Text(required));
    }
    void MustBe(const char* what, int actual, int required, const std::string& shownActual,
                const std::string& shownRequired) {
        // An empty result_ means that nothing has differed yet; once it is filled, later
        // differences are ignored.
        if (result_.empty() && actual != required) {
            result_ =
                std::string(what) + " left at " + shownActual + " (must be " + shownRequired + ")";
        }
    }
    // Works for any type that has != and a Text overload. Arrays are compared and shown whole,
    // even if one element differs.
    template <typename T>
    void Unchanged(const char* what, const T& before, const T& after) {
        if (result_.empty() && before != after) {
            result_ = std::string(what) + " changed from " + Show(before) + " to " + Show(after);
        }
    }
    std::string Result() const { return result_; }

private:
    template <typename T>
    static std::string Show(const T& value) {
        return Text(value);
    }
    std::string result_;
};

}  // namespace

// Needs a current context. The active texture unit is the only state it changes, and it is
// restored before the return.
GLStateSnapshot CaptureGLState() {
    GLStateSnapshot s;
    s.program = GetInt(GL_CURRENT_PROGRAM);
    s.activeTexture = GetInt(GL_ACTIVE_TEXTURE);
    // The unit-0 binding is read with unit 0 active and the active unit put back.
    glActiveTexture(GL_TEXTURE0);
    s.texture2DOnUnit0 = GetInt(GL_TEXTURE_BINDING_2D);
    // The stored value is the GL enum, not a unit number, so it can be passed back as it is.
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    s.vertexArray = GetInt(GL_VERTEX_ARRAY_BINDING);
    s.arrayBuffer = GetInt(GL_ARRAY_BUFFER_BINDING);
    s.drawFramebuffer = GetInt(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = GetInt(GL_READ_FRAMEBUFFER_BINDING);
    // GL writes four integers here, exactly the size of the array.
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    s.blendFunc = {GetInt(GL_BLEND_SRC_RGB), GetInt(GL_BLEND_DST_RGB), GetInt(GL_BLEND_SRC_ALPHA),
                   GetInt(GL_BLEND_DST_ALPHA)};
    s.blendEquation = {GetInt(GL_BLEND_EQUATION_RGB), GetInt(GL_BLEND_EQUATION_ALPHA)};
    s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    s.depthMask = GetBool(GL_DEPTH_WRITEMASK);
    s.depthFunc = GetInt(GL_DEPTH_FUNC);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
    // These names return the front-face stencil values.
    s.stencilFunc = {GetInt(GL_STENCIL_FUNC), GetInt(GL_STENCIL_REF),
                     GetInt(GL_STENCIL_VALUE_MASK)};
    s.stencilOp = {GetInt(GL_STENCIL_FAIL), GetInt(GL_STENCIL_PASS_DEPTH_FAIL),
                   GetInt(GL_STENCIL_PASS_DEPTH_PASS)};
    s.stencilWriteMask = GetInt(GL_STENCIL_WRITEMASK);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i) s.colorMask[i] = mask[i] == GL_TRUE;
    s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    return s;
}

// The order of the calls decides which difference is reported when there are several. With both a
// program and a changed viewport left behind, only the program is named.
std::string DescribeGLStateDifference(const GLStateSnapshot& before, const GLStateSnapshot& after) {
    Comparison c;
    c.MustBe("program (GL_CURRENT_PROGRAM)", after.program, 0);
    // Subtracting GL_TEXTURE0 turns the enum into a unit number, so unit 3 left active is shown as
    // "GL_TEXTURE3" and not as a raw value.
    c.MustBe("active texture unit (GL_ACTIVE_TEXTURE)", after.activeTexture,
             static_cast<int>(GL_TEXTURE0),
             "GL_TEXTURE" + Text(after.activeTexture - static_cast<int>(GL_TEXTURE0)),
             "GL_TEXTURE0");
    c.MustBe("GL_TEXTURE_2D binding on unit 0", after.texture2DOnUnit0, 0);
    c.MustBe("vertex array (GL_VERTEX_ARRAY_BINDING)", after.vertexArray, 0);
    c.MustBe("array buffer (GL_ARRAY_BUFFER_BINDING)", after.arrayBuffer, 0);
    // From here on the host's own values count, since it may draw into a framebuffer object other
    // than 0.
    c.Unchanged("draw framebuffer (GL_DRAW_FRAMEBUFFER_BINDING)", before.drawFramebuffer,
                after.drawFramebuffer);
    c.Unchanged("read framebuffer (GL_READ_FRAMEBUFFER_BINDING)", before.readFramebuffer,
                after.readFramebuffer);
    // A viewport that shrank is reported as "changed from (0, 0, 64, 64) to (0, 0, 32, 32)".
    c.Unchanged("viewport (x, y, width, height)", before.viewport, after.viewport);
    c.Unchanged("GL_BLEND", before.blend, after.blend);
    c.Unchanged("blend function (src rgb, dst rgb, src alpha, dst alpha)", before.blendFunc,
                after.blendFunc);
    c.Unchanged("blend equation (rgb, alpha)", before.blendEquation, after.blendEquation);
    c.Unchanged("GL_DEPTH_TEST", before.depthTest, after.depthTest);
    c.Unchanged("depth write mask", before.depthMask, after.depthMask);
    c.Unchanged("depth function", before.depthFunc, after.depthFunc);
    c.Unchanged("GL_STENCIL_TEST", before.stencilTest, after.stencilTest);
    c.Unchanged("stencil function (func, ref, mask)", before.stencilFunc, after.stencilFunc);
    c.Unchanged("stencil operations (fail, depth fail, pass)", before.stencilOp, after.stencilOp);
    c.Unchanged("stencil write mask", before.stencilWriteMask, after.stencilWriteMask);
    c.Unchanged("GL_SCISSOR_TEST", before.scissorTest, after.scissorTest);
    c.Unchanged("colour write mask (r, g, b, a)", before.colorMask, after.colorMask);
    c.Unchanged("GL_CULL_FACE", before.cullFace, after.cullFace);
    return c.Result();
}

// Call it right after the plug-in's frame, before the host changes any state itself, or the host's
// changes would be reported as the plug-in's.
std::string CheckGLState(const GLStateSnapshot& before) {
    return DescribeGLStateDifference(before, CaptureGLState());
}

}  // namespace host

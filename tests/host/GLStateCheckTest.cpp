/*
 * Provokes one GL state leak per parameterised case and checks that CheckGLState() names it. The
 * order within a case is fixed: bind a render target, capture a snapshot, require an empty
 * description, apply the leak, then search the new description for the expected fragment. The two
 * tests after the table cover what a snapshot cannot excuse and how many differences are
 * described. The fixture supplies the current context that these GL calls need, so none of the
 * helpers may run outside a test body.
 */
#include <gtest/gtest.h>

#include <functional>

#include "GLTestContext.h"
#include "host/GLStateCheck.h"
#include "host/HostGL.h"
#include "host/RenderTarget.h"

namespace host {
namespace {

// One way of leaving state behind. The lambda runs inside the test body, after the snapshot,
// because its GL calls need the fixture's context, which does not yet exist when the parameter
// table is built.
struct Leak {
    const char* name;
    std::function<void()> apply;
    const char* expectedFragment;  // what the description must name
};

// glGenTextures only reserves a name; the texture object comes into being when a case first binds
// it. Any non-zero name is enough to make the binding differ from the required 0.
GLuint NewTexture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    return t;
}

GLuint NewBuffer() {
    GLuint b = 0;
    glGenBuffers(1, &b);
    return b;
}

GLuint NewVertexArray() {
    GLuint v = 0;
    glGenVertexArrays(1, &v);
    return v;
}

GLuint NewProgram() {
    // A linked program is needed for glUseProgram; the smallest one has one trivial shader each.
    const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    GLuint program = glCreateProgram();
    for (auto [type, source] :
         {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting an attached shader only marks it; GL keeps it until the program lets go of it,
        // so the link below still works.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

class GLStateCheckLeak : public testing::GLTest, public ::testing::WithParamInterface<Leak> {};

TEST_P(GLStateCheckLeak, NamesTheLeakedState) {
    auto target = RenderTarget::Create(8, 8, TargetFormat::Rgba8);
    ASSERT_NE(target, nullptr);
    // Bound before the capture so that the snapshot holds this target's framebuffer and its 8 x 8
    // viewport. The Framebuffer case then differs by binding 0, and the Viewport case by setting
    // 1, 1, 4, 4.
    target->Bind();
    GLStateSnapshot before = CaptureGLState();
    // Without this check a case could pass because of a difference that was there before its own
    // leak.
    ASSERT_EQ(CheckGLState(before), "") << "clean state must pass";

    GetParam().apply();
    std::string description = CheckGLState(before);
    EXPECT_NE(description.find(GetParam().expectedFragment), std::string::npos) << description;
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, GLStateCheckLeak,
    ::testing::Values(
        Leak{"Program", [] { glUseProgram(NewProgram()); }, "GL_CURRENT_PROGRAM"},
        Leak{"ActiveUnit", [] { glActiveTexture(GL_TEXTURE3); }, "GL_ACTIVE_TEXTURE"},
        Leak{"Texture", [] { glBindTexture(GL_TEXTURE_2D, NewTexture()); }, "GL_TEXTURE_2D"},
        // A texture left on unit 0 is found even when another unit is active afterwards.
        Leak{"TextureBehindOtherUnit",
             [] {
                 glBindTexture(GL_TEXTURE_2D, NewTexture());
                 glActiveTexture(GL_TEXTURE1);
             },
             "GL_ACTIVE_TEXTURE"},
        Leak{"VertexArray", [] { glBindVertexArray(NewVertexArray()); }, "GL_VERTEX_ARRAY_BINDING"},
        Leak{"ArrayBuffer", [] { glBindBuffer(GL_ARRAY_BUFFER, NewBuffer()); },
             "GL_ARRAY_BUFFER_BINDING"},
        Leak{"Framebuffer", [] { glBindFramebuffer(GL_FRAMEBUFFER, 0); },
             "GL_DRAW_FRAMEBUFFER_BINDING"},
        Leak{"Viewport", [] { glViewport(1, 1, 4, 4); }, "viewport"},
        Leak{"Blend", [] { glEnable(GL_BLEND); }, "GL_BLEND"},
        Leak{"BlendFunc", [] { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }, "blend function"},
        Leak{"BlendEquation", [] { glBlendEquation(GL_MAX); }, "blend equation"},
        Leak{"DepthTest", [] { glEnable(GL_DEPTH_TEST); }, "GL_DEPTH_TEST"},
        Leak{"DepthMask", [] { glDepthMask(GL_FALSE); }, "depth write mask"},
        Leak{"StencilTest", [] { glEnable(GL_STENCIL_TEST); }, "GL_STENCIL_TEST"},
        Leak{"StencilOp", [] { glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE); }, "stencil operations"},
        Leak{"Scissor", [] { glEnable(GL_SCISSOR_TEST); }, "GL_SCISSOR_TEST"},
        Leak{"ColourMask", [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); },
             "colour write mask"}),
    [](const ::testing::TestParamInfo<Leak>& info) { return std::string(info.param.name); });

using GLStateCheckTest = testing::GLTest;

// The fixed defaults hold whatever the state before was; a host that had a texture bound still
// expects the plug-in to leave unit 0 empty.
TEST_F(GLStateCheckTest, DefaultsAreRequiredEvenWhenTheHostHadOtherState) {
    glBindTexture(GL_TEXTURE_2D, NewTexture());
    // The snapshot is taken while the texture is bound, so a plain before-and-after comparison
    // would find nothing. The same snapshot passes once the texture is unbound.
    GLStateSnapshot before = CaptureGLState();
    EXPECT_NE(CheckGLState(before).find("GL_TEXTURE_2D"), std::string::npos);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(CheckGLState(before), "");
}

TEST_F(GLStateCheckTest, ReportsOnlyTheFirstDifference) {
    GLStateSnapshot before = CaptureGLState();
    glEnable(GL_BLEND);
    // Blending is changed first and the program second, yet the program is the one reported: the
    // order is that of the check, not that of the changes.
    glUseProgram(NewProgram());
    std::string description = CheckGLState(before);
    EXPECT_NE(description.find("GL_CURRENT_PROGRAM"), std::string::npos) << description;
    EXPECT_EQ(description.find("GL_BLEND"), std::string::npos) << description;
}

}  // namespace
}  // namespace host

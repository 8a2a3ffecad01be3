// The shader helper's uniform slots: resolved once by name and type, set only with their own type.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FFGLGlew.h"
#include "FFGLShader.h"
#include "host/GLContext.h"

using ffglex::FFGLShader;
using ffglex::UniformDeclaration;

namespace {

const char* kVertex =
    "#version 410 core\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n";
// Level, Count, Size and Tex all feed the output colour, which keeps them active in the linked
// program. Unused is declared but never read, and the resolution test depends on that.
const char* kFragment =
    "#version 410 core\nuniform float Level;\nuniform int Count;\nuniform vec2 Size;\n"
    "uniform sampler2D Tex;\nuniform float Unused;\nout vec4 colour;\n"
    "void main() { colour = vec4(Level * float(Count), Size, texture(Tex, Size).r); }\n";

class ShaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (context) return;
        std::string error;
        context = host::GLContext::Create(&error);
        ASSERT_TRUE(context) << error;
        // GLEW looks up its entry points through a GL context, so this must come after the context
        // is created.
        ASSERT_TRUE(ffgl::InitialiseGlewOnce());
    }
    void SetUp() override {
        ASSERT_TRUE(context && context->MakeCurrent());
        ASSERT_TRUE(shader.Compile(kVertex, kFragment)) << shader.LastError();
    }
    // Frees the program while the context still exists. It also runs after the test that has
    // already released the shader, so a second call has to be harmless.
    void TearDown() override { shader.FreeGLResources(); }

    static std::unique_ptr<host::GLContext> context;
    FFGLShader shader;
};

std::unique_ptr<host::GLContext> ShaderTest::context;

TEST_F(ShaderTest, SlotsTakeValuesOfTheirOwnTypeOnly) {
    // A slot's number is its position in this list. The null name takes up slot 1, so Count stays
    // at 2, Size at 3 and Tex at 4.
    ASSERT_TRUE(shader.ResolveUniforms({{"Level", GL_FLOAT},
                                        {nullptr, GL_FLOAT},
                                        {"Count", GL_INT},
                                        {"Size", GL_FLOAT_VEC2},
                                        {"Tex", GL_SAMPLER_2D}}));
    EXPECT_TRUE(shader.SetUniform(0, 0.25f));
    EXPECT_TRUE(shader.SetUniform(2, int32_t{3}));
    EXPECT_TRUE(shader.SetUniform(3, 4.0f, 5.0f));
    // A sampler is set with an int, the number of its texture unit.
    EXPECT_TRUE(shader.SetUniform(4, int32_t{1}));
    EXPECT_FALSE(shader.SetUniform(1, 1.0f)) << "an empty slot";
    EXPECT_FALSE(shader.SetUniform(5, 1.0f)) << "beyond the list";
    EXPECT_FALSE(shader.SetUniform(0, int32_t{1})) << "an int into a float";
    EXPECT_FALSE(shader.SetUniform(2, 1.0f)) << "a float into an int";
    EXPECT_FALSE(shader.SetUniform(0, 1.0f, 2.0f)) << "a vec2 into a float";
    // A mismatched glUniform call would leave a GL error, so a clean state shows that the refusals
    // above happened before reaching GL.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The values arrived, in the program, without binding it.
    GLfloat level = 0;
    GLint count = 0;
    GLfloat size[2] = {};
    glGetUniformfv(shader.GetGLID(), glGetUniformLocation(shader.GetGLID(), "Level"), &level);
    glGetUniformiv(shader.GetGLID(), glGetUniformLocation(shader.GetGLID(), "Count"), &count);
    glGetUniformfv(shader.GetGLID(), glGetUniformLocation(shader.GetGLID(), "Size"), size);
    // Still 0.25: the refused calls on slot 0 tried to write 1 and changed nothing.
    EXPECT_EQ(level, 0.25f);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size[0], 4.0f);
    EXPECT_EQ(size[1], 5.0f);
}

struct Unresolvable {
    const char* why;
    // Its name is also the exact error text expected from the failed resolution.
    UniformDeclaration uniform;
};

TEST_F(ShaderTest, UniformTheProgramDoesNotHaveFailsAndIsNamed) {
    const Unresolvable cases[] = {
        {"no such name", {"Levle", GL_FLOAT}},
        {"another type", {"Count", GL_FLOAT}},
        {"declared but unused, so not active", {"Unused", GL_FLOAT}},
    };
    for (const Unresolvable& c : cases) {
        SCOPED_TRACE(c.why);
        // Level is valid and comes first, so slot 0 could be filled before the second entry fails.
        // The check on slot 0 below shows that resolution is all or nothing.
        EXPECT_FALSE(shader.ResolveUniforms({{"Level", GL_FLOAT}, c.uniform}));
        EXPECT_EQ(shader.LastError(), c.uniform.name);
        EXPECT_FALSE(shader.SetUniform(0, 1.0f)) << "no slot survives a failed resolution";
    }
}

TEST_F(ShaderTest, ReleasedProgramHasNoSlots) {
    ASSERT_TRUE(shader.ResolveUniforms({{"Level", GL_FLOAT}}));
    // Releasing drops the slots together with the program, so an old slot number cannot write to a
    // deleted program, and resolving again fails until something is compiled.
    shader.FreeGLResources();
    EXPECT_FALSE(shader.SetUniform(0, 1.0f));
    EXPECT_FALSE(shader.ResolveUniforms({{"Level", GL_FLOAT}}));
}

}  // namespace

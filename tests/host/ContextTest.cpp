/*
 * Checks that the test context offers what the other GL tests build on: a core profile of at least
 * 4.1, loaded entry points, and survival of a second context.
 */
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "host/HostGL.h"

namespace host {
namespace {

using ContextTest = testing::GLTest;

TEST_F(ContextTest, IsCoreProfileOfAtLeast41WithEntryPointsLoaded) {
    EXPECT_TRUE(context_->MajorVersion() > 4 ||
                (context_->MajorVersion() == 4 && context_->MinorVersion() >= 1))
        << context_->Version();
    EXPECT_TRUE(context_->IsCoreProfile());
    // Entry points beyond GL 1.1 come from the loader, not from the library's exports.
    EXPECT_NE(glGenVertexArrays, nullptr);
    EXPECT_NE(glCreateShader, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Creating and destroying another context can change which one is current, so the first is made
// current again before it is queried.
TEST_F(ContextTest, SecondContextCoexistsAndFirstStaysUsable) {
    std::string error;
    auto second = GLContext::Create(&error);
    ASSERT_NE(second, nullptr) << error;
    second.reset();
    ASSERT_TRUE(context_->MakeCurrent());
    EXPECT_TRUE(context_->IsCoreProfile());
    EXPECT_FALSE(context_->Version().empty());
}

}  // namespace
}  // namespace host

// A fresh current GL context for each test that draws.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/GLContext.h"

namespace host::testing {

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        context_ = GLContext::Create(&error);
        ASSERT_NE(context_, nullptr) << error;
    }
    std::unique_ptr<GLContext> context_;
};

}  // namespace host::testing

// Loads the plug-in module as a host does, on one headless GL context per test program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MaskModel.h"
#include "host/GLContext.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "host/RenderTarget.h"

class PluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A host instance for a viewport of the given size; fails the test when creation fails.
    std::unique_ptr<host::Instance> Instantiate(int width, int height);
    std::unique_ptr<host::RenderTarget> Target(
        int width, int height, host::TargetFormat format = host::TargetFormat::Rgba32F);

    // Renders one frame and checks that it succeeded and left GL as the host expects.
    host::PixelsF Render(host::Instance& instance, host::RenderTarget& target);

    // Largest difference between the frame and the model, with the pixel where it occurs.
    struct Difference {
        float value = 0;
        int x = -1, y = -1;
    };
    static Difference CompareWithModel(const host::PixelsF& pixels, const MaskSettings& settings,
                                       const CoverageImage* texture = nullptr);

    // Writes every parameter of `settings` through plugMain.
    static void Apply(host::Instance& instance, const MaskSettings& settings);

    std::unique_ptr<host::Plugin> plugin;
    static std::unique_ptr<host::GLContext> context;
};

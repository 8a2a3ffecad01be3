/*
 * Runs the plug-in as a host would and measures its frames against the CPU model. One GL context
 * serves the whole process, while each test loads and initialises the module anew and shuts it
 * down at the end. A test makes an instance and a target, writes settings with Apply, draws with
 * Render and hands the pixels to CompareWithModel.
 */
#include "PluginFixture.h"

#include <algorithm>
#include <cmath>

using namespace host;

std::unique_ptr<GLContext> PluginTest::context;

void PluginTest::SetUpTestSuite() {
    // Runs once for each suite, derived fixtures included, so later suites reuse the context made
    // by the first.
    if (context) return;
    std::string error;
    context = GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->MakeCurrent());
}

void PluginTest::SetUp() {
    ASSERT_TRUE(context);
    std::string error;
    plugin = Plugin::Load(VELCORA_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_EQ(plugin->Initialise(), FF_SUCCESS);
}

void PluginTest::TearDown() {
    // TearDown also runs after a failed SetUp, when there may be no module to shut down.
    if (plugin) {
        EXPECT_EQ(plugin->Deinitialise(), FF_SUCCESS);
    }
    plugin.reset();
}

std::unique_ptr<Instance> PluginTest::Instantiate(int width, int height) {
    std::string error;
    const FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(width),
                                      static_cast<uint32_t>(height)};
    auto instance = plugin->Instantiate(viewport, &error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

std::unique_ptr<RenderTarget> PluginTest::Target(int width, int height, TargetFormat format) {
    std::string error;
    auto target = RenderTarget::Create(width, height, format, &error);
    EXPECT_TRUE(target) << error;
    if (target) target->Clear(0, 0, 0, 0);
    return target;
}

PixelsF PluginTest::Render(Instance& instance, RenderTarget& target) {
    target.Clear(0, 0, 0, 0);
    const FrameResult frame = instance.ProcessFrame(target);
    EXPECT_EQ(frame.result, FF_SUCCESS);
    EXPECT_EQ(frame.stateError, "");
    EXPECT_EQ(frame.glError, 0u);
    return target.ReadFloats();
}

// Returns the largest difference in any channel together with its pixel, so a test needs just one
// tolerance check.
PluginTest::Difference PluginTest::CompareWithModel(const PixelsF& pixels,
                                                    const MaskSettings& settings,
                                                    const CoverageImage* texture) {
    Difference worst;
    const float W = static_cast<float>(pixels.width);
    const float H = static_cast<float>(pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            // The model expects pixel centres, so pixel (0, 0) is evaluated at (0.5, 0.5).
            const auto expected = ModelPixel(settings, W, H, x + 0.5f, y + 0.5f, texture);
            const Rgba actual = pixels.At(x, y);
            const float got[4] = {actual.r, actual.g, actual.b, actual.a};
            for (int c = 0; c < 4; ++c) {
                const float d = std::fabs(got[c] - expected[c]);
                if (!(d <= worst.value)) worst = Difference{d, x, y};
            }
        }
    }
    return worst;
}

// Writes only what ParameterValues lists; other parameters, such as the mask file, keep the
// instance's current value.
void PluginTest::Apply(Instance& instance, const MaskSettings& s) {
    for (const auto& [index, value] : ParameterValues(s))
        EXPECT_EQ(instance.SetFloat(index, value), FF_SUCCESS);
}

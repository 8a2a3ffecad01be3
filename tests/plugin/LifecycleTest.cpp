// Making and ending instances, and what happens when their GL resources cannot be built.
#include "PluginFixture.h"

using namespace host;

TEST_F(PluginTest, InstancesAreMadeAndEndedSideBySide) {
    auto first = Instantiate(64, 32);
    auto second = Instantiate(32, 64);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->Handle(), second->Handle());
    auto target = Target(64, 32);
    Render(*first, *target);
    EXPECT_EQ(first->Deinstantiate(), FF_SUCCESS);
    EXPECT_EQ(second->Deinstantiate(), FF_SUCCESS);
    EXPECT_TRUE(plugin->Log().Lines().empty());
}

TEST_F(PluginTest, InstantiateWithoutViewportFails) {
    const FFMixed result = plugin->Call(FF_INSTANTIATE_GL, FFMixed{0});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(result.PointerValue), 0xFFFFFFFFu);
}

// Builds whose program cannot serve the plug-in, with the one line each leaves in the log.
struct UnusableProgram {
    const char* module;
    const char* logLine;
};

TEST_F(PluginTest, ProgramThatCannotServeFailsTheInstanceCleanly) {
    const UnusableProgram cases[] = {
        {VELCORA_BROKEN_PLUGIN_PATH, "Velcora: FEHLER - Shader kompiliert nicht"},
        // The program links, but a uniform the plug-in sets has another name in it.
        {VELCORA_MISNAMED_PLUGIN_PATH,
         "Velcora: FEHLER - Shader ohne passende Uniform: CornerRadius"},
    };
    for (const UnusableProgram& c : cases) {
        SCOPED_TRACE(c.module);
        std::string error;
        auto broken = Plugin::Load(c.module, &error);
        ASSERT_TRUE(broken) << error;
        ASSERT_EQ(broken->Initialise(), FF_SUCCESS);
        // InitGL releases what it built and the layer calls DeInitGL once more: both are harmless.
        const FFMixed result = broken->Call(FF_INSTANTIATE_GL, [] {
            static FFGLViewportStruct viewport{0, 0, 64, 64};
            FFMixed m;
            m.PointerValue = &viewport;
            return m;
        }());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(result.PointerValue), 0xFFFFFFFFu);
        EXPECT_EQ(broken->Log().Lines(), std::vector<std::string>{c.logLine});
        // The failed attempt left no GL state behind and the module still answers.
        EXPECT_EQ(broken->NumParameters(), 21u);
        EXPECT_EQ(broken->Deinitialise(), FF_SUCCESS);
    }
}

TEST_F(PluginTest, ZeroSizedViewportFailsTheFrameWithoutSideEffects) {
    auto instance = Instantiate(40, 30);
    auto target = Target(40, 30);
    for (const FFGLViewportStruct empty :
         {FFGLViewportStruct{0, 0, 0, 30}, FFGLViewportStruct{0, 0, 40, 0}}) {
        ASSERT_EQ(instance->Resize(empty), FF_SUCCESS);
        target->Clear(0.25f, 0.5f, 0.75f, 1.0f);
        const FrameResult frame = instance->ProcessFrame(*target);
        EXPECT_EQ(frame.result, FF_FAIL);
        EXPECT_EQ(frame.stateError, "");
        const PixelsF untouched = target->ReadFloats();
        EXPECT_FLOAT_EQ(untouched.At(0, 0).g, 0.5f) << "the frame drew nothing";
    }
    ASSERT_EQ(instance->Resize(target->Viewport()), FF_SUCCESS);
    const PixelsF pixels = Render(*instance, *target);
    EXPECT_LT(CompareWithModel(pixels, MaskSettings{}).value, 1e-4f);
}

TEST_F(PluginTest, DeinitialiseWhileInstancesLiveKeepsThemWorking) {
    auto instance = Instantiate(32, 32);
    auto target = Target(32, 32);
    EXPECT_EQ(plugin->Deinitialise(), FF_SUCCESS);
    Render(*instance, *target);
    EXPECT_EQ(plugin->NumParameters(), 21u) << "a later query builds the prototype again";
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

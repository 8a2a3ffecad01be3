// The SDK layer through plugMain, as a host drives it, with the layer's own test plug-in: the
// records the dispatcher answers from, how instances are made and ended, the host's events, and
// the failure patterns for bad calls, failing hooks and a failing factory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/GLContext.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "host/RenderTarget.h"

using namespace host;

namespace {

// These indices must stay in the order of the same enum in TestPlugin.cpp, since a parameter is
// known to the host only by its number. kCount is also the first index that is out of range, which
// the tests for bad calls use.
enum : uint32_t { kLevel, kSwitch, kChoice, kFile, kColour, kThrow, kCount };

class LayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The context is static and is not reset here, so a repeated run of the suite keeps the
        // one it has.
        if (context) return;
        std::string error;
        context = GLContext::Create(&error);
        ASSERT_TRUE(context) << error;
    }
    // Every test loads and initialises the plug-in anew. A fatal failure here skips the test body,
    // but TearDown still runs, hence its check for a null plug-in.
    void SetUp() override {
        ASSERT_TRUE(context && context->MakeCurrent());
        std::string error;
        plugin = Plugin::Load(FFGL_TEST_PLUGIN_PATH, &error);
        ASSERT_TRUE(plugin) << error;
        ASSERT_EQ(plugin->Initialise(), FF_SUCCESS);
    }
    void TearDown() override {
        if (plugin) {
            EXPECT_EQ(plugin->Deinitialise(), FF_SUCCESS);
        }
    }

    // The viewport starts at the origin. The width matters to the caller: TestPlugin's InitGL
    // fails for a width of 13, so other tests must avoid it.
    std::unique_ptr<Instance> Instantiate(uint32_t width, uint32_t height) {
        return plugin->Instantiate(FFGLViewportStruct{0, 0, width, height});
    }

    static std::unique_ptr<GLContext> context;
    std::unique_ptr<Plugin> plugin;
};

std::unique_ptr<GLContext> LayerTest::context;

// The answers expected for one parameter. Empty lists mean that the host must be told a count of
// zero.
struct Record {
    const char* name;
    uint32_t type;
    float defaultValue;  // text parameters: none
    RangeStruct range;
    std::vector<std::pair<std::string, float>> elements;
    std::vector<std::string> extensions;
    const char* group;
    uint32_t visible;
};

TEST_F(LayerTest, RecordsAreAnsweredAsDeclared) {
    // Rows stand in enum order, as the loop uses the parameter index to pick one. Only "Level" is
    // given a range in TestPlugin; the others expect 0 to 1, even "Choice", whose element "Two"
    // has the value 2.
    const Record records[kCount] = {
        {"Level", FF_TYPE_STANDARD, 0.25f, {-2, 8}, {}, {}, "", 1},
        {"Switch", FF_TYPE_BOOLEAN, 0, {0, 1}, {}, {}, "", 1},
        {"Choice", FF_TYPE_OPTION, 2, {0, 1}, {{"Zero", 0}, {"Half", 0.5f}, {"Two", 2}}, {}, "", 0},
        {"File", FF_TYPE_FILE, 0, {0, 1}, {}, {"png", "svg"}, "", 1},
        {"Colour", FF_TYPE_RED, 0.75f, {0, 1}, {}, {}, "Group", 1},
        {"Throw", FF_TYPE_BOOLEAN, 0, {0, 1}, {}, {}, "", 1},
    };
    ASSERT_EQ(plugin->NumParameters(), kCount);
    for (uint32_t index = 0; index < kCount; ++index) {
        const Record& r = records[index];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(plugin->ParameterName(index), r.name);
        EXPECT_EQ(plugin->ParameterType(index), r.type);
        if (r.type == FF_TYPE_FILE) {
            EXPECT_EQ(plugin->ParameterDefaultText(index), "start.png");
        } else {
            // Exact comparison works because 0.25, 0.75 and the whole numbers have exact float
            // representations.
            EXPECT_EQ(plugin->ParameterDefaultFloat(index), r.defaultValue);
        }
        const auto range = plugin->ParameterRange(index);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->min, r.range.min);
        EXPECT_EQ(range->max, r.range.max);
        // A wrong count has to stop the test here, or the loop below would ask for elements the
        // plug-in does not have.
        ASSERT_EQ(plugin->NumParameterElements(index), r.elements.size());
        for (uint32_t e = 0; e < r.elements.size(); ++e) {
            EXPECT_EQ(plugin->ParameterElementName(index, e), r.elements[e].first);
            EXPECT_EQ(plugin->ParameterElementValue(index, e), r.elements[e].second);
        }
        ASSERT_EQ(plugin->NumFileExtensions(index), r.extensions.size());
        for (uint32_t e = 0; e < r.extensions.size(); ++e)
            EXPECT_EQ(plugin->FileExtension(index, e), r.extensions[e]);
        // The substitute text keeps a missing answer apart from an empty one: a parameter without
        // a group must answer with "".
        EXPECT_EQ(plugin->ParameterGroup(index).value_or("(none)"), r.group);
        EXPECT_EQ(plugin->ParameterVisibility(index), r.visible);
    }
}

TEST_F(LayerTest, IdentityAndCapabilitiesComeFromTheInfoRecordAndThePrototype) {
    const auto info = plugin->Info();
    ASSERT_TRUE(info);
    // The identifier is exactly four characters, so the length is passed instead of relying on a
    // terminator.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "FTST");
    // The expected name is 15 characters long; whatever follows it in the field is not compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->PluginName)).substr(0, 15),
              "FFGL layer test");
    EXPECT_EQ(info->PluginType, static_cast<uint32_t>(FF_SOURCE));
    const auto extended = plugin->GetExtendedInfo();
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->majorVersion, 3u);
    EXPECT_EQ(extended->minorVersion, 4u);
    EXPECT_EQ(extended->description, "The SDK layer's test plug-in");
    EXPECT_EQ(plugin->Caps(FF_CAP_SET_TIME), static_cast<uint32_t>(FF_TRUE));
    EXPECT_EQ(plugin->Caps(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), static_cast<uint32_t>(FF_TRUE));
    // Both zeros come from SetMinInputs(0) and SetMaxInputs(0) in the prototype's constructor.
    EXPECT_EQ(plugin->Caps(FF_CAP_MINIMUM_INPUT_FRAMES), 0u);
    EXPECT_EQ(plugin->Caps(FF_CAP_MAXIMUM_INPUT_FRAMES), 0u);
    // An unknown capability is answered with "false", not with FF_FAIL as an unknown function code
    // is.
    EXPECT_EQ(plugin->Caps(12345), static_cast<uint32_t>(FF_FALSE));
}

TEST_F(LayerTest, InstancesStartFromTheDefaultsWrittenThroughTheHooks) {
    auto instance = Instantiate(8, 8);
    ASSERT_TRUE(instance);
    EXPECT_EQ(plugin->Log().TakeLines(), std::vector<std::string>{"InitGL"});
    // TestPlugin's own values start at zero and its file text empty, so these answers can only be
    // right if the layer has passed the declared defaults through the set hooks.
    EXPECT_EQ(instance->GetFloat(kLevel), 0.25f);
    EXPECT_EQ(instance->GetFloat(kChoice), 2.0f);
    EXPECT_EQ(instance->GetFloat(kColour), 0.75f);
    EXPECT_EQ(instance->GetText(kFile), "start.png");
    EXPECT_EQ(instance->Display(kLevel), "0.25");
    EXPECT_EQ(instance->Display(kFile), "start.png");

    ASSERT_EQ(instance->SetFloat(kLevel, 0.5f), FF_SUCCESS);
    auto target = RenderTarget::Create(8, 8, TargetFormat::Rgba32F, nullptr);
    ASSERT_TRUE(target);
    const FrameResult frame = instance->ProcessFrame(*target);
    EXPECT_EQ(frame.result, FF_SUCCESS);
    EXPECT_EQ(frame.stateError, "");
    // The frame is one clear to (Level, 0, 0, 1), so any pixel will do, and its red is the 0.5
    // just set.
    EXPECT_FLOAT_EQ(target->ReadFloats().At(3, 3).r, 0.5f);

    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
    // Taking the lines also removes them from the log, so "InitGL" from above does not show up
    // again.
    EXPECT_EQ(plugin->Log().TakeLines(), std::vector<std::string>{"DeInitGL"});
}

// The instance's pending events, collected as a host does (count, then fetch).
std::vector<ParamEventStruct> Events(Instance& instance) {
    auto events = instance.ParameterEvents();
    EXPECT_TRUE(events) << "the collection failed";
    // A failed collection becomes an empty list so that the caller can go on; the expectation
    // above has already failed the test by then.
    return events.value_or(std::vector<ParamEventStruct>{});
}

TEST_F(LayerTest, VisibilityChangesReachTheHostOnceAsEvents) {
    auto instance = Instantiate(8, 8);
    ASSERT_TRUE(instance);
    // Writing the default 0 to "Switch" also runs SetParamVisibility with the event requested, but
    // "Choice" is hidden already, so nothing changes and nothing is raised.
    EXPECT_TRUE(Events(*instance).empty()) << "declaring and writing defaults raise no event";

    // 1.0 is above the hook's threshold of 0.5, so the plug-in shows "Choice" from inside
    // SetFloatParameter. The event therefore names kChoice, not the parameter the host has set.
    ASSERT_EQ(instance->SetFloat(kSwitch, 1.0f), FF_SUCCESS);
    const auto shown = Events(*instance);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].ParameterNumber, kChoice);
    EXPECT_EQ(shown[0].eventFlags, FF_EVENT_FLAG_VISIBILITY);
    EXPECT_EQ(instance->Visibility(kChoice), 1u);
    EXPECT_EQ(plugin->ParameterVisibility(kChoice), 0u) << "the prototype keeps its own records";

    EXPECT_TRUE(Events(*instance).empty()) << "collecting clears the flags";
    ASSERT_EQ(instance->SetFloat(kSwitch, 1.0f), FF_SUCCESS);
    EXPECT_TRUE(Events(*instance).empty()) << "no change, no event";
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

TEST_F(LayerTest, BadCallsGetTheFailurePattern) {
    EXPECT_EQ(plugin->CallUInt(9999, 0), FF_FAIL) << "unknown code";
    EXPECT_EQ(plugin->CallUInt(FF_PROCESS_OPENGL, 0), FF_FAIL) << "instance call without instance";
    EXPECT_EQ(plugin->CallUInt(FF_GET_PARAMETER_NAME, kCount), FF_FAIL) << "text answer, bad index";
    // The type query has no separate error channel, so the failure value arrives in place of a
    // type.
    EXPECT_EQ(plugin->ParameterType(kCount), FF_FAIL);
    EXPECT_EQ(plugin->CallPointer(FF_GET_RANGE, nullptr), FF_FAIL);
    EXPECT_EQ(plugin->CallPointer(FF_INSTANTIATE_GL, nullptr), FF_FAIL);

    auto instance = Instantiate(8, 8);
    ASSERT_TRUE(instance);
    // The raw handle lets the test send instance calls with a null argument, which the wrapper's
    // own methods would fill in.
    void* handle = instance->Handle();
    EXPECT_EQ(plugin->CallPointer(FF_SET_PARAMETER, nullptr, handle), FF_FAIL);
    EXPECT_EQ(plugin->CallPointer(FF_PROCESS_OPENGL, nullptr, handle), FF_FAIL);
    EXPECT_EQ(plugin->CallPointer(FF_SET_TIME, nullptr, handle), FF_FAIL);
    EXPECT_EQ(plugin->CallPointer(FF_RESIZE, nullptr, handle), FF_FAIL);
    EXPECT_EQ(instance->SetFloat(kCount, 1.0f), FF_FAIL) << "no such parameter";
    // The refused calls must leave the instance intact, so it still ends normally.
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

TEST_F(LayerTest, FailingInitGLEndsTheInstanceWithDeInitGL) {
    EXPECT_FALSE(Instantiate(13, 8));
    // InitGL logs before it checks the width, so its line appears although it fails. DeInitGL must
    // follow, giving the plug-in the chance to release what a partial InitGL had made.
    EXPECT_EQ(plugin->Log().TakeLines(), (std::vector<std::string>{"InitGL", "DeInitGL"}));
    EXPECT_TRUE(Instantiate(14, 8)) << "the module still makes instances";
}

TEST_F(LayerTest, ThrowingHookFailsTheCallAndNothingElse) {
    auto instance = Instantiate(8, 8);
    ASSERT_TRUE(instance);
    auto target = RenderTarget::Create(8, 8, TargetFormat::Rgba32F, nullptr);
    ASSERT_TRUE(target);
    ASSERT_EQ(instance->SetFloat(kThrow, 1.0f), FF_SUCCESS);
    // The hook throws before its first GL call. The exception must not cross plugMain into the
    // host; it becomes FF_FAIL.
    EXPECT_EQ(instance->ProcessFrame(*target).result, FF_FAIL);
    ASSERT_EQ(instance->SetFloat(kThrow, 0.0f), FF_SUCCESS);
    // The same instance has to draw again once the switch is off, so a throw must not end or
    // disable it.
    EXPECT_EQ(instance->ProcessFrame(*target).result, FF_SUCCESS);
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

TEST_F(LayerTest, FactoryThatFailsLeavesOnlyTheIdentity) {
    std::string error;
    // This second module is loaded beside the fixture's. TearDown ends only the fixture's, so the
    // test must deinitialise this one itself.
    auto broken = Plugin::Load(FFGL_TEST_NO_FACTORY_PATH, &error);
    ASSERT_TRUE(broken) << error;
    EXPECT_EQ(broken->Initialise(), FF_FAIL);
    // Parameter records live in the prototype, which the factory did not deliver, so there is not
    // even a count to give.
    EXPECT_EQ(broken->NumParameters(), FF_FAIL);
    EXPECT_FALSE(broken->ParameterName(0));
    EXPECT_EQ(broken->Caps(FF_CAP_SET_TIME), static_cast<uint32_t>(FF_FALSE));
    EXPECT_FALSE(broken->Instantiate(FFGLViewportStruct{0, 0, 8, 8}));
    // The identity comes from the static info record, which needs no object from the factory.
    ASSERT_TRUE(broken->Info());
    EXPECT_EQ(std::string(broken->Info()->PluginUniqueID, 4), "FTST");
    EXPECT_EQ(broken->Deinitialise(), FF_SUCCESS);
}

}  // namespace

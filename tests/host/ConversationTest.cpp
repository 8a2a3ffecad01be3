// The typed conversation against the fixture module: each call must carry its input the way
// the binary interface lays it out and read the answer back the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "GLTestContext.h"
#include "ReadableTestName.h"
#include "host/DeclaredParameters.h"
#include "host/Instance.h"
#include "host/Mixed.h"
#include "host/Plugin.h"
#include "host/RenderTarget.h"

namespace host {
namespace {

// Drives a small fixture module through the host's Plugin, Instance, RenderTarget and LogSink
// classes and compares each answer with values known in advance. ConversationTest loads and
// initialises the module anew for every test; a test then queries the module directly or makes an
// instance, sets parameters, draws a frame and reads back pixels, events or log lines. Instances
// are locals of the test body, so they are gone before TearDown deinitialises the module. Load
// failures and log sinks are tested apart from that fixture. These constants are positions in the
// module's parameter table, so they must follow its declared order.
constexpr uint32_t kLevel = 0, kMode = 1, kFile = 2, kLeak = 3;

class ConversationTest : public testing::GLTest {
protected:
    void SetUp() override {
        testing::GLTest::SetUp();
        std::string error;
        plugin_ = Plugin::Load(VELCORA_HOST_FIXTURE_MODULE, &error);
        ASSERT_NE(plugin_, nullptr) << error;
        ASSERT_EQ(plugin_->Initialise(), FF_SUCCESS);
    }
    // GoogleTest runs this even after a fatal failure in SetUp, so plugin_ can be null when the
    // load failed.
    void TearDown() override {
        if (plugin_) plugin_->Deinitialise();
    }
    // Uses EXPECT because ASSERT macros only compile in functions that return void. A failure
    // therefore still returns null, and a test that dereferences the result must assert it first.
    std::unique_ptr<Instance> MakeInstance(uint32_t width = 4, uint32_t height = 4) {
        std::string error;
        auto instance = plugin_->Instantiate({0, 0, width, height}, &error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }
    std::unique_ptr<Plugin> plugin_;
};

TEST_F(ConversationTest, IdentityIsCopiedFromTheRecords) {
    auto info = plugin_->Info();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // The identifier is four characters with no terminator, so the length is given explicitly.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "HFix");
    EXPECT_STREQ(info->PluginName, "Host fixture");
    EXPECT_EQ(info->PluginType, FF_SOURCE);
    auto extended = plugin_->GetExtendedInfo();
    ASSERT_TRUE(extended.has_value());
    EXPECT_EQ(extended->majorVersion, 1u);
    EXPECT_EQ(extended->minorVersion, 3u);
    EXPECT_EQ(extended->description, "Fixture for host tests");
    EXPECT_EQ(extended->about, "Velcora");
    EXPECT_EQ(plugin_->Caps(FF_CAP_SET_TIME), FF_TRUE);
    EXPECT_EQ(plugin_->Caps(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), FF_FALSE);
}

TEST_F(ConversationTest, DeclaredParametersGatherEveryQuery) {
    std::vector<ParameterDescription> table = DescribeParameters(*plugin_);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[kLevel].label, "Level");
    EXPECT_EQ(table[kLevel].type, FF_TYPE_STANDARD);
    EXPECT_EQ(table[kLevel].defaultNumber, 0.5f);
    ASSERT_TRUE(table[kLevel].range.has_value());
    EXPECT_EQ(table[kLevel].range->max, 2.0f);
    EXPECT_EQ(table[kLevel].group, "Look");
    EXPECT_EQ(table[kMode].elements.size(), 2u);
    EXPECT_EQ(table[kMode].elements[1].name, "Beta");
    EXPECT_EQ(table[kMode].elements[1].value, 1.0f);
    // A text parameter reports its default through defaultText and has no numeric range, which is
    // why range must be empty rather than hold zeros.
    EXPECT_TRUE(table[kFile].textValued);
    EXPECT_EQ(table[kFile].defaultText, "");
    EXPECT_EQ(table[kFile].fileExtensions, (std::vector<std::string>{"png", "svg"}));
    EXPECT_FALSE(table[kFile].range.has_value());
    EXPECT_FALSE(table[kLeak].visible);
    EXPECT_EQ(table[kLeak].group, "");
}

TEST_F(ConversationTest, BadIndexesReadAsFailures) {
    // The table has four entries, so 99 is out of range. Queries with an optional result give
    // nullopt, while the type query has to use the FF_FAIL code itself.
    EXPECT_EQ(plugin_->ParameterName(99), std::nullopt);
    EXPECT_EQ(plugin_->ParameterType(99), FF_FAIL);
    EXPECT_EQ(plugin_->ParameterDefaultFloat(99), std::nullopt);
    EXPECT_EQ(plugin_->ParameterRange(99), std::nullopt);
    // Both lists hold two entries, at 0 and 1, so index 2 is the first one past the end.
    EXPECT_EQ(plugin_->ParameterElementName(kMode, 2), std::nullopt);
    EXPECT_EQ(plugin_->FileExtension(kFile, 2), std::nullopt);
    EXPECT_EQ(plugin_->ParameterGroup(99), std::nullopt);
    // Per-instance calls without an instance fail.
    EXPECT_EQ(plugin_->Call(FF_GET_PARAMETER, MixedFromUInt(kLevel), nullptr).UIntValue, FF_FAIL);
}

TEST_F(ConversationTest, ValuesTravelBothWaysAndRaiseEvents) {
    auto instance = MakeInstance();
    ASSERT_NE(instance, nullptr);
    // Collecting before any change shows that a new instance has nothing pending, so the event
    // found later must come from the calls in between.
    auto none = instance->ParameterEvents();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    EXPECT_EQ(instance->SetFloat(kLevel, 0.75f), FF_SUCCESS);
    EXPECT_EQ(instance->GetFloat(kLevel), 0.75f);
    // The text is the raw value times 100, not its share of the range: with a maximum of 2, 0.75
    // would otherwise read as about 38%.
    EXPECT_EQ(instance->Display(kLevel), "75%");
    EXPECT_EQ(instance->DisplayName(kLevel), "Brightness");
    EXPECT_EQ(instance->SetText(kFile, "/tmp/mask.png"), FF_SUCCESS);
    EXPECT_EQ(instance->GetText(kFile), "/tmp/mask.png");
    // A null text is accepted and clears the value; it reads back as an empty string.
    EXPECT_EQ(instance->SetText(kFile, nullptr), FF_SUCCESS);
    EXPECT_EQ(instance->GetText(kFile), "");
    // The declared table lists this parameter as hidden, yet the instance answers 1, so the answer
    // must come from the instance and not from the table.
    EXPECT_EQ(instance->Visibility(kLeak), 1u);
    EXPECT_EQ(instance->SetTime(1.5), FF_SUCCESS);
    EXPECT_EQ(instance->Resize({0, 0, 8, 2}), FF_SUCCESS);
    EXPECT_EQ(instance->Viewport().width, 8u);

    auto events = instance->ParameterEvents();
    ASSERT_TRUE(events.has_value());
    // Two text changes, a time and a resize also happened since the last collection, but only the
    // float change is expected to raise an event.
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].ParameterNumber, kLevel);
    EXPECT_EQ((*events)[0].eventFlags, FF_EVENT_FLAG_VALUE);
    auto collected = instance->ParameterEvents();
    ASSERT_TRUE(collected.has_value());
    EXPECT_TRUE(collected->empty()) << "collecting clears the flags";

    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
    EXPECT_EQ(instance->Handle(), nullptr);
}

TEST_F(ConversationTest, FrameDrawsIntoTheHostFramebuffer) {
    // A float target stores 0.25 exactly. With 8 bits per channel it would come back as 64/255,
    // about 0.251, and the exact comparison would fail.
    auto target = RenderTarget::Create(4, 2, TargetFormat::Rgba32F);
    ASSERT_NE(target, nullptr);
    auto instance = MakeInstance(4, 2);
    ASSERT_NE(instance, nullptr);
    instance->SetFloat(kLevel, 0.25f);
    FrameResult frame = instance->ProcessFrame(*target);
    EXPECT_EQ(frame.result, FF_SUCCESS);
    EXPECT_EQ(frame.stateError, "");
    EXPECT_EQ(frame.glError, 0u);
    // This is the corner pixel farthest from the origin of the 4 x 2 target, so a draw that covers
    // too small an area is noticed.
    Rgba pixel = target->ReadFloats().At(3, 1);
    EXPECT_EQ(pixel.r, 0.25f);
    EXPECT_EQ(pixel.a, 1.0f);
}

TEST_F(ConversationTest, FrameRecordsALeakedBinding) {
    auto target = RenderTarget::Create(4, 4, TargetFormat::Rgba8);
    ASSERT_NE(target, nullptr);
    auto instance = MakeInstance();
    ASSERT_NE(instance, nullptr);
    // A frame without the leak comes first, to show that the recorded error starts empty and that
    // the later one carries the right frame number.
    instance->ProcessFrame(*target);
    EXPECT_EQ(instance->FirstStateError(), "");
    instance->SetFloat(kLeak, 1.0f);
    FrameResult frame = instance->ProcessFrame(*target);
    EXPECT_NE(frame.stateError.find("GL_TEXTURE_2D"), std::string::npos) << frame.stateError;
    EXPECT_EQ(instance->LastFrame().stateError, frame.stateError);
    // rfind with position 0 matches only at the start of the text. Frames count from 1, so the
    // leaking second call is "frame 2".
    EXPECT_EQ(instance->FirstStateError().rfind("frame 2: ", 0), 0u) << instance->FirstStateError();
    EXPECT_EQ(instance->FrameCount(), 2);
}

TEST_F(ConversationTest, LogLinesAreCollectedPerModuleAndCleared) {
    auto instance = MakeInstance();
    ASSERT_NE(instance, nullptr);
    // Lines and Contains leave the log as it is; TakeLines returns the lines and empties it, so it
    // has to come last.
    EXPECT_EQ(plugin_->Log().Lines(), (std::vector<std::string>{"fixture: instantiated"}));
    EXPECT_TRUE(plugin_->Log().Contains("instantiated"));
    EXPECT_EQ(plugin_->Log().TakeLines().size(), 1u);
    EXPECT_TRUE(plugin_->Log().Lines().empty());
}

// A copy of the module under another name is a second module with its own log callback; each
// Plugin must receive only its own module's lines.
TEST_F(ConversationTest, TwoModulesKeepTheirLogsApart) {
    std::string copyPath = ::testing::TempDir() + "host-fixture-copy.so";
    {
        // The inner scope closes both streams, so the copy is completely written before it is
        // loaded.
        std::ifstream source(VELCORA_HOST_FIXTURE_MODULE, std::ios::binary);
        std::ofstream copy(copyPath, std::ios::binary | std::ios::trunc);
        copy << source.rdbuf();
    }
    std::string error;
    auto second = Plugin::Load(copyPath, &error);
    ASSERT_NE(second, nullptr) << error;
    ASSERT_EQ(second->Initialise(), FF_SUCCESS);

    auto fromSecond = second->Instantiate({0, 0, 4, 4}, &error);
    ASSERT_NE(fromSecond, nullptr) << error;
    EXPECT_EQ(second->Log().Lines().size(), 1u);
    EXPECT_TRUE(plugin_->Log().Lines().empty());

    auto fromFirst = MakeInstance();
    EXPECT_EQ(plugin_->Log().Lines().size(), 1u);
    EXPECT_EQ(second->Log().Lines().size(), 1u);

    // The order matters: the instance needs its module still initialised and loaded, and the
    // copied file is removed only after the module is released.
    fromSecond.reset();
    second->Deinitialise();
    second.reset();
    std::remove(copyPath.c_str());
}

TEST_F(ConversationTest, InstantiateFailureIsReported) {
    plugin_->Deinitialise();  // the fixture refuses instances when not initialised
    std::string error;
    EXPECT_EQ(plugin_->Instantiate({0, 0, 4, 4}, &error), nullptr);
    EXPECT_NE(error.find("instantiate"), std::string::npos);
}

struct LoadFailure {
    // Only a fragment of the message is compared, since the rest may hold the system loader's own
    // wording.
    const char* path;
    const char* errorFragment;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadFailure.
void PrintTo(const LoadFailure& c, std::ostream* os) {
    *os << c.path;
}

class ModuleLoadFailure : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(ModuleLoadFailure, GivesCleanErrorText) {
    std::string error;
    EXPECT_EQ(Plugin::Load(GetParam().path, &error), nullptr);
    EXPECT_NE(error.find(GetParam().errorFragment), std::string::npos) << error;
}

// The first path fails in the loader itself. The second is a real library that loads, so the
// failure comes from the later search for the entry point.
INSTANTIATE_TEST_SUITE_P(Paths, ModuleLoadFailure,
                         ::testing::Values(LoadFailure{"/nonexistent/Velcora.so",
                                                       "cannot load plug-in /nonexistent"},
                                           LoadFailure{"libm.so.6", "no plugMain export"}),
                         tests::names::PrintedCaseName());

// The callback receives only the text and nothing that names its owner, so each sink needs a
// function pointer of its own to keep lines apart.
TEST(LogSinkSlots, SinksAreDistinctAndReleased) {
    auto a = LogSink::Claim();
    auto b = LogSink::Claim();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->Callback(), b->Callback());
    char text[] = "to a only";
    a->Callback()(text);
    // A null line is recorded as an empty one, not skipped.
    a->Callback()(nullptr);
    EXPECT_EQ(a->Lines(), (std::vector<std::string>{"to a only", ""}));
    EXPECT_TRUE(b->Lines().empty());
    // The pointer is copied before the release because a module may keep its callback longer than
    // the sink lives.
    FFGLLogCallbackFn stale = b->Callback();
    b.reset();
    stale(text);  // a line after release is dropped, not delivered to a later owner
    auto c = LogSink::Claim();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Lines().empty());
}

}  // namespace
}  // namespace host

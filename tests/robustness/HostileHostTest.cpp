// Hosts that call plugMain wrongly: missing instances, null records and texts, indices and
// element numbers out of range, empty string buffers and event buffers, frames that cannot be
// drawn, absurd viewports, de-initialising under live instances, and a log callback that changes
// on another thread while frames log. Every call answers its documented result or FF_FAIL.
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "MaskOptions.h"
#include "RobustnessFixture.h"
#include "host/Mixed.h"

using namespace host;
using namespace tests::images;

namespace {

// FF_FAIL as a number and the failure pattern of a pointer call are the same eight bytes.
constexpr uint64_t kFail = 0xFFFFFFFFull;
// Success is compared over the full 64 bits as well, so an answer that is right in its low half
// but leaves stray bits above it still fails the row.
constexpr uint64_t kSuccess = 0;
// Indices 0 to 20 are in use, the highest being the one the last test writes with SetFloat(20,
// ...).
constexpr uint32_t kBadIndex = 21;  // one past the last parameter

// One row of the table: which code to call, with a live instance or a null handle, and the exact
// bits the call must answer. The input is a function rather than a finished value, so the record
// behind a pointer is made when the row runs and not when the table is built.
struct Call {
    const char* what;
    uint32_t code;
    bool withInstance;
    std::function<FFMixed()> input;
    // Compared with BitsOfMixed of the result, so one field serves numbers, pointers and floats: 0
    // stands for FF_SUCCESS, for a count of none, or for the bits of 0.0f, depending on the code.
    uint64_t expected;
};

// For codes whose input does not matter. Rows name it without parentheses because it is itself the
// input function, while Null(), Value() and Pointer() are called to make one.
FFMixed None() {
    return MixedFromUInt(0);
}
// Makes an input function that answers the address of a T holding the given record. The record is
// taken by value and captured, so rows may be built from locals of Table() or from temporaries.
template <typename T>
std::function<FFMixed()> Pointer(T record) {
    // Each call gets a fresh copy of the record, so a call that writes into it changes nothing
    // for the next one.
    return [record]() mutable {
        // The address has to outlive the lambda, which rules out an ordinary local. There is one
        // storage per T and thread, shared by all rows with the same record type: a pointer is
        // good until the next input of that type is made, which is enough because rows run one
        // after another.
        static thread_local T storage;
        // Assigned on each call and not in the declaration, since a static's initialiser runs once
        // and would leave the first row's record in place for every later row of this type.
        storage = record;
        return MixedFromPointer(&storage);
    };
}
// A null record pointer, for codes that expect the address of a struct.
std::function<FFMixed()> Null() {
    return [] { return MixedFromPointer(nullptr); };
}
// A plain number as input, such as a parameter index or a capability.
std::function<FFMixed()> Value(uint32_t value) {
    return [value] { return MixedFromUInt(value); };
}

// Static storage, because the rows keep the bare address after Table() has returned. Its contents
// are not checked; the rows that use it look only at the call's result.
char gBuffer[64];
// Address and capacity are separate arguments so that they can contradict each other: a real
// buffer of 0 bytes, or a null address that claims 16.
GetStringStruct StringQuery(uint32_t index, char* address, uint32_t maxToWrite) {
    GetStringStruct query{};
    query.parameterNumber = index;
    query.stringBuffer.address = address;
    query.stringBuffer.maxToWrite = maxToWrite;
    return query;
}

// Stores the value as a float in the mixed field. The row that writes a null file path fills the
// same field with a pointer, so it builds its record by hand.
SetParameterStruct FloatWrite(uint32_t index, float value) {
    SetParameterStruct set{};
    set.ParameterNumber = index;
    set.NewParameterValue = MixedFromFloat(value);
    return set;
}

// Rows run top to bottom against one shared instance, so what an accepted write changes is still
// in force for the rows after it. Rows marked false pass a null handle: for per-instance codes
// that is the error under test, for plug-in-wide queries it is the normal call. Where 0 is written
// out instead of kSuccess, the answer is a count, a usage or a value and not a status.
std::vector<Call> Table() {
    const ProcessOpenGLStruct frame{};
    const FFGLViewportStruct viewport{0, 0, 64, 48};
    // The type is part of the input: Pointer deduces T from it, and the time call passes the
    // address of a double. A float here would hand over four bytes where eight are read.
    const double time = 1.5;
    const SetBeatinfoStruct beat{120.0f, 0.25f};
    const SetHostinfoStruct host{"Test", "1"};
    return {
        // Per-instance codes without an instance.
        {"display without instance", FF_GET_PARAMETER_DISPLAY, false, Value(0), kFail},
        {"set without instance", FF_SET_PARAMETER, false, Pointer(FloatWrite(1, 5.0f)), kFail},
        {"get without instance", FF_GET_PARAMETER, false, Value(1), kFail},
        {"input status without instance", FF_GET_INPUT_STATUS, false, Value(0), kFail},
        {"frame without instance", FF_PROCESS_OPENGL, false, Pointer(frame), kFail},
        {"deinstantiate without instance", FF_DEINSTANTIATE_GL, false, Value(0), kFail},
        {"time without instance", FF_SET_TIME, false, Pointer(time), kFail},
        {"connect without instance", FF_CONNECT, false, Value(0), kFail},
        {"disconnect without instance", FF_DISCONNECT, false, Value(0), kFail},
        {"resize without instance", FF_RESIZE, false, Pointer(viewport), kFail},
        {"element value write without instance", FF_SET_PARAMETER_ELEMENT_VALUE, false,
         Pointer(SetParameterElementValueStruct{0, 0, MixedFromUInt(0)}), kFail},
        {"beat without instance", FF_SET_BEATINFO, false, Pointer(beat), kFail},
        {"host info without instance", FF_SET_HOSTINFO, false, Pointer(host), kFail},
        {"sample rate without instance", FF_SET_SAMPLERATE, false, Value(48000), kFail},
        {"events without instance", FF_GET_PARAMETER_EVENTS, false,
         Pointer(GetParamEventsStruct{0, nullptr}), kFail},
        {"enable capability without instance", FF_ENABLE_PLUGIN_CAP, false, Value(16), kFail},
        {"display name without instance", FF_GET_PARAM_DISPLAY_NAME, false,
         Pointer(StringQuery(1, gBuffer, sizeof gBuffer)), kFail},

        // Null records.
        {"set with null record", FF_SET_PARAMETER, true, Null(), kFail},
        {"frame with null record", FF_PROCESS_OPENGL, true, Null(), kFail},
        {"time with null record", FF_SET_TIME, true, Null(), kFail},
        {"resize with null record", FF_RESIZE, true, Null(), kFail},
        {"element value write with null record", FF_SET_PARAMETER_ELEMENT_VALUE, true, Null(),
         kFail},
        {"beat with null record", FF_SET_BEATINFO, true, Null(), kFail},
        {"host info with null record", FF_SET_HOSTINFO, true, Null(), kFail},
        {"events with null record", FF_GET_PARAMETER_EVENTS, true, Null(), kFail},
        {"display name with null record", FF_GET_PARAM_DISPLAY_NAME, true, Null(), kFail},
        {"instantiate with null viewport", FF_INSTANTIATE_GL, false, Null(), kFail},
        {"element name with null record", FF_GET_PARAMETER_ELEMENT_NAME, false, Null(), kFail},
        {"element value with null record", FF_GET_PARAMETER_ELEMENT_VALUE, false, Null(), kFail},
        {"range with null record", FF_GET_RANGE, false, Null(), kFail},
        {"thumbnail with null record", FF_GET_THUMBNAIL, false, Null(), kFail},
        {"file extension with null record", FF_GET_FILE_PARAMETER_EXTENSION, false, Null(), kFail},
        {"group with null record", FF_GET_PARAM_GROUP, false, Null(), kFail},

        // Null texts: the file parameter takes null as the empty path, host info as no name.
        {"file path null", FF_SET_PARAMETER, true,
         Pointer(SetParameterStruct{17, MixedFromPointer(nullptr)}), kSuccess},
        {"host info with null texts", FF_SET_HOSTINFO, true,
         Pointer(SetHostinfoStruct{nullptr, nullptr}), kSuccess},

        // Indices and element numbers out of range.
        {"name of index 21", FF_GET_PARAMETER_NAME, false, Value(kBadIndex), kFail},
        {"name of the largest index", FF_GET_PARAMETER_NAME, false, Value(0xFFFFFFFFu), kFail},
        {"default of index 21", FF_GET_PARAMETER_DEFAULT, false, Value(kBadIndex), kFail},
        {"type of index 21", FF_GET_PARAMETER_TYPE, false, Value(kBadIndex), kFail},
        {"usage of index 21", FF_GET_PARAMETER_USAGE, false, Value(kBadIndex), 0},
        {"element count of index 21", FF_GET_NUM_PARAMETER_ELEMENTS, false, Value(kBadIndex), 0},
        {"element count of index 21 on the instance", FF_GET_NUM_PARAMETER_ELEMENTS, true,
         Value(kBadIndex), 0},
        {"element 7 of Position", FF_GET_PARAMETER_ELEMENT_NAME, false,
         Pointer(GetParameterElementNameStruct{0, 7}), kFail},
        {"element 0 of index 21", FF_GET_PARAMETER_ELEMENT_NAME, true,
         Pointer(GetParameterElementNameStruct{kBadIndex, 0}), kFail},
        {"element of a value parameter", FF_GET_PARAMETER_ELEMENT_NAME, false,
         Pointer(GetParameterElementNameStruct{1, 0}), kFail},
        {"largest element number", FF_GET_PARAMETER_ELEMENT_VALUE, true,
         Pointer(GetParameterElementNameStruct{0, 0xFFFFFFFFu}), kFail},
        {"range of index 21", FF_GET_RANGE, false, Pointer(GetRangeStruct{kBadIndex, {0, 0}}),
         kFail},
        {"extension count of index 21", FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, false,
         Value(kBadIndex), 0},
        {"extension 9 of the file parameter", FF_GET_FILE_PARAMETER_EXTENSION, false,
         Pointer(GetParameterElementNameStruct{17, 9}), kFail},
        {"extension of a value parameter", FF_GET_FILE_PARAMETER_EXTENSION, false,
         Pointer(GetParameterElementNameStruct{0, 0}), kFail},
        {"visibility of index 21", FF_GET_PARAMETER_VISIBILITY, false, Value(kBadIndex), kFail},
        {"visibility of index 21 on the instance", FF_GET_PARAMETER_VISIBILITY, true,
         Value(kBadIndex), kFail},
        {"group of index 21", FF_GET_PARAM_GROUP, false,
         Pointer(StringQuery(kBadIndex, gBuffer, sizeof gBuffer)), kFail},
        {"display name of index 21", FF_GET_PARAM_DISPLAY_NAME, true,
         Pointer(StringQuery(kBadIndex, gBuffer, sizeof gBuffer)), kFail},
        {"display of index 21", FF_GET_PARAMETER_DISPLAY, true, Value(kBadIndex), kFail},
        {"set index 21", FF_SET_PARAMETER, true, Pointer(FloatWrite(kBadIndex, 1.0f)), kFail},
        {"set the largest index", FF_SET_PARAMETER, true, Pointer(FloatWrite(0xFFFFFFFFu, 1.0f)),
         kFail},
        {"get index 21 answers 0.0", FF_GET_PARAMETER, true, Value(kBadIndex), 0},
        {"input channel 0 of a source", FF_GET_INPUT_STATUS, true, Value(0), kFail},
        {"unknown capability", FF_GET_PLUGIN_CAPS, false, Value(0xFFFFFFFFu), FF_FALSE},
        {"unsupported capability enabled", FF_ENABLE_PLUGIN_CAP, true, Value(0xFFFFFFFFu), kFail},

        // Empty string buffers.
        {"group into zero bytes", FF_GET_PARAM_GROUP, false, Pointer(StringQuery(5, gBuffer, 0)),
         kFail},
        {"group into a null address", FF_GET_PARAM_GROUP, false,
         Pointer(StringQuery(5, nullptr, 16)), kFail},
        {"display name into zero bytes", FF_GET_PARAM_DISPLAY_NAME, true,
         Pointer(StringQuery(1, gBuffer, 0)), kFail},
        {"display name into a null address", FF_GET_PARAM_DISPLAY_NAME, true,
         Pointer(StringQuery(1, nullptr, 16)), kFail},

        // Retired and unknown codes, with and without an instance.
        {"retired initialise", FF_INITIALISE, false, None, kFail},
        {"retired code 3", 3, false, None, kFail},
        {"retired code 11", 11, true, None, kFail},
        {"retired code 12", 12, false, None, kFail},
        {"retired code 14", 14, true, None, kFail},
        {"unknown code 52", 52, true, None, kFail},
        {"largest code", 0xFFFFFFFFu, false, None, kFail},
        {"largest code with instance", 0xFFFFFFFFu, true, None, kFail},
        {"element separators", FF_GET_NUM_ELEMENT_SEPARATORS, false, Value(0), 0},
        {"element separator", FF_GET_ELEMENT_SEPARATOR, false,
         Pointer(GetParameterElementNameStruct{0, 0}), kFail},
    };
}

// Walks the whole table on one instance, then draws with that instance, so damage that no single
// result shows still has a chance to surface.
TEST_F(RobustnessTest, EveryCodeAnswersItsResultForHostileInput) {
    auto instance = Instantiate(64, 48);
    ASSERT_TRUE(instance);
    for (const Call& call : Table()) {
        // Puts the row's text into each failure message; without it a failure would name only the
        // code, which many rows share.
        SCOPED_TRACE(call.what);
        const FFMixed result =
            plugin->Call(call.code, call.input(), call.withInstance ? instance->Handle() : nullptr);
        // EXPECT and not ASSERT, so one wrong answer does not hide the rows after it.
        EXPECT_EQ(BitsOfMixed(result), call.expected) << "code " << call.code;
    }
    // The instance is still whole after all of it.
    auto target = Target(64, 48, TargetFormat::Rgba8);
    Frame(*instance, *target);
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

// A host that only asks for the size (null buffer), however often, gets the size and nothing is
// written anywhere else.
TEST_F(RobustnessTest, ThumbnailSizeQueriesWriteOnlyTheSize) {
    for (int i = 0; i < 3; ++i) {
        // 77 and 88 differ from the real 160 x 90, so the checks below pass only if the call wrote
        // both fields.
        GetThumbnailStruct thumbnail{77, 88, nullptr};
        EXPECT_EQ(plugin->CallPointer(FF_GET_THUMBNAIL, &thumbnail), FF_SUCCESS);
        EXPECT_EQ(thumbnail.width, 160u);
        EXPECT_EQ(thumbnail.height, 90u);
        EXPECT_EQ(thumbnail.rgbaPixelBuffer, nullptr);
    }
}

// The host zeroes its buffer; the plug-in copies at most maxToWrite bytes and adds no NUL.
TEST_F(RobustnessTest, StringBuffersAreNeverWrittenPastTheirCapacity) {
    // The text has five bytes. Capacity 1 gives "F", 3 gives "Far", 5 holds it all with no room
    // for a terminator, and 6 leaves one byte over, which must stay the host's zero.
    for (uint32_t capacity : {1u, 3u, 5u, 6u}) {
        SCOPED_TRACE(capacity);
        char buffer[16];
        // Fills all 16 bytes with a marker, then zeroes just the part the plug-in is told about.
        // The order matters: the other way round, the marker would cover the host's zeros.
        std::memset(buffer, 0x7E, sizeof buffer);
        std::memset(buffer, 0, capacity);
        GetStringStruct query = StringQuery(5, buffer, capacity);  // group "Farbe"
        EXPECT_EQ(plugin->CallPointer(FF_GET_PARAM_GROUP, &query), FF_SUCCESS);
        // The inner string stops any read at the capacity, as the buffer may lack a terminator.
        // Its c_str() then cuts at the first zero: for capacity 6 the six bytes "Farbe" and NUL
        // compare as "Farbe", where comparing the strings themselves would differ in length.
        EXPECT_EQ(std::string(buffer, capacity).c_str(), std::string("Farbe").substr(0, capacity));
        // Each byte past the capacity must still be the marker; at capacity 5 these are bytes 5 to
        // 15.
        for (size_t i = capacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x7E) << i;
    }
}

TEST_F(RobustnessTest, EventQueriesWithNullOrEmptyBuffersCollectNothing) {
    auto instance = Instantiate(64, 48);
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->SetFloat(0, render::ModeFile), FF_SUCCESS);  // seven visibility events

    // A null buffer asks how many events are waiting. The 12345 is there to be overwritten, so a
    // call that leaves the field alone cannot pass.
    GetParamEventsStruct count{12345, nullptr};
    ASSERT_EQ(plugin->CallPointer(FF_GET_PARAMETER_EVENTS, &count, instance->Handle()), FF_SUCCESS);
    EXPECT_EQ(count.numEvents, 7u);

    // A real record behind a stated capacity of 0: the 99s show whether the call wrote through the
    // pointer anyway.
    ParamEventStruct untouched{99, 99};
    GetParamEventsStruct empty{0, &untouched};
    ASSERT_EQ(plugin->CallPointer(FF_GET_PARAMETER_EVENTS, &empty, instance->Handle()), FF_SUCCESS);
    // With a buffer given, the field reports how many events were delivered and not how many wait,
    // hence 0 here against 7 above.
    EXPECT_EQ(empty.numEvents, 0u);
    EXPECT_EQ(untouched.ParameterNumber, 99u);
    EXPECT_EQ(untouched.eventFlags, 99u);

    // Nothing was collected by either query.
    const auto events = instance->ParameterEvents();
    ASSERT_TRUE(events);
    // All seven are still there, which proves that neither the count query nor the empty buffer
    // removed events from the queue.
    EXPECT_EQ(events->size(), 7u);
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

// Uses a second plug-in module in which creating an instance fails, loaded beside the fixture's
// own, so its calls go through broken and not through plugin.
TEST_F(RobustnessTest, FramesOfAnInstanceWhoseCreationFailedFindNoHandle) {
    std::string error;
    auto broken = Plugin::Load(VELCORA_BROKEN_PLUGIN_PATH, &error);
    ASSERT_TRUE(broken) << error;
    ASSERT_EQ(broken->Initialise(), FF_SUCCESS);
    const FFGLViewportStruct viewport{0, 0, 64, 48};
    // The failure arrives where a handle would be, so it is compared as raw bits and never used as
    // an instance.
    EXPECT_EQ(BitsOfMixed(broken->Call(FF_INSTANTIATE_GL, MixedFromPointer(&viewport))), kFail);
    ProcessOpenGLStruct frame{};
    // A host that ignores the failure and uses what it got: null, or the failure pattern itself
    // is out of scope (a garbage pointer); null must fail.
    EXPECT_EQ(broken->CallPointer(FF_PROCESS_OPENGL, &frame, nullptr), FF_FAIL);
    EXPECT_EQ(broken->CallUInt(FF_DEINSTANTIATE_GL, 0, nullptr), FF_FAIL);
    // The failed creation must not keep the module from shutting down normally.
    EXPECT_EQ(broken->Deinitialise(), FF_SUCCESS);
}

TEST_F(RobustnessTest, ViewportsOfZeroAndOfTwentyThousandPixels) {
    // Created with a zero viewport: creation works (the size is checked per frame), frames fail.
    std::string error;
    auto instance = plugin->Instantiate(FFGLViewportStruct{0, 0, 0, 0}, &error);
    ASSERT_TRUE(instance) << error;
    // The target stays 64 x 48 for the whole test; just the viewport the instance is told about
    // changes, so the 20000 pixel sizes need no target of that size.
    auto target = Target(64, 48, TargetFormat::Rgba8);
    const std::string path = WriteFixture("mask.png", Encode(Format::Png, Pattern(24, 16, true)));
    ShowFile(*instance, path);
    // The file is requested before this frame, but the frame fails on the zero viewport. The
    // request has to stay pending, because the load line is expected only at the end of the test.
    EXPECT_EQ(instance->ProcessFrame(*target).result, FF_FAIL);
    EXPECT_TRUE(TakeLog().empty()) << "nothing is loaded in a frame that fails";

    struct Size {
        uint32_t width, height;
        uint32_t frameResult;
    };
    // A zero on either side fails the frame, while a side of 20000 or of 1 is drawn. The normal
    // size comes again at the end to show that the failed and the huge frames left the instance
    // usable.
    const Size sizes[] = {{64, 48, FF_SUCCESS}, {0, 0, FF_FAIL},        {20000, 20000, FF_SUCCESS},
                          {0, 20000, FF_FAIL},  {20000, 1, FF_SUCCESS}, {1, 20000, FF_SUCCESS},
                          {64, 48, FF_SUCCESS}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // Resize succeeds for the zero sizes too; the refusal shows up in the frame's result.
        ASSERT_EQ(instance->Resize(FFGLViewportStruct{0, 0, size.width, size.height}), FF_SUCCESS);
        for (const float mode :
             {render::ModeBottom, render::ModeFrame, render::ModeShape, render::ModeFile}) {
            ASSERT_EQ(instance->SetFloat(0, mode), FF_SUCCESS);
            const FrameResult frame = instance->ProcessFrame(*target);
            EXPECT_EQ(frame.result, size.frameResult);
            // Checked for failing frames as well: a frame that is refused must neither disturb the
            // host's GL state nor leave a GL error behind.
            EXPECT_EQ(frame.stateError, "");
            EXPECT_EQ(frame.glError, 0u);
        }
    }
    // One line for 28 frames (7 sizes in 4 modes), 20 of which succeed: the file is loaded once
    // and kept across size changes, mode changes and failed frames.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{LoadedLine(24, 16, path)});
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

// Live instances must not depend on the module's initialised state: they are used after it is
// gone, one is destroyed before the module is initialised again and the other after.
TEST_F(RobustnessTest, DeinitialiseTwiceWhileInstancesDrawAndChangeParameters) {
    auto first = Instantiate(64, 48);
    auto second = Instantiate(64, 48);
    ASSERT_TRUE(first && second);
    auto target = Target(64, 48, TargetFormat::Rgba8);
    // Only the first instance shows a file, which makes the two differ in the visibility check
    // below.
    ShowFile(*first, WriteFixture("mask.bmp", Encode(Format::Bmp, Pattern(24, 16, false))));
    EXPECT_EQ(plugin->Deinitialise(), FF_SUCCESS);
    EXPECT_EQ(plugin->Deinitialise(), FF_SUCCESS);
    for (auto* instance : {first.get(), second.get()}) {
        EXPECT_EQ(instance->SetFloat(1, 40.0f), FF_SUCCESS);
        EXPECT_EQ(instance->GetFloat(1), 40.0f);
        // Parameter 1 is hidden for the instance that shows a file and visible for the other, so
        // the expected value is 0 for first and 1 for second. The 0u makes the sum unsigned like
        // the answer.
        EXPECT_EQ(instance->Visibility(1), 0u + (instance == second.get()));
        Frame(*instance, *target);
    }
    EXPECT_EQ(first->Deinstantiate(), FF_SUCCESS);
    EXPECT_EQ(plugin->Initialise(), FF_SUCCESS);
    EXPECT_EQ(second->Deinstantiate(), FF_SUCCESS);
}

// A global, because the log callback is a plain function pointer and has no place to carry state.
std::atomic<int> gOtherLines{0};
// Null and empty texts are not counted, so the total holds real lines only, as the upper bound in
// the test below requires. Relaxed order is enough: the counter publishes no other data.
void CountLine(char* text) {
    if (text != nullptr && text[0] != '\0') gOtherLines.fetch_add(1, std::memory_order_relaxed);
}

// Every frame logs two lines here (each frame asks for another missing file: the failure line
// and its reason), while another thread keeps setting, replacing and clearing the callback.
TEST_F(RobustnessTest, LogCallbackChangedOnAnotherThreadWhileFramesLog) {
    auto instance = Instantiate(64, 48);
    auto target = Target(64, 48, TargetFormat::Rgba8);
    ASSERT_TRUE(instance && target);
    const std::string missing[] = {Folder() + "/missing.svg", Folder() + "/missing.png"};
    ShowFile(*instance, missing[0]);
    const FFGLSetLogCallbackFn setCallback = plugin->GetModule().SetLogCallback();
    ASSERT_NE(setCallback, nullptr);
    // The fixture's own callback, kept so that it can take its turn among the choices and be put
    // back at the end.
    const FFGLLogCallbackFn sink = plugin->Log().Callback();

    std::atomic<bool> done{false};
    std::thread switcher([&] {
        // With null set, lines go nowhere; with CountLine they are counted but their text is not
        // kept.
        const FFGLLogCallbackFn choices[] = {sink, nullptr, &CountLine};
        // Runs until told to stop, however long the frames take. The acquire load pairs with the
        // release store after the frame loop.
        for (unsigned i = 0; !done.load(std::memory_order_acquire); ++i) {
            setCallback(choices[i % 3]);
            std::this_thread::yield();
        }
    });
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i) {
        // Alternating the two paths gives each frame a request that differs from the previous one.
        ASSERT_EQ(instance->SetText(17, missing[i % 2]), FF_SUCCESS);
        Frame(*instance, *target);
    }
    done.store(true, std::memory_order_release);
    // Joined before the sink is restored; a switcher still running could replace it again and the
    // last check would miss its lines.
    switcher.join();
    setCallback(sink);

    const auto lines = TakeLog();
    // Only an upper bound can hold: 300 frames log at most 600 lines, and those logged while the
    // callback was null are in neither count. A higher sum would mean that a line was delivered
    // twice.
    EXPECT_LE(static_cast<int>(lines.size()) + gOtherLines.load(), 2 * kFrames);
    for (const std::string& line : lines) {
        // Each line must match a known one in full, so text that was torn or mixed during a switch
        // is caught.
        EXPECT_TRUE(line == FailedLine(missing[0]) || line == FailedLine(missing[1]) ||
                    IsReasonLine(line))
            << line;
    }
    // The path must differ from that of the last frame or nothing new would be tried. The loop
    // ended with i = 299, which is missing[1], and 300 % 2 picks missing[0]; this works for an odd
    // kFrames too.
    ASSERT_EQ(instance->SetText(17, missing[kFrames % 2]), FF_SUCCESS);
    Frame(*instance, *target);
    EXPECT_EQ(TakeLog().size(), 2u) << "the restored callback gets the next lines";
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

// A host that writes values and paths from its interface thread while the render thread draws.
TEST_F(RobustnessTest, ParametersAndPathsWrittenOnAnotherThreadWhileFramesRun) {
    auto instance = Instantiate(64, 48);
    auto target = Target(64, 48, TargetFormat::Rgba8);
    ASSERT_TRUE(instance && target);
    // Two loadable files of different format and size, one that is missing, and the empty path, so
    // the picture keeps appearing, changing and going away under the frames.
    const std::string paths[] = {WriteFixture("a.png", Encode(Format::Png, Pattern(24, 16, true))),
                                 WriteFixture("b.tga", Encode(Format::Tga, Pattern(8, 30, false))),
                                 Folder() + "/missing.png", ""};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const float modes[] = {render::ModeFile,   render::ModeFile, render::ModeShape,
                               render::ModeBottom, render::ModeFile, render::ModeFrame};
        // Modes repeat every 6 rounds and paths every 4, so the pairs repeat every 12. Within
        // those, file mode falls on i = 0, 1, 4, 6, 7 and 10, which meets paths 0, 1, 0, 2, 3 and
        // 2: each path gets its turn in file mode.
        for (unsigned i = 0; !done.load(std::memory_order_acquire); ++i) {
            instance->SetFloat(0, modes[i % 6]);
            instance->SetFloat(20, static_cast<float>(i % 50));
            instance->SetFloat(18, static_cast<float>(i % 3));
            instance->SetFloat(19, static_cast<float>(i % 2));
            // Covers parameters 1 to 16; with 0, 17, 18, 19 and 20 written by the other lines,
            // every parameter changes while frames run.
            instance->SetFloat(1 + i % 16, static_cast<float>(i % 200));
            instance->SetText(17, paths[i % 4]);
            (void)instance->GetText(17);
            (void)instance->Display(17);
            (void)instance->Visibility(i % 21);
        }
    });
    // Events are fetched after each frame, so the queue is emptied on this thread while the
    // writer's mode changes may be adding to it.
    for (int i = 0; i < 300; ++i) {
        Frame(*instance, *target);
        (void)instance->ParameterEvents();
    }
    done.store(true, std::memory_order_release);
    // The writer uses the instance, so it has to be finished before the instance is destroyed;
    // joining here also means the log gets no lines from later writes.
    writer.join();
    // How many lines there are and in which order depends on how the threads interleave, so only
    // the form of each one is checked.
    for (const std::string& line : TakeLog()) {
        const bool known =
            line.rfind("Velcora: Datei geladen (", 0) == 0 ||
            line.rfind("Velcora: FEHLER - Datei konnte nicht geladen werden: ", 0) == 0 ||
            IsReasonLine(line);
        EXPECT_TRUE(known) << line;
    }
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

}  // namespace

// The hostile-file table (HostileFileCase.h) through plugMain with real GL. Every attempt ends in
// the failure line and its reason, or a correct load line (after a line for each linked file of
// a drawing left out); the outcome stands on the next frame; the frame succeeds with GL left as
// the host expects.
//
// Peak memory: every case runs in a process of its own (one ctest entry per case), so the growth
// of the peak resident set over the case is what the case cost; each row states its bound.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "HostileFileCase.h"
#include "ReadableTestName.h"
#include "RobustnessFixture.h"

using namespace host;
using namespace tests::hostile;
using namespace tests::images;

namespace {

class HostileFileTest : public RobustnessTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(HostileFileTest, EndsInOneLogLineAndBoundedMemory) {
    const FileCase& c = GetParam();
    auto instance = Instantiate(c.viewportWidth, c.viewportHeight);
    auto target = Target(c.viewportWidth, c.viewportHeight, TargetFormat::Rgba8);
    ASSERT_TRUE(instance && target);
    Frame(*instance, *target);  // GL warmed up before the baseline
    TakeLog();
    const long before = PeakResidentKiB();

    const std::string path = c.make(Folder());
    ShowFile(*instance, path);
    Frame(*instance, *target);
    std::vector<std::string> expected;
    if (c.refusedLinks) {
        for (const std::string& note : c.refusedLinks(Folder()))
            expected.push_back(RefusedLinkLine(note, path));
    }
    expected.push_back(c.outcome == Outcome::Loads ? LoadedLine(c.width, c.height, path)
                                                   : FailedLine(path));
    std::vector<std::string> lines = TakeLog();
    if (c.outcome == Outcome::Fails) {
        // The failure line is followed by the reason.
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(IsReasonLine(lines.back())) << lines.back();
        EXPECT_NE(lines.back().find(c.reason), std::string::npos)
            << lines.back() << " does not say " << c.reason;
        lines.pop_back();
    }
    EXPECT_EQ(lines, expected);

    // The outcome stands: no second attempt and no further line while the path, the viewport
    // and the file are unchanged.
    Frame(*instance, *target);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});

    const long grown = PeakResidentKiB() - before;
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps shadow memory for every allocation, touched or not, so resident
    // memory there says little about the plug-in's own; the bound holds in the other builds.
    EXPECT_LT(grown, c.peakBoundKiB) << "peak resident memory grew by " << grown << " KiB";
#endif
    RecordProperty("PeakGrowthKiB", static_cast<int>(grown));
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             return info.param.name;
                         });

// Inputs the fuzzers found, kept as they were found: each must end in a load line or the failure
// line without a memory error or undefined behaviour (the sanitizer builds turn either into a
// failure of this test).
struct Finding {
    const char* file;
    Outcome outcome;
};
constexpr Finding kFindings[] = {
    // Huffman table counts summing past 256: the decoder wrote past its symbol-size table.
    {"jpeg-huffman-counts-over-256.jpg", Outcome::Fails},
    // The same through a last table that starts inside the segment and runs past its end.
    {"jpeg-huffman-table-past-segment-end.jpg", Outcome::Fails},
    // The same behind fill bytes 0xFF before the start marker, which the decoder skips.
    {"jpeg-fill-bytes-before-start.jpg", Outcome::Fails},
    // A 213-byte PNG declaring an IDAT chunk of about 1 GiB: the decoder grew its buffer to the
    // declared length before finding the data missing.
    {"png-chunk-longer-than-file.png", Outcome::Fails},
    // A polyline running half a million units past the canvas with a dash array: some hundred
    // thousand dash edges, which the scan converter once sorted in quadratic time (seconds).
    {"svg-dashes-far-beyond-the-canvas.svg", Outcome::Loads},
    // A four-channel PSD whose colours exceed their alpha: the decoder's white-matte removal
    // converted a negative float to an unsigned byte.
    {"psd-unpremultiply-out-of-range.psd", Outcome::Loads},
    // A baseline JPEG whose entropy-coded data runs out mid-code: the decoder's bit reader went
    // below zero bits and shifted by 32.
    {"jpeg-bit-reader-past-its-bits.jpg", Outcome::Loads},
    // A scan that names an AC table no DHT segment defined: the decoder read the undefined
    // table's memory and indexed far past its symbols.
    {"jpeg-scan-with-an-undefined-huffman-table.jpg", Outcome::Fails},
};

class FuzzFindingTest : public RobustnessTest, public ::testing::WithParamInterface<Finding> {};

TEST_P(FuzzFindingTest, LoadsOrFailsCleanly) {
    const std::string path = std::string(VELCORA_FUZZ_REGRESSIONS) + "/" + GetParam().file;
    auto instance = Instantiate(64, 48);
    auto target = Target(64, 48, TargetFormat::Rgba8);
    ASSERT_TRUE(instance && target);
    ShowFile(*instance, path);
    Frame(*instance, *target);
    const std::vector<std::string> lines = TakeLog();
    if (GetParam().outcome == Outcome::Fails) {
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], FailedLine(path));
        EXPECT_TRUE(IsReasonLine(lines[1])) << lines[1];
    } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Velcora: Datei geladen (", 0), 0u) << lines[0];
    }
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzFindingTest, ::testing::ValuesIn(kFindings),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                             const std::string file = info.param.file;
                             return tests::names::TestNameFromText(file.substr(0, file.find('.')));
                         });

// A file that changes under a loaded path. The plug-in loads a picture on a path change only, so
// the image in memory stays until the host sets the path anew; then the new content is what
// counts. A file that failed to load is also read anew once it has changed.
TEST_F(RobustnessTest, FileReplacedOrDeletedBetweenFramesIsReadAnewOnlyOnAPathChange) {
    auto instance = Instantiate(64, 48);
    auto target = Target(64, 48, TargetFormat::Rgba8);
    ASSERT_TRUE(instance && target);
    const std::string path = WriteFixture("mask.png", ValidFile(Format::Png));
    const std::string other = WriteFixture("other.bmp", ValidFile(Format::Bmp));
    ShowFile(*instance, path);
    Frame(*instance, *target);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{LoadedLine(kWidth, kHeight, path)});

    struct Step {
        const char* what;
        std::function<void()> change;
        std::string lineOnReload;
    };
    // The lines of a load that ends in `line`, its reason line included when it failed.
    const auto endsIn = [this](const std::string& line) {
        std::vector<std::string> lines = TakeLog();
        if (line.rfind("Velcora: FEHLER", 0) == 0 && !lines.empty() && IsReasonLine(lines.back()))
            lines.pop_back();
        return !lines.empty() && lines.back() == line;
    };
    const std::vector<uint8_t> larger = Encode(Format::Png, Pattern(40, 30, true));
    const Step steps[] = {
        {"replaced by a larger picture", [&] { WriteFile(path, larger); },
         LoadedLine(40, 30, path)},
        {"replaced by damaged bytes", [&] { WriteFile(path, Truncated(larger, 40)); },
         FailedLine(path)},
        {"emptied", [&] { WriteFile(path, {}); }, FailedLine(path)},
        {"deleted", [&] { unlink(path.c_str()); }, FailedLine(path)},
        {"written again", [&] { WriteFile(path, ValidFile(Format::Png)); },
         LoadedLine(kWidth, kHeight, path)},
        {"replaced by a folder",
         [&] {
             unlink(path.c_str());
             mkdir(path.c_str(), 0700);
         },
         FailedLine(path)},
    };
    bool lastFailed = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        if (lastFailed) {
            // A failed load is tried again once its file has changed, when the plug-in next
            // looks at the file.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            Frame(*instance, *target);
            EXPECT_TRUE(endsIn(step.lineOnReload)) << "the changed file is read anew";
        } else {
            Frame(*instance, *target);
            EXPECT_TRUE(TakeLog().empty()) << "no attempt without a path change";
        }
        // The host picks another file and comes back.
        ASSERT_EQ(instance->SetText(17, other), FF_SUCCESS);
        Frame(*instance, *target);
        EXPECT_EQ(TakeLog(), std::vector<std::string>{LoadedLine(kWidth, kHeight, other)});
        ASSERT_EQ(instance->SetText(17, path), FF_SUCCESS);
        Frame(*instance, *target);
        EXPECT_TRUE(endsIn(step.lineOnReload));
        lastFailed = step.lineOnReload.rfind("Velcora: FEHLER", 0) == 0;
    }
    EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
}

}  // namespace

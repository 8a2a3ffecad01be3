// The file-mask state on its own, without a GL context: when a file is read again, when the
// coverage map is built again, what is logged, and the path handed between threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FileMaskState.h"
#include "MaskOptions.h"
#include "TinyImages.h"

namespace plugin {

using namespace tests::images;

namespace {

// The log callback CollectLine carries no context argument, so its lines can only go to a global.
// Each FileMaskState in these tests writes here, the fixture's own and the local ones alike.
std::vector<std::string> logged;

// Cuts a formatted line to 1023 characters plus the terminator, because vsnprintf never writes
// past the size it is given.
void CollectLine(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    logged.emplace_back(line);
}

// Swapping with an empty vector hands out the lines and clears the store in one step, so a test
// sees only what was logged since its last call.
std::vector<std::string> TakeLogged() {
    std::vector<std::string> lines;
    lines.swap(logged);
    return lines;
}

// The picture is 40 x 20, the same 2:1 shape as the 80 x 40 viewport used with it below.
const char* kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
    "<rect x='10' y='5' width='20' height='10' fill='black'/></svg>";

class FileMaskStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        logged.clear();
        // A fresh folder of its own under the system's temporary folder, on every platform.
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() /
            ("velcora-file-mask-" + std::to_string(std::random_device{}()));
        // create_directory returns false for a folder that already exists, so a name clash fails
        // the test instead of mixing files. The folder member is set only after this check, which
        // keeps TearDown from deleting a folder this test did not create.
        ASSERT_TRUE(std::filesystem::create_directory(path)) << path.string();
        folder = path.string();
        picture = Pattern(20, 12, true);
        png = Write("mask.png", Encode(Format::Png, picture));
        // The length leaves out the terminating zero, so the file holds the text of the SVG alone.
        svg = Write("mask.svg",
                    std::vector<uint8_t>(kSvg, kSvg + std::char_traits<char>::length(kSvg)));
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed deletion here instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The log
    // expectations compare against the returned string character by character, so pass it to
    // SetPath unchanged.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    // One frame with the default blur, fit and source unless given.
    void Frame(float width, float height, float blur = 0.0f,
               int32_t source = render::SourceAutomatic) {
        state.Update(width, height, blur, render::FitStretch, source);
    }

    // This is only the first line of a failure; the reason follows as a line of its own.
    static std::string Failed(const std::string& path) {
        return "Velcora: FEHLER - Datei konnte nicht geladen werden: " + path;
    }

    // The size is that of the loaded pixels: a raster file's own size, but for an SVG the size it
    // was rasterised at.
    std::string Loaded(int width, int height, const std::string& path) {
        return "Velcora: Datei geladen (" + std::to_string(width) + " x " + std::to_string(height) +
               "): " + path;
    }

    FileMaskState state{CollectLine};
    std::string folder;
    Image picture;
    std::string png;
    std::string svg;
};

TEST_F(FileMaskStateTest, PathIsHandedOverOnceAndReadBackInStableStorage) {
    EXPECT_STREQ(state.Path(), "");
    ASSERT_TRUE(state.SetPath(png.c_str()));
    const char* first = state.Path();
    // Against a std::string this compares text, while the next check compares two pointers and so
    // tests the address itself.
    EXPECT_EQ(first, png);
    EXPECT_EQ(state.Path(), first) << "unchanged path, same storage";
    Frame(64, 32);
    EXPECT_EQ(TakeLogged(), std::vector<std::string>{Loaded(20, 12, png)});
    // SetPath returns true for an unchanged path too, so its result does not tell whether anything
    // will be loaded.
    ASSERT_TRUE(state.SetPath(png.c_str()));
    Frame(64, 32);
    EXPECT_TRUE(TakeLogged().empty()) << "the same path again is no change";
    ASSERT_TRUE(state.SetPath(nullptr));
    EXPECT_STREQ(state.Path(), "");
}

TEST_F(FileMaskStateTest, MapIsBuiltOnceForAPictureAndDroppedWithIt) {
    ASSERT_TRUE(state.SetPath(png.c_str()));
    // Setting a path builds nothing by itself; the map appears with the next Update.
    EXPECT_FALSE(state.TakeCoverageChanged());
    Frame(64, 32, 0.0f, render::SourceTransparency);
    ASSERT_TRUE(state.TakeCoverageChanged());
    EXPECT_FALSE(state.TakeCoverageChanged()) << "reported once";
    ASSERT_EQ(state.Width(), 20);
    ASSERT_EQ(state.Height(), 12);
    // One byte per pixel, 20 * 12 = 240. Without blur, each must equal the fourth byte of its RGBA
    // pixel.
    ASSERT_EQ(state.Coverage().size(), 240u);
    for (size_t i = 0; i < 240; ++i)
        ASSERT_EQ(state.Coverage()[i], picture.rgba[4 * i + 3]) << "transparency is the alpha";

    Frame(64, 32, 0.0f, render::SourceTransparency);
    EXPECT_FALSE(state.TakeCoverageChanged()) << "nothing changed, nothing rebuilt";

    ASSERT_TRUE(state.SetPath(""));
    Frame(64, 32);
    // Losing the map is reported as a change as well, so whoever holds a copy learns to drop it.
    EXPECT_TRUE(state.TakeCoverageChanged());
    EXPECT_TRUE(state.Coverage().empty());
    EXPECT_EQ(state.Width(), 0);
    EXPECT_TRUE(TakeLogged() == std::vector<std::string>{Loaded(20, 12, png)})
        << "an empty path logs nothing";
}

// What a second frame with other settings does to the map built by a first.
struct RebuildCase {
    const char* name;
    float blur;
    int32_t source;
    bool rebuilt;
};

// The radii are 10 / 3.2 / 2.56 = 1.22, thus 1; for 11 it is 1.34, again 1; for 20 it is 2.44,
// thus 2. The vertical scale 32 / 12 would turn 11 into 1.61, thus 2, and the second case would
// fail. The last case shows that the requested source is compared, not the one it resolves to.
TEST_F(FileMaskStateTest, MapIsBuiltAgainOnlyWhenSourceOrBoxRadiusChange) {
    // A 20-pixel picture stretched over 64 pixels: the scale is 3.2, so a blur of b output
    // pixels is a box radius of round(b / 3.2 / 2.56).
    const RebuildCase cases[] = {
        {"same settings", 10.0f, render::SourceTransparency, false},
        {"blur giving the same radius", 11.0f, render::SourceTransparency, false},
        {"blur giving another radius", 20.0f, render::SourceTransparency, true},
        {"no blur", 0.0f, render::SourceTransparency, true},
        {"other source", 10.0f, render::SourceBrightness, true},
        {"automatic, resolved to the same as before", 10.0f, render::SourceAutomatic, true},
    };
    for (const RebuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileMaskState fresh{CollectLine};
        ASSERT_TRUE(fresh.SetPath(png.c_str()));
        fresh.Update(64, 32, 10.0f, render::FitStretch, render::SourceTransparency);
        // Takes the report of the first build, so that the check after the second Update speaks of
        // that Update alone.
        ASSERT_TRUE(fresh.TakeCoverageChanged());
        const std::vector<uint8_t> before = fresh.Coverage();
        fresh.Update(64, 32, c.blur, render::FitStretch, c.source);
        EXPECT_EQ(fresh.TakeCoverageChanged(), c.rebuilt);
        if (!c.rebuilt) {
            EXPECT_EQ(fresh.Coverage(), before);
        }
    }
}

// A second frame on another viewport, and whether the file is read again for it.
struct ResizeCase {
    const char* name;
    // Chooses the SVG when true and the PNG otherwise.
    bool vector;
    float width, height;
    bool reloaded;
};

// The limit is exclusive and counts in both directions: 80.5 against 80 and 39.5 against 40 keep
// the picture, 80.75 does not.
TEST_F(FileMaskStateTest, OnlyAnSvgIsRasterisedAgainWhenTheViewportChangesByMoreThanHalfAPixel) {
    const ResizeCase cases[] = {
        {"svg, same viewport", true, 80, 40, false},
        {"svg, half a pixel wider", true, 80.5f, 40, false},
        {"svg, half a pixel lower", true, 80, 39.5f, false},
        {"svg, wider", true, 80.75f, 40, true},
        {"svg, twice the size", true, 160, 80, true},
        {"raster, twice the size", false, 160, 80, false},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        FileMaskState fresh{CollectLine};
        const std::string& path = c.vector ? svg : png;
        ASSERT_TRUE(fresh.SetPath(path.c_str()));
        fresh.Update(80, 40, 0, render::FitStretch, render::SourceAutomatic);
        ASSERT_EQ(TakeLogged(),
                  std::vector<std::string>{c.vector ? Loaded(80, 40, path) : Loaded(20, 12, path)});
        ASSERT_TRUE(fresh.TakeCoverageChanged());
        fresh.Update(c.width, c.height, 0, render::FitStretch, render::SourceAutomatic);
        // The raster case expects no rebuild either: with a blur of 0 the box radius is 0 at any
        // scale.
        EXPECT_EQ(fresh.TakeCoverageChanged(), c.reloaded);
        if (c.reloaded) {
            EXPECT_EQ(TakeLogged(),
                      std::vector<std::string>{Loaded(fresh.Width(), fresh.Height(), path)});
            // A fractional viewport is rounded up, so 80.75 gives a picture 81 pixels wide.
            EXPECT_EQ(fresh.Width(), static_cast<int32_t>(std::ceil(c.width)));
        } else {
            EXPECT_TRUE(TakeLogged().empty());
        }
    }
}

TEST_F(FileMaskStateTest, FileThatDoesNotLoadLeavesNoMaskAndSaysWhy) {
    // A good picture comes first, so that the failure has a map to drop and must report the
    // change.
    ASSERT_TRUE(state.SetPath(png.c_str()));
    Frame(64, 32);
    ASSERT_TRUE(state.TakeCoverageChanged());
    const std::string missing = folder + "/missing.png";
    ASSERT_TRUE(state.SetPath(missing.c_str()));
    Frame(64, 32);
    EXPECT_TRUE(state.TakeCoverageChanged());
    EXPECT_TRUE(state.Coverage().empty());
    EXPECT_EQ(state.Width(), 0);
    EXPECT_EQ(state.Height(), 0);
    EXPECT_EQ(TakeLogged(), (std::vector<std::string>{
                                Loaded(20, 12, png), Failed(missing),
                                "Velcora: Grund: the file cannot be opened: No such file or directory"}));
    Frame(64, 32);
    // Even a doubled viewport starts no new attempt, since the size of a raster picture does not
    // depend on it.
    Frame(128, 64);
    EXPECT_TRUE(TakeLogged().empty()) << "a raster file that failed is not read again";
    EXPECT_FALSE(state.TakeCoverageChanged());
}

// A failed attempt is not repeated on every frame (a file that takes long to fail would stop the
// show): only a new path, for an SVG file a new viewport, or a change of the file itself (its
// stamp, looked at every kFailedFileCheckInterval) starts another.
TEST_F(FileMaskStateTest, FailedLoadIsTriedAgainOnlyWhenPathViewportOrFileChange) {
    const std::vector<uint8_t> bytes(kSvg, kSvg + std::char_traits<char>::length(kSvg));
    const std::string broken = Write("broken.svg", Truncated(bytes, 20));
    // Counts only the first line of each failure; the reason lines beside it do not match. The
    // comparison yields 0 or 1, which is added to the count.
    const auto failures = [](const std::vector<std::string>& lines, const std::string& path) {
        int count = 0;
        for (const std::string& line : lines) count += line == Failed(path);
        return count;
    };
    ASSERT_TRUE(state.SetPath(broken.c_str()));
    for (int frame = 0; frame < 5; ++frame) Frame(80, 40);
    EXPECT_EQ(failures(TakeLogged(), broken), 1) << "one attempt on the first frame";

    // The first frame at 160 x 80 tries once, the second not at all, and the return to 80 x 40
    // tries again. The viewport is thus compared with that of the last attempt, not with all those
    // seen before.
    Frame(160, 80);
    Frame(160, 80);
    Frame(80, 40);
    EXPECT_EQ(failures(TakeLogged(), broken), 2) << "one attempt for each new viewport";

    // Mended on disk: loaded on the first frame after the next look at its stamp.
    Write("broken.svg", bytes);
    // The wait must exceed the check interval, or the next frame would not look at the stamp yet.
    // The viewport stays 80 x 40, so only the changed file can cause the load.
    std::this_thread::sleep_for(FileMaskState::kFailedFileCheckInterval +
                                std::chrono::milliseconds(50));
    Frame(80, 40);
    EXPECT_EQ(TakeLogged(), std::vector<std::string>{Loaded(80, 40, broken)});
    EXPECT_TRUE(state.TakeCoverageChanged());

    // A missing file that appears later.
    const std::string late = folder + "/late.png";
    ASSERT_TRUE(state.SetPath(late.c_str()));
    Frame(80, 40);
    // The stamp of a missing file must count as a state too, since its later appearance is what
    // starts the second attempt.
    EXPECT_EQ(failures(TakeLogged(), late), 1);
    Write("late.png", Encode(Format::Png, picture));
    std::this_thread::sleep_for(FileMaskState::kFailedFileCheckInterval +
                                std::chrono::milliseconds(50));
    Frame(80, 40);
    EXPECT_EQ(TakeLogged(), std::vector<std::string>{Loaded(20, 12, late)});
}

}  // namespace

}  // namespace plugin

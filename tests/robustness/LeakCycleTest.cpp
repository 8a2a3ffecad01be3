// A thousand instance lifetimes with file masks: create, load, blur, draw, destroy. Under the
// AddressSanitizer build LeakSanitizer then finds nothing lost, and in every build the heap in
// use grows no more than it does for lifetimes without a file mask.
#include <malloc.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "RobustnessFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VELCORA_LEAK_CHECK 1
// Part of the sanitizer runtime's allocator interface, whose header not every compiler ships.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace host;
using namespace tests::images;

namespace {

size_t HeapInUse() {
#if defined(VELCORA_LEAK_CHECK)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Mesa keeps part of what every compiled program used for as long as the context lives
// (reachable, and Mesa's: every instance compiles the mask program), some hundred kilobytes a
// lifetime, and now and then clears that store all at once; a program that sampled a texture
// leaves a little more behind than one that did not. Measured on one long-lived context, that
// store is all one sees. So each round of lifetimes runs on a context of its own, made before
// the first heap reading and ended before the second, as a host that closes its output would:
// what Mesa kept for the programs goes with the context, and what stays is what the plug-in
// and the driver hold beyond it.
//
// The check is relative: lifetimes that load, blur and draw file masks against lifetimes that
// draw an edge mask, in rounds of 100 of each, interleaved with the order alternating, so the
// driver's per-context start-up falls on both kinds alike. What the file pipeline adds must
// stay below 100 bytes a lifetime, so a leak of even one small object per load fails. The median
// round is the measure: a one-off jump lands in one round, a leak repeats in every round.
constexpr size_t kRounds = 10;
constexpr size_t kCyclesPerRound = 100;
constexpr size_t kAllowedExtraPerCycle = 100;

TEST_F(RobustnessTest, ThousandInstanceLifetimesWithFileMasksLoseNothing) {
    const Image picture = Pattern(20, 12, true);
    const std::vector<std::string> paths = {
        WriteFixture("a.png", Encode(Format::Png, picture)),
        WriteFixture("b.bmp", Encode(Format::Bmp, picture)),
        WriteFixture("c.tga", Encode(Format::Tga, picture)),
        WriteFixture("d.jpg", Encode(Format::Jpeg, picture)),
        WriteFixture("e.psd", Encode(Format::PsdRle, picture)),
        WriteFixture("f.png", Truncated(Encode(Format::Png, picture), 60)),  // fails to load
        Folder() + "/missing.svg"};

    const auto cycle = [&](size_t i, bool fileMask, RenderTarget& target) {
        const FFGLViewportStruct viewport{0, 0, 32, 24};
        auto instance = plugin->Instantiate(viewport);
        ASSERT_TRUE(instance);
        if (fileMask) {
            ShowFile(*instance, paths[i % paths.size()]);
            instance->SetFloat(18, static_cast<float>(i % 3));
        }
        Frame(*instance, target);
        ASSERT_EQ(instance->Deinstantiate(), FF_SUCCESS);
    };
    // Heap growth over lifetimes first .. first + count - 1 of one kind, on a context of their own.
    const auto growth = [&](size_t first, size_t count, bool fileMask) -> long long {
        TakeLog();
        const size_t before = HeapInUse();
        {
            std::string error;
            const auto roundContext = GLContext::Create(&error);
            EXPECT_TRUE(roundContext) << error;
            if (!roundContext) return 0;
            auto target = Target(32, 24, TargetFormat::Rgba8);
            EXPECT_TRUE(target);
            if (!target) return 0;
            for (size_t i = first; i < first + count && !::testing::Test::HasFatalFailure(); ++i)
                cycle(i, fileMask, *target);
        }
        EXPECT_TRUE(context->MakeCurrent());
        TakeLog();
        return static_cast<long long>(HeapInUse()) - static_cast<long long>(before);
    };
    growth(0, 10, false);  // caches warmed first
    growth(0, 10, true);
    std::vector<long long> extra;  // file-mask growth minus edge-mask growth, per round
    std::ostringstream rounds;
    for (size_t round = 0; round < kRounds && !::testing::Test::HasFatalFailure(); ++round) {
        const size_t first = round * kCyclesPerRound;
        long long plain = 0;
        long long withFiles = 0;
        if (round % 2 == 0) {
            plain = growth(first, kCyclesPerRound, false);
            withFiles = growth(first, kCyclesPerRound, true);
        } else {
            withFiles = growth(first, kCyclesPerRound, true);
            plain = growth(first, kCyclesPerRound, false);
        }
        extra.push_back(withFiles - plain);
        rounds << " " << plain << "/" << withFiles;
    }
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::vector<long long> sorted = extra;
    std::sort(sorted.begin(), sorted.end());
    const long long median = (sorted[kRounds / 2 - 1] + sorted[kRounds / 2]) / 2;
    EXPECT_LT(median, static_cast<long long>(kCyclesPerRound * kAllowedExtraPerCycle))
        << "heap growth per round of " << kCyclesPerRound
        << " lifetimes, edge masks/file masks:" << rounds.str();
#if defined(VELCORA_LEAK_CHECK)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found lost memory";
#endif
}

}  // namespace

// A thousand instance lifetimes with file masks: create, load, blur, draw, destroy. Under the
// AddressSanitizer build LeakSanitizer then finds nothing lost, and in every build the heap in
// use grows no more than it does for lifetimes without a file mask.
#include <malloc.h>

#include "RobustnessFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VELCORA_LEAK_CHECK 1
// Part of the sanitizer runtime's allocator interface, whose header not every compiler ships.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace velcora::host;
using namespace velcora::testimages;

namespace {

size_t HeapInUse() {
#if defined(VELCORA_LEAK_CHECK)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Mesa keeps part of what every compiled program used (reachable, and Mesa's: every instance
// compiles the mask program), so the heap grows with instance lifetimes whatever the plug-in
// does. The check is therefore relative: 1000 lifetimes that load, blur and draw file masks
// against 1000 lifetimes that draw an edge mask. What the file pipeline adds must stay below
// 100 bytes a lifetime, so a leak of even one small object per load fails.
constexpr size_t kCycles = 1000;
constexpr size_t kAllowedExtraPerCycle = 100;

TEST_F(RobustnessTest, ThousandInstanceLifetimesWithFileMasksLoseNothing) {
    auto target = Target(32, 24, TargetFormat::Rgba8);
    ASSERT_TRUE(target);
    const Image picture = Pattern(20, 12, true);
    const std::vector<std::string> paths = {
        WriteFixture("a.png", Encode(Format::Png, picture)),
        WriteFixture("b.bmp", Encode(Format::Bmp, picture)),
        WriteFixture("c.tga", Encode(Format::Tga, picture)),
        WriteFixture("d.jpg", Encode(Format::Jpeg, picture)),
        WriteFixture("e.psd", Encode(Format::PsdRle, picture)),
        WriteFixture("f.png", Truncated(Encode(Format::Png, picture), 60)),  // fails to load
        Folder() + "/missing.svg"};

    const auto cycle = [&](size_t i, bool fileMask) {
        const FFGLViewportStruct viewport{0, 0, 32, 24};
        auto instance = plugin->Instantiate(viewport);
        ASSERT_TRUE(instance);
        if (fileMask) {
            ShowFile(*instance, paths[i % paths.size()]);
            instance->SetFloat(18, static_cast<float>(i % 3));
        }
        Frame(*instance, *target);
        ASSERT_EQ(instance->Deinstantiate(), FF_SUCCESS);
    };
    const auto growth = [&](bool fileMask) -> size_t {
        for (size_t i = 0; i < 10; ++i) cycle(i, fileMask);  // caches warmed first
        TakeLog();
        const size_t before = HeapInUse();
        for (size_t i = 0; i < kCycles && !::testing::Test::HasFatalFailure(); ++i) {
            cycle(i, fileMask);
            if (i % 100 == 0) TakeLog();
        }
        TakeLog();
        const size_t after = HeapInUse();
        return after > before ? after - before : 0;
    };
    const size_t plain = growth(false);
    const size_t withFiles = growth(true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_LT(withFiles, plain + kCycles * kAllowedExtraPerCycle)
        << "heap growth over " << kCycles << " lifetimes: " << plain << " bytes with edge masks, "
        << withFiles << " bytes with file masks";
#if defined(VELCORA_LEAK_CHECK)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found lost memory";
#endif
}

}  // namespace

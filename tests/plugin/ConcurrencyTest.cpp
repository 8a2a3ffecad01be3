// A host may write and read parameters on one thread while another draws. Run under
// ThreadSanitizer this shows any data race between the two.
#include <atomic>
#include <random>
#include <thread>

#include "PluginFixture.h"

using namespace host;

// Draws 200 frames on the test's own thread while a second thread sets and reads parameters 0 to
// 20 of the same instance, index 17 as text and the others as floats.
TEST_F(PluginTest, ParameterWritesOnAnotherThreadWhileFramesAreDrawn) {
    auto instance = Instantiate(48, 32);
    auto target = Target(48, 32, TargetFormat::Rgba8);
    const std::string paths[] = {"", "/tmp/velcora-keine-datei.png", "/tmp/velcora-keine.svg"};
    std::atomic<bool> drawing{true};

    std::thread writer([&] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-2.0f, 8.0f);
        while (drawing.load()) {
            const uint32_t index = random() % 21;
            if (index == 17) {
                instance->SetText(17, paths[random() % 3]);
                instance->GetText(17);
            } else {
                instance->SetFloat(index, value(random));
                instance->GetFloat(index);
            }
            instance->Display(random() % 21);
            instance->ParameterEvents();
        }
    });
    for (int frame = 0; frame < 200; ++frame) {
        target->Clear(0, 0, 0, 0);
        const FrameResult result = instance->ProcessFrame(*target);
        // EXPECT and not ASSERT: an ASSERT would return before the join, and destroying a thread
        // that is still joinable ends the whole process.
        EXPECT_EQ(result.result, FF_SUCCESS);
        EXPECT_EQ(result.stateError, "");
    }
    drawing = false;
    // The writer holds instance, paths and drawing by reference, so it must have ended before they
    // go out of scope.
    writer.join();
}

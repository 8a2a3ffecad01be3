#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "maskfile/MaskFile.h"

namespace {

// Storage that fits is reused in place (the plug-in relies on it to keep its maps between
// rebuilds); growing gives exactly the size asked for, small or large-page sized.
TEST(ResizeForOverwrite, ReusesStorageThatFitsAndGrowsToTheExactSize) {
    std::vector<uint8_t> buffer(1000, 7);
    const uint8_t* storage = buffer.data();
    struct Step {
        size_t size;
        bool sameStorage;
    };
    const Step steps[] = {
        {1000, true}, {10, true}, {1000, true}, {1001, false}, {size_t{9} << 20, false}, {5, true}};
    for (const Step& step : steps) {
        maskfile::ResizeForOverwrite(buffer, step.size);
        EXPECT_EQ(buffer.size(), step.size);
        // Growing may land at the same address when the allocator reuses the freed block, so
        // only the reuse of storage that fits is a promise.
        if (step.sameStorage) {
            EXPECT_EQ(buffer.data(), storage) << step.size;
        }
        storage = buffer.data();
        buffer.assign(buffer.size(), 0x3C);  // the whole block is writable
    }
}

}  // namespace

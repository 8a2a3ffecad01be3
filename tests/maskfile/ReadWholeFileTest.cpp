// The one file reader: whole regular files up to a limit, a reason for every refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "maskfile/Utf8File.h"

namespace {

// Byte i is 'a' + i % 26, so a test can recompute it from its index alone. As 65536 % 26 is 16,
// byte 65536 is 'q' and not 'a', and a 64 KiB block that was repeated or misplaced would show.
std::string WriteFile(const std::string& name, size_t size) {
    const std::string path = testing::TempDir() + name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>('a' + i % 26));
    return path;
}

TEST(ReadWholeFile, ReadsEveryByteUpToTheLimit) {
    struct Case {
        size_t size;
        size_t limit;
    };
    // Sizes around the 64 KiB read block and at the limit itself.
    const Case cases[] = {{0, 10}, {5, 5}, {65536, 65536}, {65537, 200000}, {200000, 200000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = WriteFile("read_whole_file.bin", c.size);
        std::vector<char> bytes{'x', 'y'};  // Replaced, not appended to.
        std::string error;
        ASSERT_TRUE(maskfile::ReadWholeFile(path, c.limit, bytes, &error)) << error;
        // Fatal on a mismatch, so the loop below cannot index past the end of bytes.
        ASSERT_EQ(bytes.size(), c.size);
        for (size_t i = 0; i < c.size; ++i) ASSERT_EQ(bytes[i], static_cast<char>('a' + i % 26));
        std::filesystem::remove(path);
    }
}

TEST(ReadWholeFile, RefusalsLeaveNothingAndSayWhy) {
    // One byte more than 64 KiB: the limit of 65536 below is missed by a single byte, the limit of
    // 1000 already within the first block.
    const std::string large = WriteFile("read_whole_file_large.bin", 65537);
    const std::string directory = testing::TempDir() + "read_whole_file_dir";
    std::filesystem::create_directories(directory);
    struct Case {
        std::string path;
        size_t limit;
        const char* reason;
    };
    // The explicit length 3 keeps the zero byte inside the path; built from the bare literal, the
    // string would end after "a". Reasons are compared whole, so extra system text would fail a
    // case.
    const Case cases[] = {
        {large + ".missing", 100000, "the file cannot be opened: No such file or directory"},
        {"", 100000, "the file cannot be opened"},
        {std::string("a\0b", 3), 100000, "the file cannot be opened"},
        {directory, 100000, "not a regular file"},
        {large, 65536, "the file is too large"},
        {large, 1000, "the file is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts with a byte in it, so that finding it empty proves the refusal cleared it.
        std::vector<char> bytes{'x'};
        std::string error;
        EXPECT_FALSE(maskfile::ReadWholeFile(c.path, c.limit, bytes, &error));
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(error, c.reason);
        EXPECT_FALSE(maskfile::ReadWholeFile(c.path, c.limit, bytes));  // The reason is optional.
    }
    std::filesystem::remove(large);
    std::filesystem::remove(directory);
}

}  // namespace

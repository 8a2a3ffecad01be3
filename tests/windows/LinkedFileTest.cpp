// Files a drawing links to, read on Windows by the loader itself: references refused by what was
// opened, and a folder swapped, again and again, for one whose picture is a link to a file
// outside while the picture is read. The links and the named pipe are Unix ones that
// MakeLinkedFiles.cmake makes. Wine follows them as it opens a name and reports no reparse
// point, so under Wine the check of the opened file's final path refuses them; Windows itself
// refuses the reparse point first, with the other reason of the two that a link may get.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "maskfile/LinkedFile.h"

namespace {

namespace fs = std::filesystem;

const char kInside[] = "the picture inside the folder";
const char kOutside[] = "the picture outside the folder";

// What a link leading out of the folder is refused as: under Wine, and on Windows.
const char* const kLinkReasons[] = {"the file opened lies outside the folder",
                                    "link or junction below the folder"};

fs::path Folder() {
    return fs::u8path(VELCORA_LINKED_FILES);
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Svg() {
    return (Folder() / "dir" / "drawing.svg").u8string();
}

class LinkedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(Folder() / "outside.png", kOutside);
        WriteText(Folder() / "dir" / "pic.png", kInside);
        WriteText(Folder() / "dir" / "sub" / "pic2.png", kInside);
        WriteText(Folder() / "dir" / "drawing.svg", "<svg/>");
    }
};

TEST_F(LinkedFileTest, ReadsOnlyRegularFilesOpenedInsideTheFolder) {
    const struct {
        const char* reference;
        std::vector<std::string> reasons;  // Empty: read.
    } cases[] = {
        {"pic.png", {}},
        {"PIC.PNG", {}},
        {"sub\\pic2.png", {}},
        {"sub/pic2.png", {}},
        {"out-link", {std::begin(kLinkReasons), std::end(kLinkReasons)}},
        {"up/outside.png", {std::begin(kLinkReasons), std::end(kLinkReasons)}},
        {"pipe.png", {"not a regular file"}},
        {"sub", {"not a regular file"}},
        {"drawing.svg", {"link to the drawing itself"}},
        {"DRAWING.SVG", {"link to the drawing itself"}},
        {"missing.png", {"no such file"}},
        {"sub/missing/pic2.png", {"no such file"}},
        {"pic.png/pic2.png", {"no such file"}},
        {"..\\outside.png", {"path leaves the drawing's folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        std::vector<char> bytes{'x'};
        std::string why;
        const bool read = maskfile::ReadLinkedFile(Svg(), c.reference, &bytes, &why);
        EXPECT_EQ(read, c.reasons.empty()) << why;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), read ? kInside : "");
        if (!read) {
            EXPECT_NE(std::find(c.reasons.begin(), c.reasons.end(), why), c.reasons.end()) << why;
        }
    }
}

// Renames a folder, trying again while a read holds it open (the loader holds the folders it
// walks without delete sharing, so that they cannot be renamed under it); false when it never
// succeeds.
bool Rename(const fs::path& from, const fs::path& to) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        if (MoveFileW(from.c_str(), to.c_str())) return true;
        Sleep(0);
    }
    return false;
}

// dir/room (holding a copy of the inside picture) changes places with spare/room (whose
// pic2.png is a link to the picture outside) again and again while "room/pic2.png" is read:
// every read that succeeds gets the inside picture. Bounded by the number of reads; the swaps
// run until the reads are done, and always end with dir/room back in its place.
TEST_F(LinkedFileTest, ReadsOnlyTheInsidePictureWhileAFolderIsSwappedForOneWithALinkOutside) {
    const fs::path room = Folder() / "dir" / "room", spare = Folder() / "spare" / "room",
                   parked = Folder() / "park" / "room";
    WriteText(room / "pic2.png", kInside);
    std::atomic<bool> reading{true}, stuck{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (reading) {
            if (!(Rename(room, parked) && Rename(spare, room) && Rename(room, spare) &&
                  Rename(parked, room))) {
                stuck = true;
                return;
            }
            ++swaps;
        }
    });
    constexpr int kReads = 400;
    int read = 0, outside = 0;
    for (int i = 0; i < kReads; ++i) {
        std::vector<char> bytes;
        if (!maskfile::ReadLinkedFile(Svg(), "room/pic2.png", &bytes)) continue;
        ++read;
        if (std::string(bytes.begin(), bytes.end()) != kInside) ++outside;
    }
    reading = false;
    swapper.join();
    ASSERT_FALSE(stuck) << "a folder could not be renamed";
    EXPECT_EQ(outside, 0) << "of " << read << " reads, " << swaps << " swaps";
    std::vector<char> bytes;
    ASSERT_TRUE(maskfile::ReadLinkedFile(Svg(), "room/pic2.png", &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kInside);
}

}  // namespace

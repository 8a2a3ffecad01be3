// What tells a file's versions apart without reading it: its modification time and size. A load
// that failed is tried again when its file's stamp changes (the user saved a mended file, or the
// missing file appeared), not on every frame.
#pragma once

#include <cstdint>
#include <string>

namespace maskfile {

struct FileStamp {
    bool exists = false;
    int64_t modified = 0;  // in the file system's own ticks; compared, never interpreted
    uint64_t size = 0;

    bool operator==(const FileStamp& other) const {
        return exists == other.exists && modified == other.modified && size == other.size;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the file the UTF-8 path names (links followed); `exists` false when there is
// nothing there or it cannot be asked. One metadata query, no file opened; never throws.
FileStamp StampOf(const std::string& utf8Path);

}  // namespace maskfile

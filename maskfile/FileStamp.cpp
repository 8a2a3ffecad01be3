#include "maskfile/FileStamp.h"

#include <filesystem>
#include <system_error>

namespace maskfile {

FileStamp StampOf(const std::string& utf8Path) {
    FileStamp stamp;
    try {
        namespace fs = std::filesystem;
        const fs::path path = fs::u8path(utf8Path);
        std::error_code error;
        const fs::file_time_type modified = fs::last_write_time(path, error);
        if (error) return stamp;
        const uintmax_t size = fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
        if (error) return stamp;
        stamp.exists = true;
        stamp.modified = static_cast<int64_t>(modified.time_since_epoch().count());
        stamp.size = static_cast<uint64_t>(size);
    } catch (...) {
        // Out of memory for the path: no stamp, as if the file could not be asked about.
    }
    return stamp;
}

}  // namespace maskfile

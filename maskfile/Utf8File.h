// Opening and reading a file named by a UTF-8 path, the same way on every platform the plug-in
// runs on, and a file below a folder by what is opened rather than by its name. The only place
// that opens files for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace maskfile {

// Opens the file for binary reading. On Windows the UTF-8 path is converted to UTF-16 and opened
// with _wfopen, so names outside the process's code page work; elsewhere the bytes go to open()
// unchanged, without waiting (a named pipe with no writer opens at once and is then refused by
// IsRegularFile instead of blocking the caller). Returns null when the path is empty, holds a NUL
// byte (the C runtime would open a shorter name), is not valid UTF-8 on Windows, or cannot be
// opened. The caller closes the file.
FILE* OpenFileForReading(const std::string& utf8Path);

// The reason a failed open of `utf8Path` gives in the log: "not a regular file" for a folder,
// else "the file cannot be opened" and the system's own words for `errorNumber` (errno after
// OpenFileForReading) unless it is 0. Throws std::bad_alloc.
std::string OpenFailureReason(const std::string& utf8Path, int errorNumber);

// Symbolic links below a folder that AnchorFolder::OpenFile follows on the way to one file, at
// most (the count Linux itself allows a path).
constexpr int kMaxLinksBelowFolder = 40;

// How AnchorFolder::OpenFile ended.
enum class InFolder {
    kOpened,
    kFolderMissing,   // the anchor file or its folder could not be found or opened
    kNoSuchFile,      // a name is missing, or one before the last is not a folder
    kAbsoluteLink,    // a symbolic link below the folder names an absolute path
    kLeavesFolder,    // a symbolic link below the folder leads out of it ("..")
    kTooManyLinks,    // more than kMaxLinksBelowFolder links, as in a loop of them
    kLink,            // Windows: a symbolic link or junction below the folder (never followed)
    kOutsideFolder,   // Windows: the file opened lies outside the folder (its final path)
    kNotRegularFile,  // a folder, pipe, device or socket
    kAnchorItself,    // the anchor file itself
    kStepsSpent,      // the caller's budget of names to look up ran out on the way
    kCannotOpen,      // anything else: no permission, a link that cannot be read, ...
};

// The folder that holds a file (the anchor), opened once, and files below it opened by what each
// step opened rather than by their names, so that a name swapped for a link while a file is
// opened cannot lead elsewhere. The folder is the anchor's after every link in the anchor's own
// path is followed (that path is the caller's choice); it stays open, and on Windows it cannot
// be renamed, until the object is destroyed.
class AnchorFolder {
public:
    // Opens the folder holding `anchorUtf8` and takes the anchor's identity (device and file
    // number). When that fails (a missing anchor, an empty path or one holding a NUL byte, not
    // UTF-8 on Windows) nothing is held and every OpenFile says kFolderMissing. Allocates its
    // state; throws std::bad_alloc when memory runs out.
    explicit AnchorFolder(const std::string& anchorUtf8);
    ~AnchorFolder();
    AnchorFolder(const AnchorFolder&) = delete;
    AnchorFolder& operator=(const AnchorFolder&) = delete;

    // Opens for binary reading the regular file that `segments` name, in order, below the folder
    // (each segment one name: not empty, not "." or "..", no separator or NUL byte; otherwise
    // kNoSuchFile):
    // - Linux: each segment is opened from the descriptor of the one before with O_NOFOLLOW
    //   (O_DIRECTORY but for the last, O_NONBLOCK so that a named pipe cannot block), and the
    //   last is checked with fstat. A symbolic link met on the way is read with readlinkat and
    //   its relative target walked the same way from the descriptors already held (".." steps
    //   back to the folder holding the link, never above the folder); nothing outside the folder
    //   is ever opened.
    // - Windows: each segment is opened below the folder's final path with CreateFileW and
    //   FILE_FLAG_OPEN_REPARSE_POINT, and a symbolic link or junction (a name-surrogate reparse
    //   point) is refused, not followed; the folders walked into stay open without delete
    //   sharing, so they cannot be renamed meanwhile, and the file's final path
    //   (GetFinalPathNameByHandleW) must lie below the folder's.
    // The file must be a regular file other than the anchor. Each name looked up takes one of
    // `*steps`: kStepsSpent when none is left for the next. On kOpened `*file` is the stream,
    // at the start, which the caller closes; otherwise it is null and nothing stays open.
    // Allocates the names' strings; throws std::bad_alloc when memory runs out (and closes what
    // it opened).
    InFolder OpenFile(const std::vector<std::string>& segments, size_t* steps, FILE** file) const;

    struct State;  // what is held, by platform (opaque)

private:
    std::unique_ptr<State> state_;
};

// Creates an empty temporary file for reading and writing, removed when it is closed, so that
// bytes held in memory can take the same decoding path as a picture file. On Windows it is made
// in the user's temporary folder (the C runtime's tmpfile() writes to the root of the drive, which
// ordinary users may not); elsewhere it is tmpfile(). Returns null when none can be made. The
// caller closes the file.
FILE* OpenTemporaryFile();

// True when the open file is a regular file (not a directory, pipe or device).
bool IsRegularFile(FILE* file);

// Reads the whole regular file into `bytes`, replacing what it held. Returns false, with `bytes`
// empty and the reason in `*error` when given, when the file cannot be opened (as above), is not
// a regular file, cannot be read, holds more than `maxBytes`, or memory runs out. Never throws;
// the file is closed on every way out. `bytes` grows as the file is read: at most `maxBytes`
// (the file's size is reserved up front when it is known and within the cap).
bool ReadWholeFile(const std::string& utf8Path, size_t maxBytes, std::vector<char>& bytes,
                   std::string* error = nullptr);

// ReadWholeFile for a file the caller has opened (and closes): the same checks from "is not a
// regular file" on, the same reasons, and the same allocation.
bool ReadWholeOpenFile(FILE* file, size_t maxBytes, std::vector<char>& bytes,
                       std::string* error = nullptr);

// Reads the open file from its current position to its end into `bytes` (replacing what it
// held), for a route that has already opened the file to look at its first bytes. Fails (false)
// when reading fails or the file holds more than `maxBytes` bytes from that position: the
// storage reserved up front from the file's size is never above the cap, and reading stops at
// the first block past it. On failure `bytes` may hold part of the file. Throws std::bad_alloc
// when memory runs out. ReadWholeFile above reads the same way.
bool ReadRestOfFile(FILE* file, size_t maxBytes, std::vector<uint8_t>& bytes);

}  // namespace maskfile

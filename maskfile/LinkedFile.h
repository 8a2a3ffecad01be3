// Files that an SVG mask file links to (<image href="...">): which references may be read, and
// reading them. A reference is read only when it is a relative path that stays inside the folder
// of the SVG file (or below it) and names a regular file there other than the SVG file itself.
// What is checked is what was opened, not the name (AnchorFolder in Utf8File.h): a name swapped
// for a link to a file elsewhere while it is opened is refused, never read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "maskfile/Utf8File.h"

namespace maskfile {

// Linked files larger than this are refused rather than read (the limit of SVG mask files).
constexpr size_t kMaxLinkedFileBytes = size_t(32) << 20;

// What the linked files of one drawing may cost in all; the files past either are refused. Names
// looked up below the drawing's folder (every segment walked, every link met): a few tenths of a
// second of file-system calls on one core at most.
constexpr size_t kMaxLinkedFileSteps = size_t(1) << 17;
// Bytes read: twice the budget of the pictures a drawing holds (svg::kMaxPictureBytes), which
// the bytes read count against, so that a drawing may read files it then leaves out, but cannot
// read the largest linked file over and over.
constexpr size_t kMaxLinkedBytesPerDrawing = size_t(512) << 20;

// The linked files of one drawing, the SVG file at `svgPath` (UTF-8): its folder, the SVG file's
// after every link in `svgPath` is followed, is opened once, for every file read.
class LinkedFiles {
public:
    // Opens the folder (a drawing whose folder cannot be opened reads no file). The budgets are
    // the limits above; a test may give smaller ones. Allocates the folder's state; throws
    // std::bad_alloc when memory runs out.
    explicit LinkedFiles(const std::string& svgPath, size_t steps = kMaxLinkedFileSteps,
                         size_t bytes = kMaxLinkedBytesPerDrawing);

    // Reads the file `reference` names into `bytes`, at most kMaxLinkedFileBytes. Both '/' and
    // '\' separate segments, and ".." in the reference is taken away with the segment before it.
    // Refused, with false, `bytes` empty and the reason in `*why` when given: an empty reference
    // or one holding a NUL byte, any URL scheme ("file:", "http:", ...), absolute paths ("/x",
    // "\x"), UNC paths ("\\server\x", "//server/x"), Windows drive paths ("C:x", "C:\x"),
    // Windows device names in any segment (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without
    // an extension), ':' in a segment, ".." that leaves the folder, a reference naming the
    // folder, a folder that could not be opened, a missing file, and then by what was opened: a
    // folder, pipe, device or socket (a named pipe without a writer is refused at once, never
    // waited on), the SVG file itself (the same file, by any name), a file over the size limit
    // or one that cannot be read, and every file once a budget is spent. Symbolic links below
    // the folder:
    // - Linux: followed while they stay below it, one segment at a time from the folders already
    //   open; refused when one names an absolute path, leads above the folder with "..", or more
    //   than kMaxLinksBelowFolder (Utf8File.h) are met on the way, as in a loop.
    // - Windows: symbolic links and junctions below the folder are refused, never followed, and
    //   the file opened must lie below the folder by its final path.
    // Never throws (out of memory is a refusal without a reason, since recording one would need
    // memory too).
    bool Read(const std::string& reference, std::vector<char>* bytes, std::string* why = nullptr);

private:
    AnchorFolder folder_;
    size_t steps_;  // left
    size_t bytes_;  // left
};

// One file as LinkedFiles(svgPath).Read reads it: the same contract, and it never throws.
bool ReadLinkedFile(const std::string& svgPath, const std::string& reference,
                    std::vector<char>* bytes, std::string* why = nullptr);

}  // namespace maskfile

// Files that an SVG mask file links to (<image href="...">): which references may be read, and
// reading them. A reference is read only when it is a relative path that stays inside the folder
// of the SVG file (or below it) and names a regular file there other than the SVG file itself;
// the file is opened through Utf8File.h like every other file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace maskfile {

// Linked files larger than this are refused rather than read (the limit of SVG mask files).
constexpr size_t kMaxLinkedFileBytes = size_t(32) << 20;

// The path of the file `reference` names, for the SVG file at `svgPath` (UTF-8). Refused, with
// false and the reason in `*why` when given: an empty reference or one holding a NUL byte, any
// URL scheme ("file:", "http:", ...), absolute paths ("/x", "\x"), UNC paths ("\\server\x",
// "//server/x"), Windows drive paths ("C:x", "C:\x"), Windows device names in any segment
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension), ':' in a segment, ".."
// that leaves the SVG file's folder, a path that does not name an existing regular file, one
// that leads outside the folder through a symbolic link, and the SVG file itself. Both '/' and
// '\' separate segments. Never throws.
bool ResolveLinkedFile(const std::string& svgPath, const std::string& reference,
                       std::string* resolved, std::string* why = nullptr);

// Reads the file `reference` names (ResolveLinkedFile) into `bytes`, at most
// kMaxLinkedFileBytes. False, with `bytes` empty and the reason in `*why` when given, when it is
// refused or cannot be read. Never throws.
bool ReadLinkedFile(const std::string& svgPath, const std::string& reference,
                    std::vector<char>* bytes, std::string* why = nullptr);

}  // namespace maskfile

// Opening a file named by a UTF-8 path, the same way on every platform the plug-in runs on.
#pragma once

#include <cstdio>
#include <string>

namespace maskfile {

// Opens the file for binary reading. On Windows the UTF-8 path is converted to UTF-16 and opened
// with _wfopen, so names outside the process's code page work; elsewhere the bytes go to open()
// unchanged, without waiting (a named pipe with no writer opens at once and is then refused by
// IsRegularFile instead of blocking the caller). Returns null when the path is empty, holds a NUL byte (the C runtime would open a
// shorter name), is not valid UTF-8 on Windows, or cannot be opened. The caller closes the file.
FILE* OpenFileForReading(const std::string& utf8Path);

// True when the open file is a regular file (not a directory, pipe or device).
bool IsRegularFile(FILE* file);

}  // namespace maskfile

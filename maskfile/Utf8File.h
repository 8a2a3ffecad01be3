// Opening and reading a file named by a UTF-8 path, the same way on every platform the plug-in
// runs on. The only place that opens files for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// The reason a failed open gives in the log: "the file cannot be opened", and the system's own
// words for `errorNumber` (errno after OpenFileForReading) unless it is 0. Throws std::bad_alloc.
std::string OpenFailure(int errorNumber);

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

// Reads the open file from its current position to its end into `bytes` (replacing what it
// held), for a route that has already opened the file to look at its first bytes. Fails (false)
// when reading fails or the file holds more than `maxBytes` bytes from that position: the
// storage reserved up front from the file's size is never above the cap, and reading stops at
// the first block past it. On failure `bytes` may hold part of the file. Throws std::bad_alloc
// when memory runs out. ReadWholeFile above reads the same way.
bool ReadRestOfFile(FILE* file, size_t maxBytes, std::vector<uint8_t>& bytes);

}  // namespace maskfile

#include "Utf8File.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <sys/types.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <io.h>
#include <climits>
#include <vector>
#endif

namespace maskfile {

FILE* OpenFileForReading(const std::string& utf8Path) {
    if (utf8Path.empty() || utf8Path.find('\0') != std::string::npos) {
        return nullptr;
    }
#ifdef _WIN32
    if (utf8Path.size() > static_cast<size_t>(INT_MAX)) {
        return nullptr;
    }
    const int byteCount = static_cast<int>(utf8Path.size());
    const int wideCount =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(), byteCount, nullptr, 0);
    if (wideCount <= 0) {
        return nullptr;
    }
    std::vector<wchar_t> widePath(static_cast<size_t>(wideCount) + 1, L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(), byteCount,
                            widePath.data(), wideCount) != wideCount) {
        return nullptr;
    }
    return _wfopen(widePath.data(), L"rb");
#else
    // Opened without waiting: a named pipe with no writer would otherwise block the render
    // thread until one appears. The flag is cleared again so reads behave as fopen's would.
    const int descriptor = open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return nullptr;
    }
    FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        close(descriptor);
    }
    return file;
#endif
}

std::string OpenFailure(int errorNumber) {
    std::string reason = "the file cannot be opened";
    if (errorNumber != 0) reason += std::string(": ") + std::strerror(errorNumber);
    return reason;
}

FILE* OpenTemporaryFile() {
#ifdef _WIN32
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        return nullptr;
    }
    wchar_t path[MAX_PATH + 1];
    if (GetTempFileNameW(folder, L"vel", 0, path) == 0) {
        return nullptr;
    }
    // GetTempFileNameW made the file; it is opened again to be deleted when its handle closes.
    const HANDLE handle =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(path);
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(descriptor, "w+b");
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
#else
    return std::tmpfile();
#endif
}

bool IsRegularFile(FILE* file) {
    if (file == nullptr) {
        return false;
    }
#ifdef _WIN32
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0) {
        return false;
    }
    return (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        return false;
    }
    return S_ISREG(info.st_mode);
#endif
}

namespace {

const char* const kCannotOpen = "the file cannot be opened";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Reads the open file from its current position to its end into `bytes`; a failure is returned
// as its reason, success as null. One block of the right size is reserved when the size is known
// and within the cap, rather than doubling up to it; reading stops at the first block past the
// cap, so a file growing while it is read costs no more than the cap and one block.
template <typename Byte>
const char* ReadRest(FILE* file, size_t maxBytes, std::vector<Byte>& bytes) {
    bytes.clear();
    const long start = std::ftell(file);
    if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (std::fseek(file, start, SEEK_SET) != 0) {
            return "cannot read the file";
        }
        if (end > start) {
            const unsigned long length = static_cast<unsigned long>(end - start);
            if (length > maxBytes) {
                return "the file is too large";
            }
            bytes.reserve(length);
        }
    }
    Byte buffer[65536];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof(buffer), file);
        if (n == 0) {
            return std::ferror(file) != 0 ? "cannot read the file" : nullptr;
        }
        if (n > maxBytes - bytes.size()) {
            return "the file is too large";
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

const char* ReadInto(const std::string& utf8Path, size_t maxBytes, std::vector<char>& bytes) {
    const std::unique_ptr<FILE, FileCloser> file(OpenFileForReading(utf8Path));
    if (!file) {
        return kCannotOpen;
    }
    if (!IsRegularFile(file.get())) {
        return "not a regular file";
    }
    return ReadRest(file.get(), maxBytes, bytes);
}

}  // namespace

bool ReadWholeFile(const std::string& utf8Path, size_t maxBytes, std::vector<char>& bytes,
                   std::string* error) {
    bytes.clear();
    const char* failure = nullptr;
    int openError = 0;
    try {
        errno = 0;
        failure = ReadInto(utf8Path, maxBytes, bytes);
        if (failure == kCannotOpen) openError = errno;
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    }
    if (failure == nullptr) {
        return true;
    }
    bytes.clear();
    bytes.shrink_to_fit();
    if (error != nullptr) {
        try {
            *error = failure == kCannotOpen ? OpenFailure(openError) : failure;
        } catch (const std::bad_alloc&) {
            error->clear();
        }
    }
    return false;
}

bool ReadRestOfFile(FILE* file, size_t maxBytes, std::vector<uint8_t>& bytes) {
    return ReadRest(file, maxBytes, bytes) == nullptr;
}

}  // namespace maskfile

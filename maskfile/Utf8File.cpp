#include "Utf8File.h"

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
    const int wideCount = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(),
                                              byteCount, nullptr, 0);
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

}  // namespace maskfile

#include "Utf8File.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#endif

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <climits>
#endif

namespace maskfile {

namespace {

// The C runtime and the system would open a shorter name than one holding a NUL byte.
bool HoldsNul(const std::string& s) {
    return s.find('\0') != std::string::npos;
}

#ifdef _WIN32
// UTF-8 to UTF-16, refusing bytes that are not UTF-8.
bool Widen(const std::string& utf8, std::wstring* wide) {
    if (utf8.empty() || utf8.size() > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    const int byteCount = static_cast<int>(utf8.size());
    const int wideCount =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), byteCount, nullptr, 0);
    if (wideCount <= 0) {
        return false;
    }
    wide->assign(static_cast<size_t>(wideCount), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), byteCount, &(*wide)[0],
                               wideCount) == wideCount;
}
#else
// The descriptor as a stream that reads as fopen's would: O_NONBLOCK, with which it was opened
// so that a named pipe with no writer could not block, is cleared again. Null when that fails;
// the descriptor is closed then.
FILE* ReadingStream(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    FILE* file = flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0
                     ? fdopen(descriptor, "rb")
                     : nullptr;
    if (file == nullptr) {
        close(descriptor);
    }
    return file;
}
#endif

}  // namespace

FILE* OpenFileForReading(const std::string& utf8Path) {
    if (utf8Path.empty() || HoldsNul(utf8Path)) {
        return nullptr;
    }
#ifdef _WIN32
    std::wstring widePath;
    return Widen(utf8Path, &widePath) ? _wfopen(widePath.c_str(), L"rb") : nullptr;
#else
    // Opened without waiting: a named pipe with no writer would otherwise block the render
    // thread until one appears.
    const int descriptor = open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return descriptor < 0 ? nullptr : ReadingStream(descriptor);
#endif
}

namespace {

// A segment AnchorFolder::OpenFile walks: one name, never a path.
bool IsName(const std::string& segment) {
    return !segment.empty() && segment != "." && segment != ".." && !HoldsNul(segment) &&
           segment.find('/') == std::string::npos
#ifdef _WIN32
           && segment.find('\\') == std::string::npos
#endif
        ;
}

bool AreNames(const std::vector<std::string>& segments) {
    for (const std::string& segment : segments) {
        if (!IsName(segment)) {
            return false;
        }
    }
    return !segments.empty();
}

#ifndef _WIN32

// A descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    int Get() const { return descriptor_; }
    int Release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

struct CFree {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

struct AnchorFolder::State {
    Descriptor folder;
    struct stat identity;  // the anchor's
};

namespace {

// Opens the folder holding the file `anchor`, every link in the anchor's path followed, and
// takes the anchor's identity.
bool OpenAnchorFolder(const std::string& anchor, AnchorFolder::State* state) {
    const std::unique_ptr<char, CFree> real(realpath(anchor.c_str(), nullptr));
    if (!real) {
        return false;
    }
    const std::string path(real.get());
    const size_t slash = path.rfind('/');
    state->folder = Descriptor(
        open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return state->folder.Get() >= 0 &&
           fstatat(state->folder.Get(), path.c_str() + slash + 1, &state->identity, 0) == 0;
}

// The target of the symbolic link `name` in the folder `at`; false when it is not a link (any
// more) or cannot be read.
bool ReadLink(int at, const std::string& name, std::string* target) {
    char text[PATH_MAX];
    const ssize_t length = readlinkat(at, name.c_str(), text, sizeof(text));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(text)) {
        return false;
    }
    target->assign(text, static_cast<size_t>(length));
    return true;
}

// Puts the segments of `path` in front of the ones still to walk, which `pending` holds last
// first.
void PushSegments(const std::string& path, std::vector<std::string>& pending) {
    std::vector<std::string> segments;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        segments.push_back(path.substr(start, slash - start));
    }
    segments.push_back(path.substr(start));
    pending.insert(pending.end(), segments.rbegin(), segments.rend());
}

// What an openat that failed says, when what it met is not a link.
InFolder OpenFailure(int error) {
    if (error == ENOENT || error == ENOTDIR) {
        return InFolder::kNoSuchFile;
    }
    return error == ENXIO ? InFolder::kNotRegularFile : InFolder::kCannotOpen;  // ENXIO: a socket
}

// Walks the segments in `pending` (last first) from `folder`, never opening a link and never
// going above the folder, and leaves the last segment's descriptor in `*file`. Each name looked
// up takes one of `*steps`.
InFolder Walk(const Descriptor& folder, std::vector<std::string> pending, size_t* steps,
              Descriptor* file) {
    std::vector<Descriptor> below;  // the folders walked into, each inside the one before
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name.empty() || name == ".") {
            continue;  // only links' targets hold these
        }
        if (name == "..") {
            if (below.empty()) {
                return InFolder::kLeavesFolder;
            }
            below.pop_back();
            continue;
        }
        if (*steps == 0) {
            return InFolder::kStepsSpent;
        }
        --*steps;
        const int at = below.empty() ? folder.Get() : below.back().Get();
        const bool last = pending.empty();
        Descriptor next(openat(
            at, name.c_str(),
            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (last ? 0 : O_DIRECTORY)));
        if (next.Get() >= 0) {
            if (last) {
                *file = std::move(next);
                return InFolder::kOpened;
            }
            below.push_back(std::move(next));
            continue;
        }
        // O_NOFOLLOW says ELOOP for a link, or ENOTDIR with O_DIRECTORY: a link is known by
        // reading it.
        const int error = errno;
        std::string target;
        if ((error != ELOOP && error != ENOTDIR) || !ReadLink(at, name, &target)) {
            return OpenFailure(error);
        }
        if (++links > kMaxLinksBelowFolder) {
            return InFolder::kTooManyLinks;
        }
        if (target[0] == '/') {
            return InFolder::kAbsoluteLink;
        }
        PushSegments(target, pending);
    }
    return InFolder::kNotRegularFile;  // the walk ended on a folder: a link to "." or ".."
}

InFolder OpenBelow(const AnchorFolder::State& state, const std::vector<std::string>& segments,
                   size_t* steps, FILE** file) {
    Descriptor opened;
    const InFolder walked = Walk(
        state.folder, std::vector<std::string>(segments.rbegin(), segments.rend()), steps, &opened);
    if (walked != InFolder::kOpened) {
        return walked;
    }
    struct stat info;
    if (fstat(opened.Get(), &info) != 0) {
        return InFolder::kCannotOpen;
    }
    if (!S_ISREG(info.st_mode)) {
        return InFolder::kNotRegularFile;
    }
    if (info.st_dev == state.identity.st_dev && info.st_ino == state.identity.st_ino) {
        return InFolder::kAnchorItself;
    }
    *file = ReadingStream(opened.Release());
    return *file ? InFolder::kOpened : InFolder::kCannotOpen;
}

#else

// A handle, closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (Valid()) {
            CloseHandle(handle_);
        }
    }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};

Handle Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags) {
    return Handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The path of what the handle names, every link and junction resolved ("\\?\C:\...").
bool FinalPath(HANDLE handle, std::wstring* path) {
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
    if (size == 0) {
        return false;
    }
    path->assign(size, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, &(*path)[0], size, flags);
    if (length == 0 || length >= size) {
        return false;
    }
    path->resize(length);
    return true;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

struct AnchorFolder::State {
    Handle folder;
    std::wstring path;                    // its final path, ending in a separator
    BY_HANDLE_FILE_INFORMATION identity;  // the anchor's
};

namespace {

// Opens the folder holding the file `anchor`, every link in the anchor's path followed, without
// delete sharing (it cannot be renamed while it is held), and takes the anchor's identity.
bool OpenAnchorFolder(const std::string& anchor, AnchorFolder::State* state) {
    std::wstring wide, anchorPath;
    if (!Widen(anchor, &wide)) {
        return false;
    }
    const Handle file =
        Open(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &state->identity) ||
        !FinalPath(file.Get(), &anchorPath)) {
        return false;
    }
    // The folder's path keeps its separator only where it is a drive's root ("\\?\C:\").
    size_t separator = anchorPath.rfind(L'\\');
    if (separator == std::wstring::npos || separator == 0) {
        return false;
    }
    if (anchorPath[separator - 1] == L':') ++separator;
    state->folder = Open(anchorPath.substr(0, separator), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (!state->folder.Valid() || !FinalPath(state->folder.Get(), &state->path)) {
        return false;
    }
    if (state->path.back() != L'\\') state->path += L'\\';
    return true;
}

// Opens each segment below the folder at `folderPath`, refusing links and junctions, and keeps
// the folders walked into open without delete sharing until the last segment is open. Each name
// looked up takes one of `*steps`.
InFolder Walk(const std::wstring& folderPath, const std::vector<std::string>& segments,
              size_t* steps, Handle* file) {
    std::vector<Handle> below;
    std::wstring path = folderPath, name;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (!Widen(segments[i], &name)) {
            return InFolder::kNoSuchFile;
        }
        if (*steps == 0) {
            return InFolder::kStepsSpent;
        }
        --*steps;
        path += (i == 0 ? L"" : L"\\") + name;
        const bool last = i + 1 == segments.size();
        Handle next = Open(path, last ? GENERIC_READ : FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_OPEN_REPARSE_POINT);
        if (!next.Valid()) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? InFolder::kNoSuchFile
                       : InFolder::kCannotOpen;
        }
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (!GetFileInformationByHandleEx(next.Get(), FileAttributeTagInfo, &tag, sizeof(tag))) {
            return InFolder::kCannotOpen;
        }
        if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            IsReparseTagNameSurrogate(tag.ReparseTag)) {
            return InFolder::kLink;
        }
        const bool isFolder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (last) {
            if (isFolder || GetFileType(next.Get()) != FILE_TYPE_DISK) {
                return InFolder::kNotRegularFile;
            }
            *file = std::move(next);
            return InFolder::kOpened;
        }
        if (!isFolder) {
            return InFolder::kNoSuchFile;
        }
        below.push_back(std::move(next));
    }
    return InFolder::kNotRegularFile;
}

InFolder OpenBelow(const AnchorFolder::State& state, const std::vector<std::string>& segments,
                   size_t* steps, FILE** file) {
    Handle opened;
    const InFolder walked = Walk(state.path, segments, steps, &opened);
    if (walked != InFolder::kOpened) {
        return walked;
    }
    std::wstring filePath;
    BY_HANDLE_FILE_INFORMATION info;
    if (!FinalPath(opened.Get(), &filePath) || !GetFileInformationByHandle(opened.Get(), &info)) {
        return InFolder::kCannotOpen;
    }
    if (filePath.compare(0, state.path.size(), state.path) != 0) {
        return InFolder::kOutsideFolder;
    }
    if (SameFile(info, state.identity)) {
        return InFolder::kAnchorItself;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(opened.Get()), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        return InFolder::kCannotOpen;
    }
    opened.Release();  // the descriptor owns the handle now
    *file = _fdopen(descriptor, "rb");
    if (*file == nullptr) {
        _close(descriptor);
        return InFolder::kCannotOpen;
    }
    return InFolder::kOpened;
}

#endif

}  // namespace

AnchorFolder::AnchorFolder(const std::string& anchorUtf8) {
    if (anchorUtf8.empty() || HoldsNul(anchorUtf8)) {
        return;
    }
    std::unique_ptr<State> state(new State());
    if (OpenAnchorFolder(anchorUtf8, state.get())) {
        state_ = std::move(state);
    }
}

AnchorFolder::~AnchorFolder() = default;

InFolder AnchorFolder::OpenFile(const std::vector<std::string>& segments, size_t* steps,
                                FILE** file) const {
    *file = nullptr;
    if (!state_) {
        return InFolder::kFolderMissing;
    }
    if (!AreNames(segments)) {
        return InFolder::kNoSuchFile;
    }
    return OpenBelow(*state_, segments, steps, file);
}

std::string OpenFailureReason(const std::string& utf8Path, int errorNumber) {
    // Windows refuses to open a folder as a file ("Permission denied"), where other systems open
    // it and IsRegularFile refuses it: the same reason on both.
    std::error_code error;
    if (!utf8Path.empty() && std::filesystem::is_directory(std::filesystem::u8path(utf8Path), error))
        return "not a regular file";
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

const char* ReadOpen(FILE* file, size_t maxBytes, std::vector<char>& bytes) {
    if (!IsRegularFile(file)) {
        return "not a regular file";
    }
    return ReadRest(file, maxBytes, bytes);
}

const char* ReadInto(const std::string& utf8Path, size_t maxBytes, std::vector<char>& bytes) {
    const std::unique_ptr<FILE, FileCloser> file(OpenFileForReading(utf8Path));
    if (!file) {
        return kCannotOpen;
    }
    return ReadOpen(file.get(), maxBytes, bytes);
}

// Runs `read`, which returns a failure's reason or null, with ReadWholeFile's contract: nothing
// held and the reason given on every failure, memory running out included.
template <typename Read>
bool ReadWhole(Read read, const std::string& path, std::vector<char>& bytes, std::string* error) {
    bytes.clear();
    const char* failure = nullptr;
    int openError = 0;
    try {
        errno = 0;
        failure = read();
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
            *error = failure == kCannotOpen ? OpenFailureReason(path, openError) : failure;
        } catch (const std::bad_alloc&) {
            error->clear();
        }
    }
    return false;
}

}  // namespace

bool ReadWholeFile(const std::string& utf8Path, size_t maxBytes, std::vector<char>& bytes,
                   std::string* error) {
    return ReadWhole([&] { return ReadInto(utf8Path, maxBytes, bytes); }, utf8Path, bytes, error);
}

bool ReadWholeOpenFile(FILE* file, size_t maxBytes, std::vector<char>& bytes, std::string* error) {
    return ReadWhole([&] { return ReadOpen(file, maxBytes, bytes); }, std::string(), bytes, error);
}

bool ReadRestOfFile(FILE* file, size_t maxBytes, std::vector<uint8_t>& bytes) {
    return ReadRest(file, maxBytes, bytes) == nullptr;
}

}  // namespace maskfile

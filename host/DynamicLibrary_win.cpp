// The Windows loader behind the three library calls. Paths arrive as UTF-8 and are handed to
// the wide-character API, so plug-ins in folders outside the process's code page load too.
#include "host/DynamicLibrary.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace host::platform {
namespace {

// Empty when the text is empty, not valid UTF-8, or holds a NUL (the loader would take the
// shorter name before it).
std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX) ||
        text.find('\0') != std::string::npos)
        return {};
    const int size = static_cast<int>(text.size());
    const int wideSize =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wideSize <= 0) return {};
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wideSize);
    return wide;
}

std::string WideToUtf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The system's text for an error code, with its number, e.g. "(error 126) The specified module
// could not be found." Error 126 is a missing DLL the module imports, 193 a 32-bit module.
std::string SystemErrorText(DWORD code) {
    char number[32];
    std::snprintf(number, sizeof number, "(error %lu)", static_cast<unsigned long>(code));
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text = number;
    if (length > 0 && message) {
        DWORD end = length;
        while (end > 0 &&
               (message[end - 1] == L'\r' || message[end - 1] == L'\n' || message[end - 1] == L' '))
            --end;
        text += " " + WideToUtf8(message, static_cast<int>(end));
    }
    if (message) LocalFree(message);
    return text;
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
    const std::wstring widePath = Utf8ToWide(path);
    if (widePath.empty()) {
        if (error) *error = "not a valid UTF-8 path without NUL: " + path;
        return nullptr;
    }
    // A module that cannot be loaded must answer with an error code, not with a dialog box.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE library = LoadLibraryW(widePath.c_str());
    const DWORD code = library ? 0 : GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!library && error) *error = SystemErrorText(code);
    return reinterpret_cast<void*>(library);
}

void* FindSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string ExecutableDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            std::string path = WideToUtf8(buffer.data(), static_cast<int>(length));
            const size_t separator = path.find_last_of("\\/");
            return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
        }
        if (buffer.size() >= 32768) return {};  // the longest path Windows has
        buffer.resize(buffer.size() * 2);
    }
}

std::string ModuleFileName(const std::string& baseName) {
    return baseName + ".dll";
}

}  // namespace host::platform

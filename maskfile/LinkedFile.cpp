/*
 * Decides whether a drawing may use a linked file, in two stages, and reads it only if both
 * accept. The reference is first judged as text alone, split into segments with ".." folded,
 * before the disk is touched. The joined path is then resolved through its symbolic links and
 * compared with the drawing's real folder. ReadLinkedFile opens the resolved path that comes out
 * of this, not the reference itself.
 */
#include "maskfile/LinkedFile.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "maskfile/Utf8File.h"

namespace maskfile {

namespace {

namespace fs = std::filesystem;

bool Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

std::string Upper(std::string s) {
    // The cast matters: toupper is undefined for negative char values, which UTF-8 bytes can be.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Windows opens these names as devices in every folder, whatever extension follows.
bool IsDeviceName(const std::string& segment) {
    // Cut at the first dot, then stripped of trailing spaces: "nul .tar.gz" is compared as "NUL".
    std::string base = Upper(segment.substr(0, segment.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* n : kNames)
        if (base == n) return true;
    // "com7.txt" matches through its base "COM7"; "COM10" has five characters and passes.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

// "scheme:" at the start: a letter, then letters, digits, '+', '-' or '.', then ':'.
size_t SchemeLength(const std::string& s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
    size_t i = 1;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' ||
                            s[i] == '-' || s[i] == '.'))
        ++i;
    // "C:x" gives 1, which the caller takes for a drive letter, "file:x" gives 4, and "a/b:c"
    // gives 0 because the slash ends the scan.
    return i < s.size() && s[i] == ':' ? i : 0;
}

fs::path FromUtf8(const std::string& s) {
    return fs::u8path(s);
}

bool Resolve(const std::string& svgPath, const std::string& reference, std::string* resolved,
             std::string* why) {
    if (reference.empty()) return Refuse(why, "empty reference");
    if (reference.find('\0') != std::string::npos) return Refuse(why, "NUL byte in reference");
    const size_t scheme = SchemeLength(reference);
    if (scheme == 1) return Refuse(why, "Windows drive path");
    if (scheme > 1) return Refuse(why, "URL scheme other than data:");
    const bool slash0 = reference[0] == '/' || reference[0] == '\\';
    if (slash0 && reference.size() > 1 && (reference[1] == '/' || reference[1] == '\\'))
        return Refuse(why, "UNC path");
    if (slash0) return Refuse(why, "absolute path");
    std::vector<std::string> segments;
    size_t i = 0;
    // Running up to and including size() takes the last segment too; after a trailing slash that
    // segment is empty and skipped, so "a/" ends up as "a".
    while (i <= reference.size()) {
        size_t j = i;
        while (j < reference.size() && reference[j] != '/' && reference[j] != '\\') ++j;
        const std::string segment = reference.substr(i, j - i);
        i = j + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // "a/../b.png" folds to "b.png" even if "a" does not exist, while "a/../../b.png" is
            // refused at the second "..".
            if (segments.empty()) return Refuse(why, "path leaves the drawing's folder");
            segments.pop_back();
            continue;
        }
        // Catches colons the scheme check lets through, as in "sub/x:y" or "1:x".
        if (segment.find(':') != std::string::npos) return Refuse(why, "':' in a path segment");
        if (IsDeviceName(segment)) return Refuse(why, "Windows device name");
        segments.push_back(segment);
    }
    if (segments.empty()) return Refuse(why, "reference names the folder");

    std::error_code ec;
    const fs::path svg = fs::canonical(FromUtf8(svgPath), ec);
    if (ec) return Refuse(why, "the drawing's own path does not resolve");
    const fs::path folder = svg.parent_path();
    fs::path target = folder;
    for (const std::string& s : segments) target /= FromUtf8(s);
    const fs::path real = fs::canonical(target, ec);
    if (ec) return Refuse(why, "no such file");
    // The real path, links followed, must still lie below the folder.
    auto f = folder.begin();
    auto r = real.begin();
    // Whole components are compared, so with the folder "/art" a target in "/art2" is refused
    // although the text begins alike.
    for (; f != folder.end(); ++f, ++r)
        if (r == real.end() || *r != *f) return Refuse(why, "link leads outside the folder");
    if (r == real.end()) return Refuse(why, "reference names the folder");
    // Both paths are canonical, so a symbolic link back to the drawing is caught as well.
    if (real == svg) return Refuse(why, "link to the drawing itself");
    if (!fs::is_regular_file(real, ec) || ec) return Refuse(why, "not a regular file");
    *resolved = real.u8string();
    return true;
}

}  // namespace

bool ResolveLinkedFile(const std::string& svgPath, const std::string& reference,
                       std::string* resolved, std::string* why) {
    try {
        return Resolve(svgPath, reference, resolved, why);
    } catch (...) {
        return false;  // Out of memory: no reason, since recording one would need memory too.
    }
}

bool ReadLinkedFile(const std::string& svgPath, const std::string& reference,
                    std::vector<char>* bytes, std::string* why) {
    // Cleared before the checks, so a refusal cannot leave bytes of an earlier file.
    bytes->clear();
    std::string path;
    if (!ResolveLinkedFile(svgPath, reference, &path, why)) return false;
    std::string error;
    if (!ReadWholeFile(path, kMaxLinkedFileBytes, *bytes, &error)) {
        if (why) *why = error;
        return false;
    }
    return true;
}

}  // namespace maskfile

/*
 * Reads a file that a drawing links to, in two stages: the reference is judged as text alone, then
 * its segments are opened below the drawing's folder and the outcome is judged by what was opened.
 * LinkedFiles::Read drives both, passing the names from Segments to AnchorFolder::OpenFile and the
 * opened file to ReadWholeOpenFile. The folder and the two remaining budgets outlive a call, so
 * earlier reads can decide whether a later reference is still served.
 */
#include "maskfile/LinkedFile.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "maskfile/Utf8File.h"

namespace maskfile {

namespace {

bool Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

// The cast matters: bytes of UTF-8 text can be negative as char, and std::toupper is undefined for
// those.
std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Windows opens these names as devices in every folder, whatever extension follows.
bool IsDeviceName(const std::string& segment) {
    // Cutting at the first dot makes "nul.tar.gz" compare as "NUL"; trimming spaces afterwards
    // makes "con .txt" compare as "CON".
    std::string base = Upper(segment.substr(0, segment.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* n : kNames)
        if (base == n) return true;
    // The length must be exactly four, so "com1.txt" matches but "COM10" is an ordinary name.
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
    // Zero means no scheme: "C:x" gives 1, "file:x" gives 4, and "a/b:c" gives 0 because the scan
    // stops at the slash.
    return i < s.size() && s[i] == ':' ? i : 0;
}

// The reference's segments, ".." taken away with the segment before it, or false with the reason
// when the reference's text alone refuses it.
bool Segments(const std::string& reference, std::vector<std::string>* segments, std::string* why) {
    if (reference.empty()) return Refuse(why, "empty reference");
    if (reference.find('\0') != std::string::npos) return Refuse(why, "NUL byte in reference");
    const size_t scheme = SchemeLength(reference);
    if (scheme == 1) return Refuse(why, "Windows drive path");
    if (scheme > 1) return Refuse(why, "URL scheme other than data:");
    const bool slash0 = reference[0] == '/' || reference[0] == '\\';
    // Tested before the single slash, which would otherwise report these as absolute paths.
    if (slash0 && reference.size() > 1 && (reference[1] == '/' || reference[1] == '\\'))
        return Refuse(why, "UNC path");
    if (slash0) return Refuse(why, "absolute path");
    size_t i = 0;
    // A trailing slash leaves i equal to the size for one more round, whose empty segment is
    // skipped.
    while (i <= reference.size()) {
        size_t j = i;
        while (j < reference.size() && reference[j] != '/' && reference[j] != '\\') ++j;
        const std::string segment = reference.substr(i, j - i);
        i = j + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // Checked at every step: "a/../b" becomes "b", but "../a/b" is refused at once,
            // however the path goes on.
            if (segments->empty()) return Refuse(why, "path leaves the drawing's folder");
            segments->pop_back();
            continue;
        }
        // The scheme test sees only the start of the reference; a colon further on, as in "a/b:c",
        // is caught here.
        if (segment.find(':') != std::string::npos) return Refuse(why, "':' in a path segment");
        if (IsDeviceName(segment)) return Refuse(why, "Windows device name");
        segments->push_back(segment);
    }
    // Reached with nothing left by references such as "." or "a/..".
    if (segments->empty()) return Refuse(why, "reference names the folder");
    return true;
}

const char kStepsSpent[] = "the drawing's linked files have spent their budget of names to look up";
const char kBytesSpent[] = "the drawing's linked files have spent their budget of bytes to read";

std::string Reason(InFolder opened) {
    switch (opened) {
        case InFolder::kOpened: break;
        case InFolder::kFolderMissing: return "the drawing's folder cannot be opened";
        case InFolder::kNoSuchFile: return "no such file";
        case InFolder::kAbsoluteLink: return "link to an absolute path";
        case InFolder::kLeavesFolder: return "link leads outside the folder";
        case InFolder::kTooManyLinks:
            return "more than " + std::to_string(kMaxLinksBelowFolder) + " links on the way";
        case InFolder::kLink: return "link or junction below the folder";
        case InFolder::kOutsideFolder: return "the file opened lies outside the folder";
        case InFolder::kNotRegularFile: return "not a regular file";
        case InFolder::kAnchorItself: return "link to the drawing itself";
        case InFolder::kStepsSpent: return kStepsSpent;
        case InFolder::kCannotOpen: break;
    }
    return "cannot open the file";
}

// std::unique_ptr calls this only for a non-null pointer, so fclose never receives null.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

LinkedFiles::LinkedFiles(const std::string& svgPath, size_t steps, size_t bytes)
    : folder_(svgPath), steps_(steps), bytes_(bytes) {}

bool LinkedFiles::Read(const std::string& reference, std::vector<char>* bytes, std::string* why) {
    bytes->clear();
    try {
        // Once a budget is spent, nothing more is looked at.
        if (steps_ == 0) return Refuse(why, kStepsSpent);
        if (bytes_ == 0) return Refuse(why, kBytesSpent);
        std::vector<std::string> segments;
        if (!Segments(reference, &segments, why)) return false;
        FILE* opened = nullptr;
        const InFolder result = folder_.OpenFile(segments, &steps_, &opened);
        // Takes ownership before the result is looked at, so every return and exception below
        // closes the file.
        const std::unique_ptr<FILE, FileCloser> file(opened);
        if (result != InFolder::kOpened) {
            if (why) *why = Reason(result);
            return false;
        }
        // A file larger than the bytes left is refused by its size, before it is read.
        const size_t cap = bytes_ < kMaxLinkedFileBytes ? bytes_ : kMaxLinkedFileBytes;
        std::string error;
        if (ReadWholeOpenFile(file.get(), cap, *bytes, &error)) {
            // Cannot wrap below zero as long as ReadWholeOpenFile keeps to `cap`, which is never
            // more than bytes_.
            bytes_ -= bytes->size();
            return true;
        }
        // With 10 MiB left the cap is 10 MiB, so "too large" then means the budget, not the limit
        // per file. The comparison depends on the exact wording ReadWholeOpenFile uses.
        if (why)
            *why =
                cap < kMaxLinkedFileBytes && error == "the file is too large" ? kBytesSpent : error;
    } catch (...) {
        // Out of memory: no reason, since recording one would need memory too.
    }
    // Failed reads and exceptions both end here, so no partial content reaches the caller.
    bytes->clear();
    return false;
}

bool ReadLinkedFile(const std::string& svgPath, const std::string& reference,
                    std::vector<char>* bytes, std::string* why) {
    // Read catches its own exceptions, but the constructor can throw before Read starts. Each call
    // builds a new object and so starts with full budgets.
    try {
        return LinkedFiles(svgPath).Read(reference, bytes, why);
    } catch (...) {
        bytes->clear();
        return false;  // out of memory opening the folder
    }
}

}  // namespace maskfile

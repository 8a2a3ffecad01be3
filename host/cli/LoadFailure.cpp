#include "host/cli/LoadFailure.h"

#include <cctype>

namespace host::cli {
namespace {

std::string LowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Replaces every occurrence of `name` with a space, so that the words of a file name such as
// "error-frame.png" do not count and the words around it stay apart.
bool Erase(std::string& line, const std::string& name) {
    bool found = false;
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
        line.replace(at, name.size(), " ");
        found = true;
    }
    return found;
}

}  // namespace

const std::vector<std::string>& LoadFailureWords() {
    static const std::vector<std::string> words = {"error",     "fail",   "cannot",
                                                   "could not", "fehler", "konnte nicht"};
    return words;
}

bool ReportsLoadFailure(const std::string& line, const std::string& path) {
    if (path.empty()) return false;
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string rest = line;
    bool named = Erase(rest, path);
    if (!name.empty()) named = Erase(rest, name) || named;
    if (!named) return false;
    rest = LowerAscii(rest);
    for (const std::string& word : LoadFailureWords()) {
        if (rest.find(word) != std::string::npos) return true;
    }
    return false;
}

}  // namespace host::cli

#include "maskfile/MaskFile.h"

#include <cctype>

namespace maskfile {

bool HasSvgExtension(const std::string& path) {
    // The last dot anywhere counts, even one inside a directory name: "masks.svg/logo" is
    // taken as an SVG path only if its text after that dot is "svg", which it is not here.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    static const char kSvg[] = "svg";
    if (path.size() - dot - 1 != 3) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        const int lowered = std::tolower(static_cast<unsigned char>(path[dot + 1 + i]));
        if (lowered != static_cast<unsigned char>(kSvg[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace maskfile

#include "ReadWholeFile.h"

namespace maskfile {

bool ReadWholeFile(FILE* file, size_t maxBytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // One block of the right size when the size is known, rather than doubling to it.
    const long start = std::ftell(file);
    if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (std::fseek(file, start, SEEK_SET) != 0) return false;
        if (end > start) {
            const unsigned long length = static_cast<unsigned long>(end - start);
            if (length > maxBytes) return false;
            bytes.reserve(length);
        }
    }
    uint8_t buffer[65536];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof(buffer), file);
        if (n == 0) return std::ferror(file) == 0;
        if (n > maxBytes - bytes.size()) return false;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

}  // namespace maskfile

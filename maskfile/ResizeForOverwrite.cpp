#include "maskfile/MaskFile.h"

#include "LargeBuffer.h"

namespace maskfile {

void ResizeForOverwrite(std::vector<uint8_t>& buffer, size_t size) {
    if (size > buffer.capacity()) {
        // The old bytes are about to be overwritten: free them instead of copying them over, and
        // advise the new block before anything touches it.
        std::vector<uint8_t>().swap(buffer);
        buffer.reserve(size);
        AdviseLargePages(buffer.data(), buffer.capacity());
    }
    buffer.resize(size);
}

}  // namespace maskfile

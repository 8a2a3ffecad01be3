/*
 * Recognises a TIFF by the first four bytes of an open stream, and decodes one from a copy of the
 * stream's rest in memory.
 */
#include "TiffRoute.h"

#include "Utf8File.h"
#include "TiffFile.h"
#include "maskfile/MaskFile.h"

namespace maskfile {

bool StartsLikeTiff(FILE* file) {
    const long start = std::ftell(file);
    if (start < 0) return false;
    uint8_t signature[4];
    const size_t read = std::fread(signature, 1, sizeof(signature), file);
    std::clearerr(file);
    const bool tiff = HasTiffSignature(signature, read);
    // The seek comes first in the && so that the position goes back for other files too.
    return std::fseek(file, start, SEEK_SET) == 0 && tiff;
}

bool DecodeTiffFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                    size_t maxBytes) {
    std::vector<uint8_t> bytes;
    if (!ReadRestOfFile(file, kMaxTiffFileBytes, bytes)) return false;
    return DecodeTiff(bytes.data(), bytes.size(), pixels, width, height, maxBytes);
}

}  // namespace maskfile

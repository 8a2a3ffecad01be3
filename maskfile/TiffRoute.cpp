#include "TiffRoute.h"

#include "Utf8File.h"
#include "TiffFile.h"
#include "maskfile/MaskFile.h"

namespace maskfile {

bool DecodeTiffFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                    const RasterLimits& limits, std::string* reason) {
    std::vector<uint8_t> bytes;
    if (!ReadRestOfFile(file, kMaxTiffFileBytes, bytes)) {
        if (reason) *reason = "TIFF: the file cannot be read";
        return false;
    }
    return DecodeTiff(bytes.data(), bytes.size(), pixels, width, height, reason, limits);
}

}  // namespace maskfile

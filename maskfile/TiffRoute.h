// The TIFF branch of the raster route: TIFF files go to our own reader, not to stb_image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "maskfile/MaskFile.h"

namespace maskfile {

// Reads the open regular file, which the caller has found to be at most kMaxTiffFileBytes, from
// its current position and decodes it with DecodeTiff; same result contract. Throws
// std::bad_alloc when memory runs out.
bool DecodeTiffFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                    const RasterLimits& limits, std::string* reason);

}  // namespace maskfile

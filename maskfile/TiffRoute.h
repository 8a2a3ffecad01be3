// The TIFF branch of the raster route: TIFF files go to our own reader, not to stb_image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace maskfile {

// True when the open file starts with a TIFF signature. The file position is restored.
bool StartsLikeTiff(FILE* file);

// Reads the open regular file from its current position (at most kMaxTiffFileBytes) and decodes
// it with DecodeTiff (`maxBytes` as there); same result contract. Throws std::bad_alloc when
// memory runs out.
bool DecodeTiffFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                    size_t maxBytes);

}  // namespace maskfile

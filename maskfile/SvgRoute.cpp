// SVG route of the mask-file loader. Placeholder until the SVG library lands: every SVG file
// fails to load, with the result contract of DecodeRasterFile (no pixels, sizes 0).
#include "maskfile/MaskFile.h"

namespace maskfile {

bool RasteriseSvgFile(const std::string& /*path*/, float /*viewportWidth*/,
                      float /*viewportHeight*/, std::vector<uint8_t>& pixels, int32_t& width,
                      int32_t& height) {
    pixels.clear();
    width = 0;
    height = 0;
    return false;
}

}  // namespace maskfile

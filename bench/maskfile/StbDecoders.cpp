/*
 * Compiles a private copy of stb_image, cut down to PNG from memory, and wraps its picture and
 * zlib decoders; static linkage keeps its symbols from clashing with another copy in the program.
 */
#include "StbDecoders.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Pictures wider or higher than this fail to decode.
#define STBI_MAX_DIMENSIONS 8192
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace bench {

bool StbDecodePng(const uint8_t* data, size_t size) {
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
    // A failed decode gives null, which is harmless to free.
    stbi_image_free(pixels);
    return pixels != nullptr;
}

int StbInflate(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
    // The output buffer is fixed, so a stream inflating beyond capacity fails instead of growing
    // it.
    return stbi_zlib_decode_buffer(reinterpret_cast<char*>(out), int(capacity), reinterpret_cast<const char*>(data),
                                   int(size));
}

}  // namespace bench

/*
 * Decodes PNG and zlib data with a private static copy of stb_image whose blocks come from the
 * allocation hooks defined before its include. The hooks read one shared flag, which StbLoadPng
 * sets and StbDecodePng clears, so calls to these two must not overlap. Only StbLoadPng checks the
 * chunks and a pixel limit before decoding.
 */
#include "StbPngReference.h"

#include <cstdlib>
#include <cstring>

namespace {

bool zeroFilled = true;

void* Allocate(size_t size) {
    return zeroFilled ? std::calloc(1, size) : std::malloc(size);
}

// realloc leaves the bytes past the old size unset, so just that tail is cleared: growing from 100
// to 250 bytes clears 150 from offset 100.
void* Reallocate(void* block, size_t oldSize, size_t newSize) {
    void* grown = std::realloc(block, newSize);
    if (zeroFilled && grown && newSize > oldSize)
        std::memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

}  // namespace

#define STBI_MALLOC(size) Allocate(size)
#define STBI_REALLOC_SIZED(block, oldSize, newSize) Reallocate(block, oldSize, newSize)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#include "SystemStbImage.h"

namespace tests::stb {

namespace {

// The loader's check before stb_image saw a PNG: each chunk up to IEND fits what follows its
// header in the file.
bool ChunksFit(const uint8_t* data, size_t size) {
    // Starts past the 8-byte signature. The caller has checked that size is at least 8; otherwise
    // the unsigned size - at would wrap.
    size_t at = 8;
    while (size - at >= 8) {
        const size_t length = size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 |
                              size_t(data[at + 2]) << 8 | data[at + 3];
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 8;
        if (length > size - at) return false;
        // The 4 bytes are the chunk's CRC. With a 13-byte first chunk in a 33-byte file, at is 16
        // here, then moves to 33 and the loop ends.
        if (end || size - at - length < 4) break;
        at += length + 4;
    }
    return true;
}

}  // namespace

bool StbLoadPng(const uint8_t* data, size_t size, std::vector<uint8_t>* pixels, int* width,
                int* height, uint64_t maxPixels) {
    zeroFilled = true;
    pixels->clear();
    *width = *height = 0;
    if (size < 8 || !ChunksFit(data, size) || size > size_t(0x7FFFFFFF)) return false;
    int w = 0, h = 0, channels = 0;
    // Reads the header without decoding, so too large a picture is refused before its pixels are
    // allocated.
    if (!stbi_info_from_memory(data, int(size), &w, &h, &channels) || w < 1 || h < 1 ||
        uint64_t(w) * uint64_t(h) > maxPixels)
        return false;
    stbi_uc* block = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!block) return false;
    pixels->assign(block, block + size_t(w) * size_t(h) * 4);
    stbi_image_free(block);
    *width = w;
    *height = h;
    return true;
}

bool StbDecodePng(const uint8_t* data, size_t size) {
    zeroFilled = false;
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
    // A failed decode gives null, which std::free accepts.
    stbi_image_free(pixels);
    return pixels != nullptr;
}

int StbInflate(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
    return stbi_zlib_decode_buffer(reinterpret_cast<char*>(out), int(capacity),
                                   reinterpret_cast<const char*>(data), int(size));
}

}  // namespace tests::stb

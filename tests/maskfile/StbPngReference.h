// The reference our PNG reader is compared with: the PNG loader as it was before it, stb_image 2.27
// (Debian libstb-dev) asked for four channels, behind the same check that every chunk fits the
// file. Compiled for the tests with zero-initialised locals and, for StbLoadPng, zero-filled
// blocks, so that the two places where stb_image reads memory it never wrote (palette entries
// past the palette, deflate distance 0) give zeros, the values our reader defines there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tests::stb {

// False where the old loader failed, or the picture has more than `maxPixels` pixels (checked
// before it is decoded, as our reader checks RasterLimits); otherwise the RGBA pixels and size.
bool StbLoadPng(const uint8_t* data, size_t size, std::vector<uint8_t>* pixels, int* width,
                int* height, uint64_t maxPixels = UINT64_MAX);

// For the benchmarks, stb_image as the loader ran it, its blocks not zero-filled: the decoding
// alone (the pixels are freed again; false on failure), and its zlib decoder into a buffer of
// `capacity` bytes (the bytes written, or -1).
bool StbDecodePng(const uint8_t* data, size_t size);
int StbInflate(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);

}  // namespace tests::stb

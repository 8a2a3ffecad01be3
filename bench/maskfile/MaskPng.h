// Typical mask pictures for the loading benchmarks: soft-edged shapes and gradients in alpha over a
// colour gradient, RGBA at 8 bits, written as a zlib-based encoder writes them (each row's filter
// chosen by the least sum of absolute values, zlib at its default level, 8 KiB IDAT chunks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// The RGBA pixels, rows top to bottom.
std::vector<uint8_t> TypicalMaskPixels(int width, int height);

// The PNG file of those pixels.
std::vector<uint8_t> TypicalMaskPng(int width, int height);

// The zlib stream inside that file (its IDAT chunks joined) and the size it inflates to.
std::vector<uint8_t> TypicalMaskStream(int width, int height, size_t* inflatedSize);

}  // namespace bench

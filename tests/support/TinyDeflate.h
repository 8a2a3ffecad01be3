// Deflate streams for TIFF test files, through zlib (Linux test builds only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tests::tiff {

// The bytes as one zlib stream.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes);
// `count` zero bytes as one zlib stream (a deflate bomb), made without holding the zeros.
std::vector<uint8_t> DeflatedZeros(size_t count);

}  // namespace tests::tiff

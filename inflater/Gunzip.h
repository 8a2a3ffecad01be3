// gzip members (RFC 1952), as compressed SVG files (.svgz) come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inflater {

// True when the bytes start like a gzip member.
bool IsGzip(const uint8_t* data, size_t size);

// Decompresses the gzip member at the start of `data` into `out`. Returns false for a damaged or
// truncated member, a CRC-32 or length that does not match, output beyond `maxOutput` bytes or
// memory that runs out; `out` then holds at most `maxOutput` bytes, unspecified.
// Allocations: `out` grows to the size the trailer announces, at most `maxOutput` and at most what
// the deflate data can inflate to (1032 times its size); a member that does not fit that is
// decoded again into the smaller of the two. Never throws.
bool Gunzip(const uint8_t* data, size_t size, size_t maxOutput, std::vector<char>* out);

// CRC-32 (ISO 3309, as gzip and PNG use it) of `size` bytes.
uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace inflater

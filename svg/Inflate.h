// gzip-compressed drawings (.svgz): a small inflater for one gzip member of deflate data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace svg {

// True when the bytes start like a gzip member.
bool IsGzip(const uint8_t* data, size_t size);

// Decompresses the gzip member at the start of `data` into `out`. Returns false for a damaged
// or truncated member, a checksum or length that does not match, or output beyond `maxOutput`
// bytes; `out` is then unspecified.
bool Gunzip(const uint8_t* data, size_t size, size_t maxOutput, std::vector<char>* out);

}  // namespace svg

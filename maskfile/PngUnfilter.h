// PNG row filters undone (filter types 0..4: none, sub, up, average, Paeth).
#pragma once

#include <cstddef>
#include <cstdint>

namespace maskfile {

// Undoes filter `type` (0..4) of one row of `length` filtered bytes at `raw`, writing the row to
// `row`, which is `raw` itself or starts before it (rows move down in place, over the filter-type
// bytes). `prior` is the row above, already unfiltered, or null for the first row of an image or
// pass (a row of zeros). `bpp` is the distance to the same byte of the pixel to the left: bytes per
// pixel, at least 1. No allocation. Uses SSE2 for four-byte pixels; otherwise the reference.
void Unfilter(int type, const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length,
              size_t bpp);

// Undoes Paeth (type 4) in two rows of four-byte pixels at once: `raw0` to `row0` against `prior`
// (not null), then `raw1` to `row1` against `row0`; `length` bytes each, a multiple of 4. `row0`
// may move down in place over `raw0` as above; `row1` is memory of its own. Where a row is
// Paeth-filtered, each pixel waits for the one to its left; two rows give two such chains to run
// side by side in one register. The same bytes as two calls of Unfilter.
void UnfilterPaethPair(const uint8_t* raw0, uint8_t* row0, const uint8_t* raw1, uint8_t* row1,
                       const uint8_t* prior, size_t length);

// The plain byte-at-a-time form: the reference the fast form is tested against.
void UnfilterReference(int type, const uint8_t* raw, uint8_t* row, const uint8_t* prior,
                       size_t length, size_t bpp);

}  // namespace maskfile

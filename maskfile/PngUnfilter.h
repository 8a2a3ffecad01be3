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

// Undoes Paeth (type 4) in `count` (1..4) consecutive rows of four-byte pixels at once: raw[k]
// to row[k], row 0 against `prior` (not null) and row k against row[k - 1]; `length` bytes each, a
// multiple of 4. row[0] may move down in place over raw[0] as above; the other rows are memory of
// their own. Where a row is Paeth-filtered, each pixel waits for the one to its left; up to four
// rows give as many such chains to run side by side (two in each register). The same bytes as
// `count` calls of Unfilter.
void UnfilterPaethRows(int count, const uint8_t* const* raw, uint8_t* const* row,
                       const uint8_t* prior, size_t length);

// The plain byte-at-a-time form: the reference the fast form is tested against.
void UnfilterReference(int type, const uint8_t* raw, uint8_t* row, const uint8_t* prior,
                       size_t length, size_t bpp);

}  // namespace maskfile

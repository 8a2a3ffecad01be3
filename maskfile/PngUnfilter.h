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

// Rows worked side by side by UnfilterUpPaethRows: at most this many, and of them at most this
// many Paeth rows (two in each of two registers).
constexpr int kMaxRowsSideBySide = 8;
constexpr int kMaxPaethSideBySide = 4;

// Undoes the filters of `count` (1..kMaxRowsSideBySide) consecutive rows of four-byte pixels at
// once, each filtered with up (type 2) or Paeth (type 4) as `types` says, at most
// kMaxPaethSideBySide of them Paeth: raw[k] to row[k], row 0 against `prior` (not null) and row k
// against row[k - 1]; `length` bytes each, a multiple of 4. row[0] may move down in place over
// raw[0] as above; the other rows are memory of their own. In a Paeth row each pixel waits for
// the one to its left; the rows of a group give up to four such chains to run side by side, the
// up rows worked in between. The same bytes as `count` calls of Unfilter.
void UnfilterUpPaethRows(int count, const uint8_t* types, const uint8_t* const* raw,
                         uint8_t* const* row, const uint8_t* prior, size_t length);

// The plain byte-at-a-time form: the reference the fast form is tested against.
void UnfilterReference(int type, const uint8_t* raw, uint8_t* row, const uint8_t* prior,
                       size_t length, size_t bpp);

}  // namespace maskfile

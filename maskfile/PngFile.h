// Our PNG reader: the raster route for every file that starts with the PNG signature.
//
// It returns exactly what stb_image 2.27 returned for the same file when asked for four channels,
// failures included, so masks that loaded before load to the same bytes: colour types 0, 2, 3, 4
// and 6 at every bit depth stb_image takes (1, 2, 4, 8, 16, including the sub-byte colour images
// PNG itself does not allow, whose samples stb_image leaves unscaled); 16-bit samples reduced to
// their high byte; grey below 8 bits scaled to 0..255; palettes with and without tRNS (an index
// past the palette reads as 0, 0, 0, 0: stb_image reads its uninitialised stack there); grey and
// RGB tRNS keys compared at full depth; Adam7; every filter; any split into IDAT chunks; CgBI files
// (raw deflate data, channels left in file order); ancillary chunks skipped; no CRC checked;
// a missing or bad critical chunk, a short stream or a bad filter type fails.
//
// Checks made before any pixel is decoded: the signature; every chunk up to IEND fits the file
// (a chunk that claims more than the rest of the file fails the load, IEND included), and there
// are at most kMaxPngChunks of them; the declared
// size is 1..kMaxRasterSide a side and at most `limits.maxPixels` pixels; the IDAT data in all is
// at most what the rows can need (their bytes, an eighth more and kPngDataRoomBytes). The chunks
// are walked a block of the file at a time, so a file of a million empty chunks costs what
// reading it costs. The route refuses files larger than kMaxPngFileBytes before they get here.
//
// Allocations: the IDAT data (bounded as above); then, once the first 64 KiB of the rows have
// inflated (so that image data that decodes to nothing takes no memory for the picture), for
// 8-bit RGBA without interlace, the rows in
// `pixels` itself with one extra byte a row, and seven rows for unfiltering rows side by side;
// otherwise the picture and two rows, the rows unfiltered and converted as the inflater hands
// them over; the inflater's tables and its 96 KiB window; a 64 KiB block for reading. A failed
// allocation throws std::bad_alloc, which DecodeRasterFile ends as a failed load like every other
// failure here.
//
// Threads: 8-bit RGBA without interlace of a mebibyte of rows or more is inflated on a helper
// thread (joined before returning) while the calling thread unfilters the rows the inflater has
// settled; where the helper cannot be started, the calling thread does both, one after the other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "maskfile/MaskFile.h"

namespace maskfile {

// True when the eight bytes are the PNG signature.
bool IsPngSignature(const uint8_t* bytes);

// Decodes the PNG file read from `file`'s current position (the signature included) into straight
// RGBA, rows top to bottom, `pixels` resized in place. On failure returns false with `pixels`
// empty and both sizes 0 and `*reason`, when given, saying which stage stopped it ("PNG: chunk 3
// (IDAT) of 2147483584 bytes runs past the end of the file", "PNG: the image data does not
// inflate"), or throws std::bad_alloc. The file position is left anywhere.
bool DecodePngFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                   const RasterLimits& limits = RasterLimits(), std::string* reason = nullptr);

}  // namespace maskfile

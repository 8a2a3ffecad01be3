// Our TIFF reader: the first image of a TIFF file in memory as straight RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace maskfile {

// True when the bytes start like a classic TIFF file, either byte order ("II*\0" or "MM\0*").
bool HasTiffSignature(const uint8_t* data, size_t size);

// Decodes the first image (IFD0) of a TIFF file; later images (pages, thumbnails) and the IFD
// chain are never followed. The result is RGBA, 8 bits a channel, straight alpha, rows top to
// bottom, `width` * `height` * 4 bytes.
//
// Read: both byte orders; strips or tiles (decoded at full tile size, the padding cut off);
// planar configuration 1 and 2; compression 1 (none), 5 (LZW; horizontal predictor for 8 and
// 16 bits), 8 and 32946 (Deflate; same predictor), 32773 (PackBits); photometric 0
// (min-is-white), 1 (min-is-black), 2 (RGB), 3 (palette of 1, 2, 4 or 8-bit indices, the 16-bit
// colour map reduced to its high bytes); unsigned samples of 1, 2, 4, 8 or 16 bits (1, 2 and
// 4 bits scaled to 0..255 by 255, 85 and 17; 16 bits reduced to their high byte) and 32-bit
// float samples (clamped to 0..1, then lroundf(v * 255); NaN is 0); grey or RGB with at most one
// extra sample: associated alpha (ExtraSamples 1) is un-premultiplied to straight alpha,
// colour = a == 0 ? 0 : min(255, c * 255 / a) on the 8-bit values (integer division, rounding
// down, as Pillow un-premultiplies); unassociated alpha
// (2) is taken as it is; unspecified data (0, or no ExtraSamples tag) is not alpha and the
// picture is opaque.
//
// Fails (false) on anything else: BigTIFF, JPEG or any other compression, CMYK, YCbCr, Lab and
// other photometrics, FillOrder 2, predictor 3, signed or mixed sample formats and sizes,
// 16-bit palettes, float palettes or min-is-white floats, associated alpha with min-is-white.
// Also on a damaged file: a side outside 1..kMaxRasterSide (checked before anything is
// allocated or decoded), any offset or byte count outside the file, a strip or tile count other
// than the one the sizes imply, tiles larger than the picture (past 256 pixels a side), a chunk
// too small to hold its rows even at its compression's largest ratio (checked for every chunk
// before the picture is allocated), a chunk that decodes to fewer bytes than its rows need. Every
// chunk decodes into exactly its expected size, so no input makes the decoder allocate more than
// the picture and one chunk's samples. On failure `pixels` is empty and both sizes are 0.
//
// A picture that would take more than `maxBytes` decoded (width * height * 4) fails too, checked
// with the sides.
//
// Allocations: `pixels` is resized in place (ResizeForOverwrite) and one chunk buffer is
// allocated; std::bad_alloc from either propagates (the loader turns it into a failed load).
bool DecodeTiff(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int32_t& width,
                int32_t& height, size_t maxBytes = SIZE_MAX);

}  // namespace maskfile

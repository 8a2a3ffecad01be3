// Small images in every raster format the plug-in decodes, made in memory, and the byte-level
// damage that hostile files show: truncation, overwritten stretches, headers that claim sizes
// the data does not have. Shared by the hostile-file tests and the fuzzing seed generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tests::images {

enum class Format { Png, Bmp, Tga, Jpeg, Psd, PsdRle, Tiff };

const char* Name(Format format);
// A file name extension that matches the content (the decoder goes by content, not by name).
const char* Extension(Format format);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, rows top to bottom
};

// A deterministic picture: a colour ramp with a transparent corner when `withAlpha` is set, so
// the automatic coverage source picks transparency; fully opaque otherwise.
Image Pattern(int width, int height, bool withAlpha);

// The image as the bytes of a file in the given format. JPEG drops the alpha channel; TIFF is
// uncompressed RGBA with unassociated alpha, its directory before its pixels.
std::vector<uint8_t> Encode(Format format, const Image& image);

// The first `keep` bytes.
std::vector<uint8_t> Truncated(const std::vector<uint8_t>& bytes, size_t keep);
// The bytes with [from, from + count) inverted (clipped to the file).
std::vector<uint8_t> Inverted(const std::vector<uint8_t>& bytes, size_t from, size_t count);
// The file with the picture size in its header replaced, everything else kept (a PNG gets a
// correct header checksum, so only the size is a lie). Sizes are clipped to what the header's
// field can hold.
std::vector<uint8_t> ClaimingSize(Format format, const std::vector<uint8_t>& bytes, uint32_t width,
                                  uint32_t height);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tests::images

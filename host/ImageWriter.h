// Encoding pictures as image files: the host's PNG output and every test fixture that needs an
// encoded picture go through here, so the third-party encoder is compiled once, in one way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Jpeg is written at quality 90; Tga without and TgaRle with run-length packets.
enum class ImageFileFormat { Png, Bmp, Tga, TgaRle, Jpeg };

// `pixels`: `height` rows top to bottom, each `width` pixels of `channels` bytes (1 grey,
// 2 grey + alpha, 3 RGB, 4 RGBA), tightly packed; Jpeg and Bmp drop an alpha channel. Answers
// the file's bytes; empty when the encoder refuses (a side < 1, channels outside 1..4, a row
// longer than an int counts) or runs out of memory. Allocates the encoded file and the encoder's
// work memory.
std::vector<uint8_t> EncodeImage(ImageFileFormat format, int width, int height, int channels,
                                 const uint8_t* pixels);

// Encodes as above and writes the file, replacing one that exists; the path goes to fopen as it
// is (the code page on Windows). False when encoding or writing fails.
bool WriteImageFile(const std::string& path, ImageFileFormat format, int width, int height,
                    int channels, const uint8_t* pixels);

}  // namespace host

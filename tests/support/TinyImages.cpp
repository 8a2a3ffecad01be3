/*
 * Makes RGBA test pictures, encodes them as image files and damages the result. Encode hands most
 * formats to the host's image writer, but PSD is built here and TIFF goes to the TIFF writer.
 * Truncated, Inverted and ClaimingSize work on a copy of the encoded bytes, so one encoding can
 * serve several damaged variants. ClaimingSize patches fixed header offsets and therefore has to
 * be given the format the bytes were encoded in.
 */
#include "TinyImages.h"

#include <algorithm>
#include <cstdio>

#include "host/ImageWriter.h"
#include "TinyTiff.h"

namespace tests::images {
namespace {

using host::EncodeImage;
using host::ImageFileFormat;

// Writes the low `size` bytes of the value, highest first; `size` may be at most 4, the width of
// the value. Bytes that would land past the end are dropped, so patching a file that is too short
// leaves its length alone.
void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
}

void PutLittleEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int size) {
    // The buffer has to grow first, because PutBigEndian does not write beyond the end.
    bytes.resize(bytes.size() + size);
    PutBigEndian(bytes, bytes.size() - size, value, size);
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. `0u - (crc & 1u)` is
// all ones when the lowest bit is set and zero otherwise, so the polynomial is applied only for a
// set bit.
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Photoshop's own layout: a 26-byte header, three empty sections, then the channels one after
// the other (planar), raw or PackBits-compressed row by row.
std::vector<uint8_t> EncodePsd(const Image& image, bool rle) {
    // Signature, version 1 and six reserved zeros take 12 bytes and the channel count 2, which
    // puts the height at 14 and the width at 18, where ClaimingSize patches them.
    std::vector<uint8_t> bytes = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    AppendBigEndian(bytes, 4, 2);  // channels: red, green, blue, alpha
    AppendBigEndian(bytes, static_cast<uint32_t>(image.height), 4);
    AppendBigEndian(bytes, static_cast<uint32_t>(image.width), 4);
    AppendBigEndian(bytes, 8, 2);  // bits per channel
    AppendBigEndian(bytes, 3, 2);  // RGB colour mode
    for (int section = 0; section < 3; ++section) AppendBigEndian(bytes, 0, 4);
    AppendBigEndian(bytes, rle ? 1 : 0, 2);
    const auto sample = [&](int channel, int x, int y) {
        return image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + channel];
    };
    if (!rle) {
        for (int channel = 0; channel < 4; ++channel)
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) bytes.push_back(sample(channel, x, y));
        return bytes;
    }
    // Literal runs of at most 128 samples: a count byte n - 1, then the n samples.
    std::vector<std::vector<uint8_t>> rows;
    for (int channel = 0; channel < 4; ++channel) {
        for (int y = 0; y < image.height; ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < image.width; x += 128) {
                // A row 300 wide becomes runs of 128, 128 and 44 with count bytes 127, 127 and 43,
                // so it takes 303 bytes.
                const int run = std::min(128, image.width - x);
                row.push_back(static_cast<uint8_t>(run - 1));
                for (int i = 0; i < run; ++i) row.push_back(sample(channel, x + i, y));
            }
            rows.push_back(std::move(row));
        }
    }
    // The lengths of all rows of all channels come before the first row's data, which is why the
    // rows are collected first. A picture 16 high has 64 entries of two bytes.
    for (const auto& row : rows) AppendBigEndian(bytes, static_cast<uint32_t>(row.size()), 2);
    for (const auto& row : rows) bytes.insert(bytes.end(), row.begin(), row.end());
    return bytes;
}

}  // namespace

const char* Name(Format format) {
    switch (format) {
        case Format::Png: return "Png";
        case Format::Bmp: return "Bmp";
        case Format::Tga: return "Tga";
        case Format::Jpeg: return "Jpeg";
        case Format::Psd: return "Psd";
        case Format::PsdRle: return "PsdRle";
        case Format::Tiff: return "Tiff";
    }
    return "Unknown";
}

// Both PSD variants share one extension, so files of the two in one folder need Name() in their
// names to stay apart.
const char* Extension(Format format) {
    switch (format) {
        case Format::Png: return "png";
        case Format::Bmp: return "bmp";
        case Format::Tga: return "tga";
        case Format::Jpeg: return "jpg";
        case Format::Psd:
        case Format::PsdRle: return "psd";
        case Format::Tiff: return "tif";
    }
    return "bin";
}

// Red rises from left to right, green from top to bottom and blue along the diagonal, so a flipped
// or shifted picture shows. With alpha, the top left quarter is transparent but keeps its colours:
// for 24 x 16 that is x below 12 and y below 8.
Image Pattern(int width, int height, bool withAlpha) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
            // At width 24 column 1 gets 255 / 23 = 11 and column 23 gets 255. The max avoids a
            // division by zero for a picture one pixel wide.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<uint8_t>((x + y) * 255 / std::max(1, width + height - 2));
            p[3] = (withAlpha && x < width / 2 && y < height / 2) ? 0 : 255;
        }
    }
    return image;
}

std::vector<uint8_t> Encode(Format format, const Image& image) {
    const int w = image.width;
    const int h = image.height;
    const uint8_t* data = image.rgba.data();
    switch (format) {
        case Format::Png: return EncodeImage(ImageFileFormat::Png, w, h, 4, data);
        case Format::Bmp: return EncodeImage(ImageFileFormat::Bmp, w, h, 4, data);
        case Format::Tga: return EncodeImage(ImageFileFormat::TgaRle, w, h, 4, data);
        case Format::Jpeg: return EncodeImage(ImageFileFormat::Jpeg, w, h, 4, data);
        case Format::Psd: return EncodePsd(image, false);
        case Format::PsdRle: return EncodePsd(image, true);
        case Format::Tiff: {
            tiff::Picture picture;
            picture.width = static_cast<uint32_t>(w);
            picture.height = static_cast<uint32_t>(h);
            // In TIFF, photometric 2 means RGB and extra sample type 2 means unassociated alpha,
            // so the colours are stored without being multiplied by it.
            picture.photometric = 2;
            picture.samplesPerPixel = 4;
            picture.extraSamples = {2};
            picture.samples.assign(image.rgba.begin(), image.rgba.end());
            return tiff::Write(picture);
        }
    }
    return {};
}

std::vector<uint8_t> Truncated(const std::vector<uint8_t>& bytes, size_t keep) {
    // A `keep` beyond the end returns the whole file.
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(keep, bytes.size()));
}

std::vector<uint8_t> Inverted(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::vector<uint8_t> damaged = bytes;
    // Flipping all eight bits changes every byte it touches, whatever its value; the part of the
    // range past the end is ignored.
    for (size_t i = from; i < from + count && i < damaged.size(); ++i) damaged[i] ^= 0xFF;
    return damaged;
}

// Changes only the size in the header; the pixel data stays that of the real picture.
std::vector<uint8_t> ClaimingSize(Format format, const std::vector<uint8_t>& bytes, uint32_t width,
                                  uint32_t height) {
    std::vector<uint8_t> lying = bytes;
    // For the 16-bit fields: 70000 becomes 65535, where dropping the high bits would have claimed
    // a mere 4464.
    const auto clip16 = [](uint32_t v) { return std::min<uint32_t>(v, 0xFFFF); };
    switch (format) {
        case Format::Png:
            // Signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
            PutBigEndian(lying, 16, width, 4);
            PutBigEndian(lying, 20, height, 4);
            // The checksum covers the chunk type and its 13 data bytes, 17 from offset 12. It is
            // renewed so that a decoder that verifies it gets as far as the false size.
            if (lying.size() >= 33) PutBigEndian(lying, 29, Crc32(&lying[12], 17), 4);
            break;
        case Format::Bmp:
            PutLittleEndian(lying, 18, width, 4);
            PutLittleEndian(lying, 22, height, 4);
            break;
        case Format::Tga:
            PutLittleEndian(lying, 12, clip16(width), 2);
            PutLittleEndian(lying, 14, clip16(height), 2);
            break;
        case Format::Jpeg:
            // The frame header: FF C0..C2, length (2), precision (1), height (2), width (2).
            for (size_t i = 2; i + 8 < lying.size(); ++i) {
                // The search starts behind the two-byte start marker and stops at the first match.
                // The loop bound keeps i + 8, the low byte of the width, inside the file.
                if (lying[i] == 0xFF && lying[i + 1] >= 0xC0 && lying[i + 1] <= 0xC2) {
                    PutBigEndian(lying, i + 5, clip16(height), 2);
                    PutBigEndian(lying, i + 7, clip16(width), 2);
                    break;
                }
            }
            break;
        case Format::Psd:
        case Format::PsdRle:
            PutBigEndian(lying, 14, height, 4);
            PutBigEndian(lying, 18, width, 4);
            break;
        case Format::Tiff:
            // Width and height are the first two entries of the directory, little-endian LONGs.
            PutLittleEndian(lying, tiff::kFirstValueOffset, width, 4);
            // A directory entry is 12 bytes long, so the second entry's value lies 12 bytes after
            // the first's.
            PutLittleEndian(lying, tiff::kFirstValueOffset + 12, height, 4);
            break;
    }
    return lying;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}

}  // namespace tests::images

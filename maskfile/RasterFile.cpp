// Raster route of the mask-file loader: PNG and TIFF through our own readers (PngFile.h,
// TiffFile.h), BMP, PSD, JPEG and TGA through stb_image.
//
// stb_image is compiled here and only here, with every function static (STB_IMAGE_STATIC), so
// none of its symbols can clash with another copy in the host process.
#include "maskfile/MaskFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "LargeBuffer.h"
#include "PngFile.h"
#include "TiffRoute.h"
#include "Utf8File.h"

namespace {
// The decoder's own blocks (up to 256 MiB for the largest picture) get the same large-page hint
// as our buffers before it writes them.
void* AllocateDecoderBlock(size_t size) {
    void* block = std::malloc(size);
    maskfile::AdviseLargePages(block, size);
    return block;
}
}  // namespace

#define STBI_MALLOC(size) AllocateDecoderBlock(size)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// A second line of defence behind the header check below: the decoders themselves refuse
// anything larger than a mask file may be.
#define STBI_MAX_DIMENSIONS 8192
#ifdef _WIN32
#define STBI_WINDOWS_UTF8
#endif

#include "SystemStbImage.h"

static_assert(STBI_MAX_DIMENSIONS == maskfile::kMaxRasterSide,
              "the decoder limit must match the accepted raster size");

namespace maskfile {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

struct StbiFree {
    void operator()(stbi_uc* block) const { stbi_image_free(block); }
};

bool IsAcceptedSide(int side) {
    return side >= 1 && side <= kMaxRasterSide;
}

// The JPEG decoder of stb_image 2.27 trusts the sixteen code counts of a Huffman table (DHT
// segment): counts summing past 256 make it write past its 257-entry size table, into the rest
// of its state. Every DHT segment of the file, also those between the scans of a progressive
// file, is checked here before the decoder sees the file; a file that is not a JPEG passes.
// The file position is restored.
bool JpegHuffmanTablesFit(FILE* file) {
    const long start = std::ftell(file);
    if (start < 0) {
        return false;
    }
    const auto readByte = [file]() { return std::getc(file); };
    const auto readLength = [&readByte]() {
        const int high = readByte();
        const int low = readByte();
        return (high < 0 || low < 0) ? -1 : (high << 8) | low;
    };
    bool fits = true;
    // The start marker as the decoder finds it: 0xFF, any number of fill bytes 0xFF, 0xD8.
    int first = readByte();
    int second = readByte();
    while (first == 0xFF && second == 0xFF) {
        second = readByte();
    }
    if (first == 0xFF && second == 0xD8) {
        for (;;) {
            int byte = readByte();
            if (byte < 0) {
                break;
            }
            if (byte != 0xFF) {
                continue;  // entropy-coded data after a scan header, where markers are 0xFF xx
            }
            int marker = readByte();
            while (marker == 0xFF) {
                marker = readByte();
            }
            if (marker < 0 || marker == 0xD9) {
                break;
            }
            if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
                continue;  // stuffed byte, restart marker or TEM: no segment follows
            }
            const int length = readLength();
            if (length < 2) {
                break;  // the decoder rejects the file on its own
            }
            int remaining = length - 2;
            if (marker == 0xC4) {
                // Table after table while the segment has bytes left, as the decoder reads them:
                // a last table that runs past the segment's end still has its counts summed.
                while (remaining > 0) {
                    readByte();  // table class and number
                    int count = 0;
                    for (int i = 0; i < 16; ++i) {
                        const int codes = readByte();
                        count += codes < 0 ? 0 : codes;
                    }
                    remaining -= 17;
                    if (count > 256) {
                        fits = false;
                        break;
                    }
                    for (int i = 0; i < count; ++i) {
                        readByte();
                    }
                    remaining -= count;
                }
                if (!fits || remaining != 0) {
                    break;  // the decoder rejects a segment whose tables overrun it
                }
            }
            if (remaining > 0 && std::fseek(file, remaining, SEEK_CUR) != 0) {
                break;
            }
        }
    }
    std::clearerr(file);
    if (std::fseek(file, start, SEEK_SET) != 0) {
        return false;
    }
    return fits;
}

bool Fail(std::string* reason, const char* text) {
    if (reason) *reason = text;
    return false;
}

// A declared size that would take more than `maxBytes` decoded.
bool TooLarge(uint64_t declaredWidth, uint64_t declaredHeight, size_t maxBytes) {
    return declaredWidth * declaredHeight * 4 > maxBytes;
}

bool FailTooLarge(std::string* reason, uint64_t declaredWidth, uint64_t declaredHeight,
                  size_t maxBytes) {
    if (reason) {
        *reason = "picture of " + std::to_string(declaredWidth) + " x " +
                  std::to_string(declaredHeight) + " pixels, more than the " +
                  std::to_string(maxBytes) + " bytes allowed";
    }
    return false;
}

uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

bool DecodeOpenFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                    std::string* reason, size_t maxBytes) {
    if (!IsRegularFile(file)) {
        return Fail(reason, "not a regular file");
    }
    if (StartsLikeTiff(file)) {
        return DecodeTiffFile(file, pixels, width, height, maxBytes) ||
               Fail(reason, "TIFF file could not be decoded");
    }
    // The signature and, for PNG, the header chunk, which the reader takes only as the first.
    uint8_t start[24];
    const size_t read = std::fread(start, 1, sizeof(start), file);
    const bool png = read >= 8 && IsPngSignature(start);
    std::clearerr(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return Fail(reason, "the file cannot be read");
    }
    if (png) {
        if (read == sizeof(start) && std::memcmp(start + 12, "IHDR", 4) == 0 &&
            TooLarge(BigEndian32(start + 16), BigEndian32(start + 20), maxBytes)) {
            return FailTooLarge(reason, BigEndian32(start + 16), BigEndian32(start + 20), maxBytes);
        }
        return DecodePngFile(file, pixels, width, height) ||
               Fail(reason, "PNG file could not be decoded");
    }
    if (!JpegHuffmanTablesFit(file)) {
        return Fail(reason, "JPEG Huffman table overruns its segment");
    }
    // The header alone decides whether the picture is worth decoding: a few bytes can declare
    // 60000 x 60000 pixels, and decoding before checking would try to take gigabytes.
    int declaredWidth = 0;
    int declaredHeight = 0;
    int channels = 0;
    if (!stbi_info_from_file(file, &declaredWidth, &declaredHeight, &channels)) {
        return Fail(reason, "not a picture format that is read (PNG, JPEG, BMP, PSD, TGA, TIFF)");
    }
    if (!IsAcceptedSide(declaredWidth) || !IsAcceptedSide(declaredHeight)) {
        return Fail(reason, "picture larger than 8192 pixels a side");
    }
    if (TooLarge(uint64_t(declaredWidth), uint64_t(declaredHeight), maxBytes)) {
        return FailTooLarge(reason, uint64_t(declaredWidth), uint64_t(declaredHeight), maxBytes);
    }
    int decodedWidth = 0;
    int decodedHeight = 0;
    channels = 0;
    std::unique_ptr<stbi_uc, StbiFree> block(
        stbi_load_from_file(file, &decodedWidth, &decodedHeight, &channels, 4));
    if (!block || decodedWidth != declaredWidth || decodedHeight != declaredHeight) {
        return Fail(reason, "picture data is damaged");
    }
    const size_t byteCount =
        static_cast<size_t>(decodedWidth) * static_cast<size_t>(decodedHeight) * 4u;
    ResizeForOverwrite(pixels, byteCount);  // may throw std::bad_alloc: the caller's failure
    std::memcpy(pixels.data(), block.get(), byteCount);
    width = decodedWidth;
    height = decodedHeight;
    return true;
}

}  // namespace

namespace {

// Decodes the file `open` gives; whatever fails, or memory running out, leaves the outputs empty.
// The bytes already in `pixels` stay until the decoder writes over them: every decoder writes
// every byte of its picture, and a picture of the size of the last one then needs no clearing
// (a quarter of a gibibyte at the largest size) before it is decoded.
template <typename Open>
bool DecodeOrClear(Open open, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                   std::string* reason, size_t maxBytes) {
    width = 0;
    height = 0;
    bool loaded = false;
    try {
        std::unique_ptr<FILE, FileCloser> file(open());
        loaded = file ? DecodeOpenFile(file.get(), pixels, width, height, reason, maxBytes)
                      : Fail(reason, "the file cannot be opened");
    } catch (const std::bad_alloc&) {
        loaded = Fail(reason, "out of memory");
    }
    if (!loaded) {
        pixels.clear();
        width = 0;
        height = 0;
    }
    return loaded;
}

}  // namespace

bool DecodeRasterBytes(const char* data, size_t size, std::vector<uint8_t>& pixels, int32_t& width,
                       int32_t& height, std::string* reason, size_t maxBytes) {
    // The decoders read files; an anonymous temporary file lets the bytes take exactly the path
    // (and every check) that a picture file takes.
    const auto open = [data, size]() -> FILE* {
        if (data == nullptr || size == 0) return nullptr;
        FILE* file = OpenTemporaryFile();
        if (file && std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0 &&
            std::fseek(file, 0, SEEK_SET) == 0)
            return file;
        if (file) std::fclose(file);
        return nullptr;
    };
    return DecodeOrClear(open, pixels, width, height, reason, maxBytes);
}

bool DecodeRasterFile(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
                      int32_t& height, std::string* reason) {
    return DecodeOrClear([&path] { return OpenFileForReading(path); }, pixels, width, height,
                         reason, SIZE_MAX);
}

}  // namespace maskfile

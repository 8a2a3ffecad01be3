// Raster route of the mask-file loader: PNG and TIFF through our own readers (PngFile.h,
// TiffFile.h), BMP, PSD, JPEG and TGA through stb_image.
//
// stb_image is compiled here and only here, with every function static (STB_IMAGE_STATIC), so
// none of its symbols can clash with another copy in the host process.
#include "maskfile/MaskFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "LargeBuffer.h"
#include "PngFile.h"
#include "TiffFile.h"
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

bool Fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

// Reads a file a block at a time from where it is opened: the pre-checks below walk whole files
// a byte at a time, which through getc costs seconds a gigabyte.
class BlockReader {
public:
    explicit BlockReader(FILE* file) : file_(file) {}
    int Byte() {
        if (at_ == end_ && !Refill()) return -1;
        return block_[at_++];
    }
    // Skips `count` bytes, in the block where it can, by seeking past it otherwise.
    bool Skip(uint64_t count) {
        if (count <= end_ - at_) {
            at_ += size_t(count);
            return true;
        }
        count -= end_ - at_;
        at_ = end_ = 0;
        return count <= uint64_t(kMaxJpegFileBytes) &&
               std::fseek(file_, long(count), SEEK_CUR) == 0;
    }

private:
    bool Refill() {
        at_ = 0;
        end_ = std::fread(block_, 1, sizeof(block_), file_);
        return end_ > 0;
    }

    FILE* file_;
    uint8_t block_[65536];
    size_t at_ = 0, end_ = 0;
};

// The JPEG decoder of stb_image 2.27 trusts the sixteen code counts of a Huffman table (DHT
// segment): counts summing past 256 make it write past its 257-entry size table, into the rest
// of its state. Every DHT segment of the file, also those between the scans of a progressive
// file, is checked here before the decoder sees the file, and the scans are counted (the decoder
// goes through the whole picture for each one): at most kMaxJpegScans. The decoder also takes a
// scan's Huffman tables from its state without asking whether a DHT segment defined them, and
// reads an undefined one from memory it never wrote (indices past its tables): every table a scan
// decodes with must have been defined before it. A file that is not a JPEG passes. The file
// position is restored.
bool JpegPassesPreCheck(FILE* file, std::string* reason) {
    const long start = std::ftell(file);
    if (start < 0) {
        return Fail(reason, "the file cannot be read");
    }
    std::unique_ptr<BlockReader> in(new BlockReader(file));
    const auto readByte = [&in]() { return in->Byte(); };
    const auto readLength = [&readByte]() {
        const int high = readByte();
        const int low = readByte();
        return (high < 0 || low < 0) ? -1 : (high << 8) | low;
    };
    bool fits = true;
    int scans = 0;
    unsigned defined = 0;  // bit id for the DC tables 0-3, bit 4 + id for the AC tables
    bool progressive = false;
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
            if (marker == 0xDA && ++scans > kMaxJpegScans) {
                fits = Fail(reason, "JPEG: more than " + std::to_string(kMaxJpegScans) +
                                        " scans, the limit");
                break;
            }
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
                progressive = marker == 0xC2;
            }
            if (marker == 0xDA) {
                // The scan header: its components' table selectors, then the spectral start and
                // the approximation bits. A DC scan takes the DC tables (a progressive file's DC
                // refinement none), an AC scan the AC tables, a sequential scan both.
                const int components = readByte();
                if (components < 1 || remaining < 1 + 2 * components + 3) {
                    break;  // the decoder rejects the file on its own
                }
                unsigned needed = 0;
                for (int i = 0; i < components; ++i) {
                    readByte();  // the component
                    const int tables = readByte();
                    needed |= (1u << ((tables >> 4) & 3)) | (1u << (tables & 3)) << 4;
                }
                const int spectralStart = readByte();
                readByte();  // the spectral end
                const int approximation = readByte();
                remaining -= 1 + 2 * components + 3;
                if (progressive) {
                    needed &= spectralStart == 0 ? ((approximation >> 4) == 0 ? 0x0Fu : 0u) : 0xF0u;
                }
                if ((needed & ~defined) != 0) {
                    fits = Fail(reason, "JPEG: a scan uses a Huffman table that no DHT segment "
                                        "defines before it");
                    break;
                }
            }
            if (marker == 0xC4) {
                // Table after table while the segment has bytes left, as the decoder reads them:
                // a last table that runs past the segment's end still has its counts summed.
                while (remaining > 0) {
                    const int table = readByte();  // table class and number
                    if (table >= 0 && (table >> 4) <= 1 && (table & 15) <= 3) {
                        defined |= 1u << ((table >> 4) * 4 + (table & 15));
                    }
                    int count = 0;
                    for (int i = 0; i < 16; ++i) {
                        const int codes = readByte();
                        count += codes < 0 ? 0 : codes;
                    }
                    remaining -= 17;
                    if (count > 256) {
                        fits = Fail(reason, "JPEG Huffman table overruns its segment");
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
            if (remaining > 0 && !in->Skip(uint64_t(remaining))) {
                break;
            }
        }
    }
    std::clearerr(file);
    if (std::fseek(file, start, SEEK_SET) != 0) {
        return Fail(reason, "the file cannot be read");
    }
    return fits;
}

// The size of the open file, or -1 when it cannot be told; the position is left at its start.
int64_t FileSize(FILE* file) {
#ifdef _WIN32
    const bool atEnd = _fseeki64(file, 0, SEEK_END) == 0;
    const int64_t size = atEnd ? _ftelli64(file) : -1;
#else
    const bool atEnd = fseeko(file, 0, SEEK_END) == 0;
    const int64_t size = atEnd ? int64_t(ftello(file)) : -1;
#endif
    return std::fseek(file, 0, SEEK_SET) == 0 ? size : -1;
}

// The routes of the raster loader, told apart by their first bytes as the decoders tell them
// (stb_image takes what is none of the others as TGA, the one format without a signature).
enum class Route { kTiff, kPng, kJpeg, kBmp, kPsd, kTga };

struct RouteLimit {
    const char* name;
    size_t maxBytes;
};

RouteLimit LimitOf(Route route) {
    switch (route) {
        case Route::kTiff: return {"TIFF", kMaxTiffFileBytes};
        case Route::kPng: return {"PNG", kMaxPngFileBytes};
        case Route::kJpeg: return {"JPEG", kMaxJpegFileBytes};
        case Route::kBmp: return {"BMP", kMaxBmpFileBytes};
        case Route::kPsd: return {"PSD", kMaxPsdFileBytes};
        default: return {"TGA", kMaxTgaFileBytes};
    }
}

Route RouteOf(const uint8_t* start, size_t count) {
    if (HasTiffSignature(start, count)) return Route::kTiff;
    if (count >= 8 && IsPngSignature(start)) return Route::kPng;
    size_t fill = 1;  // the fill bytes 0xFF the JPEG decoder skips before the start marker
    while (fill < count && start[fill] == 0xFF) ++fill;
    if (count >= 2 && start[0] == 0xFF && fill < count && start[fill] == 0xD8) return Route::kJpeg;
    if (count >= 2 && start[0] == 'B' && start[1] == 'M') return Route::kBmp;
    if (count >= 4 && std::memcmp(start, "8BPS", 4) == 0) return Route::kPsd;
    return Route::kTga;
}

bool DecodeWithStbImage(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                        const RasterLimits& limits, std::string* reason) {
    if (!JpegPassesPreCheck(file, reason)) return false;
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
    if (uint64_t(declaredWidth) * uint64_t(declaredHeight) > limits.maxPixels) {
        return Fail(reason, "picture of " + std::to_string(declaredWidth) + " x " +
                                std::to_string(declaredHeight) +
                                " pixels, more than the limit of " +
                                std::to_string(limits.maxPixels) + " pixels");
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

bool DecodeOpenFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                    const RasterLimits& limits, std::string* reason) {
    if (!IsRegularFile(file)) {
        return Fail(reason, "not a regular file");
    }
    const int64_t size = FileSize(file);
    uint8_t start[16];
    const size_t count = size < 0 ? 0 : std::fread(start, 1, sizeof(start), file);
    std::clearerr(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        return Fail(reason, "the file cannot be read");
    }
    const Route route = RouteOf(start, count);
    const RouteLimit limit = LimitOf(route);
    if (uint64_t(size) > limit.maxBytes) {
        return Fail(reason, std::string(limit.name) + " file of " + std::to_string(size) +
                                " bytes, more than the limit of " + std::to_string(limit.maxBytes));
    }
    switch (route) {
        case Route::kTiff: return DecodeTiffFile(file, pixels, width, height, limits, reason);
        case Route::kPng: return DecodePngFile(file, pixels, width, height, limits, reason);
        default: return DecodeWithStbImage(file, pixels, width, height, limits, reason);
    }
}

}  // namespace

namespace {

// Decodes the file `open` gives (the one `path` names; empty for bytes in memory); whatever
// fails, or memory running out, leaves the outputs empty.
// The bytes already in `pixels` stay until the decoder writes over them: every decoder writes
// every byte of its picture, and a picture of the size of the last one then needs no clearing
// (a quarter of a gibibyte at the largest size) before it is decoded.
template <typename Open>
bool DecodeOrClear(Open open, const std::string& path, std::vector<uint8_t>& pixels,
                   int32_t& width, int32_t& height, const RasterLimits& limits,
                   std::string* reason) {
    width = 0;
    height = 0;
    bool loaded = false;
    try {
        errno = 0;
        std::unique_ptr<FILE, FileCloser> file(open());
        if (file) {
            loaded = DecodeOpenFile(file.get(), pixels, width, height, limits, reason);
        } else if (reason) {
            *reason = path.empty() ? "no picture data, or no temporary file to decode it from"
                                   : OpenFailureReason(path, errno);
        }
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
    // The caller's allowance in bytes is a limit on pixels, of four bytes each.
    RasterLimits limits;
    if (maxBytes / 4 < limits.maxPixels) limits.maxPixels = maxBytes / 4;
    return DecodeOrClear(open, std::string(), pixels, width, height, limits, reason);
}

bool DecodeRasterFile(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
                      int32_t& height, std::string* reason, const RasterLimits& limits) {
    return DecodeOrClear([&path] { return OpenFileForReading(path); }, path, pixels, width,
                         height, limits, reason);
}

}  // namespace maskfile

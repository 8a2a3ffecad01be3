#include "host/ImageWriter.h"

#include <cstdio>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

// Third-party code: its warnings are not ours, and its functions stay static so another copy in
// the same program cannot clash with them.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace host {
namespace {

constexpr int kJpegQuality = 90;

// The TGA packing is a global of the encoder, so TGA encodings take turns.
std::mutex gTgaMutex;

// The encoder hands the file over in pieces and cannot be told that one was not taken, so a
// failed piece marks the whole file as failed.
struct Sink {
    std::vector<uint8_t> bytes;
    bool failed = false;
};

void Append(void* context, void* data, int size) {
    auto* sink = static_cast<Sink*>(context);
    if (sink->failed) return;
    const auto* begin = static_cast<const uint8_t*>(data);
    try {
        sink->bytes.insert(sink->bytes.end(), begin, begin + size);
    } catch (const std::bad_alloc&) {
        sink->failed = true;
    }
}

int EncodeTga(Sink* sink, bool rle, int width, int height, int channels, const uint8_t* pixels) {
    std::lock_guard<std::mutex> lock(gTgaMutex);
    stbi_write_tga_with_rle = rle ? 1 : 0;
    return stbi_write_tga_to_func(Append, sink, width, height, channels, pixels);
}

}  // namespace

std::vector<uint8_t> EncodeImage(ImageFileFormat format, int width, int height, int channels,
                                 const uint8_t* pixels) {
    if (width < 1 || height < 1 || channels < 1 || channels > 4 || !pixels) return {};
    if (width > std::numeric_limits<int>::max() / channels) return {};  // the encoder's row length
    Sink sink;
    int ok = 0;
    switch (format) {
        case ImageFileFormat::Png:
            ok = stbi_write_png_to_func(Append, &sink, width, height, channels, pixels,
                                        width * channels);
            break;
        case ImageFileFormat::Bmp:
            ok = stbi_write_bmp_to_func(Append, &sink, width, height, channels, pixels);
            break;
        case ImageFileFormat::Tga:
        case ImageFileFormat::TgaRle:
            ok = EncodeTga(&sink, format == ImageFileFormat::TgaRle, width, height, channels,
                           pixels);
            break;
        case ImageFileFormat::Jpeg:
            ok = stbi_write_jpg_to_func(Append, &sink, width, height, channels, pixels,
                                        kJpegQuality);
            break;
    }
    if (!ok || sink.failed) return {};
    return std::move(sink.bytes);
}

bool WriteImageFile(const std::string& path, ImageFileFormat format, int width, int height,
                    int channels, const uint8_t* pixels) {
    const std::vector<uint8_t> bytes = EncodeImage(format, width, height, channels, pixels);
    if (bytes.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace host

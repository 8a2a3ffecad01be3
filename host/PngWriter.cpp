/*
 * Turns premultiplied bottom-up pixels into straight top-down ones in a new buffer, then hands
 * that buffer to the image writer as a four-channel PNG. The caller's pixels stay untouched.
 */
#include "host/PngWriter.h"

#include "host/ImageWriter.h"

namespace host {

std::vector<uint8_t> StraightTopDown(const PixelsU8& premultiplied) {
    const size_t width = static_cast<size_t>(premultiplied.width);
    const size_t height = static_cast<size_t>(premultiplied.height);
    std::vector<uint8_t> out(width * height * 4);
    for (size_t row = 0; row < height; ++row) {
        // With height 3, output rows 0, 1 and 2 read source rows 2, 1 and 0.
        const uint8_t* source = &premultiplied.data[(height - 1 - row) * width * 4];
        uint8_t* target = &out[row * width * 4];
        for (size_t x = 0; x < width; ++x, source += 4, target += 4) {
            const unsigned alpha = source[3];
            // Keeps the division below from dividing by zero.
            if (alpha == 0) {
                target[0] = target[1] = target[2] = target[3] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // Adding half of alpha rounds to nearest: colour 64 at alpha 128 gives (16320 +
                // 64) / 128 = 128, where plain division would give 127.
                unsigned value = (source[c] * 255u + alpha / 2) / alpha;
                target[c] = static_cast<uint8_t>(value > 255 ? 255 : value);
            }
            target[3] = static_cast<uint8_t>(alpha);
        }
    }
    return out;
}

bool WriteStraightPng(const std::string& path, const PixelsU8& premultiplied, std::string* error) {
    std::vector<uint8_t> straight = StraightTopDown(premultiplied);
    if (!WriteImageFile(path, ImageFileFormat::Png, premultiplied.width, premultiplied.height, 4,
                        straight.data())) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace host

#include "maskfile/MaskFile.h"

#include <array>

namespace maskfile {
namespace {

// One channel premultiplied and laid over white, (c * a) / 255 + (255 - a), for every channel
// value c and alpha a, computed with exactly the float operations of the per-pixel formula so
// that the table is bit-identical to it. Indexed [a * 256 + c]; 256 KiB of static storage, built
// once on first use (no heap, so BuildCoverage cannot fail).
struct OverWhiteTable {
    std::array<float, 256 * 256> value;
    OverWhiteTable() {
        for (int a = 0; a < 256; ++a) {
            const float white = static_cast<float>(255 - a);
            for (int c = 0; c < 256; ++c) {
                const float premultiplied = static_cast<float>(c * a) / 255.0f;
                value[static_cast<size_t>(a * 256 + c)] = premultiplied + white;
            }
        }
    }
};

const OverWhiteTable& OverWhite() {
    static const OverWhiteTable table;
    return table;
}

// lroundf for a value already clamped to 0..255: truncation is exact there, and so is the
// fraction v - trunc(v), so comparing it with one half rounds halves up like lroundf does.
inline uint8_t RoundClamped(float v) {
    const int truncated = static_cast<int>(v);
    return static_cast<uint8_t>(truncated + (v - static_cast<float>(truncated) >= 0.5f ? 1 : 0));
}

void BuildFromAlpha(const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    for (uint64_t i = 0; i < pixelCount; ++i) {
        coverage[i] = rgba[i * 4 + 3];
    }
}

void BuildFromBrightness(const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    const float* overWhite = OverWhite().value.data();
    for (uint64_t i = 0; i < pixelCount; ++i) {
        const uint8_t* pixel = rgba + i * 4;
        const float* row = overWhite + static_cast<size_t>(pixel[3]) * 256;
        // Luma over white with the BT.601 weights, in this grouping.
        const float luma = (row[pixel[0]] * 0.299f + row[pixel[1]] * 0.587f) + row[pixel[2]] * 0.114f;
        float v = 255.0f - luma;
        if (v < 0.0f) {
            v = 0.0f;
        }
        if (v > 255.0f) {
            v = 255.0f;
        }
        coverage[i] = RoundClamped(v);
    }
}

}  // namespace

void BuildCoverage(int32_t mode, const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    if (pixelCount == 0 || rgba == nullptr || coverage == nullptr) {
        return;
    }
    if (mode == kSourceTransparency) {
        BuildFromAlpha(rgba, pixelCount, coverage);
    } else {
        BuildFromBrightness(rgba, pixelCount, coverage);
    }
}

}  // namespace maskfile

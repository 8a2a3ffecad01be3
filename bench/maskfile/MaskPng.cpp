/*
 * Computes a mask picture from formulas alone, so the same size gives the same pixels on each run,
 * then passes it to the PNG encoder as a whole file or as a bare zlib stream. Both routes use one
 * layout, which keeps the two outputs comparable.
 */
#include "MaskPng.h"

#include <zlib.h>

#include <cmath>

#include "PngEncoder.h"

namespace bench {

namespace {

tests::png::PngLayout Layout(int width, int height) {
    tests::png::PngLayout layout;
    layout.width = uint32_t(width);
    layout.height = uint32_t(height);
    layout.color = 6;
    layout.depth = 8;
    layout.filter = 6;
    layout.level = Z_DEFAULT_COMPRESSION;
    layout.idatSize = 8192;
    return layout;
}

// 0..1 inside, falling off smoothly over `soft` (in units of the radius) at the edge.
float SoftEllipse(float x, float y, float cx, float cy, float rx, float ry, float soft) {
    const float d = std::sqrt((x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry));
    // With soft 0.3, d = 0.7 or less gives full coverage, d = 0.85 gives t = 0.5 and returns 0.5,
    // and d = 1 gives 0.
    const float t = (1.0f - d) / soft;
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

std::vector<uint8_t> TypicalMaskPixels(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const float v = (y + 0.5f) / float(height);
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / float(width);
            float alpha = 0.6f * SoftEllipse(u, v, 0.35f, 0.45f, 0.25f, 0.3f, 0.3f);
            alpha += 0.8f * SoftEllipse(u, v, 0.7f, 0.6f, 0.18f, 0.22f, 0.5f);
            alpha += u > 0.8f ? (u - 0.8f) * 4.0f * v : 0.0f;  // a gradient band on the right
            // Overlapping shapes can add up to more than 1, and 255 times that would not fit the
            // byte written below.
            alpha = alpha > 1.0f ? 1.0f : alpha;
            uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = uint8_t(255.0f * u);
            p[1] = uint8_t(255.0f * v);
            // u - v stays between -1 and 1, so this stays within 28..228.
            p[2] = uint8_t(128.0f + 100.0f * (u - v));
            p[3] = uint8_t(255.0f * alpha + 0.5f);
        }
    }
    return rgba;
}

std::vector<uint8_t> TypicalMaskPng(int width, int height) {
    return tests::png::EncodeRows(Layout(width, height), TypicalMaskPixels(width, height));
}

// Each row carries one filter byte before its pixels: 1920 x 1080 gives (7680 + 1) * 1080 =
// 8295480. inflatedSize must not be null.
std::vector<uint8_t> TypicalMaskStream(int width, int height, size_t* inflatedSize) {
    *inflatedSize = (size_t(width) * 4 + 1) * size_t(height);
    return tests::png::CompressRows(Layout(width, height), TypicalMaskPixels(width, height));
}

}  // namespace bench

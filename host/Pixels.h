// Pixels read back from a render target: RGBA, rows bottom-up as GL gives them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

struct PixelsF {
    int width = 0;
    int height = 0;
    std::vector<float> data;  // width * height * 4

    // y counts from the bottom row.
    Rgba At(int x, int y) const {
        const float* p = &data[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

struct PixelsU8 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;  // width * height * 4

    // y counts from the bottom row.
    std::array<uint8_t, 4> At(int x, int y) const {
        const uint8_t* p = &data[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

}  // namespace host

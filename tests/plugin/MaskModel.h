// A CPU model of the mask program: the same arithmetic in single precision, fed straight from
// parameter values as a host would set them, so rendered frames can be compared pixel by pixel.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

struct MaskSettings {
    float mode = 0, soft = 100, offset = -23, smooth = 1, invert = 0;
    float red = 0, green = 0, blue = 0, opacity = 1;
    float shape = 0, fitToFrame = 1, width = 1000, height = 1000, cornerRadius = 100;
    float posX = 0, posY = 0, rotation = 0;
    float fileFit = 0;
};

// The settings as a host writes them: (parameter index, value) for every field above.
std::vector<std::pair<uint32_t, float>> ParameterValues(const MaskSettings& settings);

// A coverage image as the texture holds it: rows top to bottom, one byte a texel.
struct CoverageImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
};

// Premultiplied RGBA of the pixel whose centre is (px, py), origin at the bottom-left corner.
std::array<float, 4> ModelPixel(const MaskSettings& settings, float viewportWidth,
                                float viewportHeight, float px, float py,
                                const CoverageImage* texture = nullptr);

// The depth inside a rounded rectangle, exposed for worked-value checks.
float ModelRectDepth(float qx, float qy, float hx, float hy, float r, float band);

#include "ImageSampler.h"

#include <algorithm>
#include <cmath>

namespace svg {

namespace {

// A position along one picture axis as the index of the pixel at or before it, clamped to the
// picture, and the weight (0..256) of the pixel after it.
struct AxisSample {
    int i0, i1;
    uint32_t w;
};

AxisSample Bilinear(float t, int size) {
    // Pixel centres sit at i + 0.5.
    const float s = t - 0.5f;
    if (!(s > 0.0f)) return {0, 0, 0};
    if (!(s < float(size - 1))) return {size - 1, size - 1, 0};
    const int i = int(s);
    return {i, i + 1, uint32_t((s - float(i)) * 256.0f + 0.5f)};
}

int Nearest(float t, int size) {
    if (!(t > 0.0f)) return 0;
    if (!(t < float(size))) return size - 1;
    return std::min(int(t), size - 1);
}

}  // namespace

bool ImageSampler::Prepare(const Image& image, float opacity, const Matrix& userToDevice) {
    image_ = nullptr;
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        return false;
    if (!(userToDevice * image.toUser).Invert(&deviceToPicture_)) return false;
    image_ = &image;
    opacity_ = uint32_t(std::clamp(opacity, 0.0f, 1.0f) * 256.0f + 0.5f);
    return opacity_ > 0;
}

void ImageSampler::Sample(float u, float v, uint8_t* pixel) const {
    const Image& im = *image_;
    const uint8_t* data = im.rgba.data();
    const size_t stride = size_t(im.width) * 4;
    uint32_t c[4];
    if (!im.smooth) {
        const uint8_t* p =
            data + size_t(Nearest(v, im.height)) * stride + size_t(Nearest(u, im.width)) * 4;
        for (int k = 0; k < 4; ++k) c[k] = uint32_t(p[k]) << 8;
    } else {
        const AxisSample x = Bilinear(u, im.width), y = Bilinear(v, im.height);
        const uint8_t* r0 = data + size_t(y.i0) * stride;
        const uint8_t* r1 = data + size_t(y.i1) * stride;
        for (int k = 0; k < 4; ++k) {
            const uint32_t top = uint32_t(r0[x.i0 * 4 + k]) * (256 - x.w) + r0[x.i1 * 4 + k] * x.w;
            const uint32_t bottom =
                uint32_t(r1[x.i0 * 4 + k]) * (256 - x.w) + r1[x.i1 * 4 + k] * x.w;
            c[k] = (top * (256 - y.w) + bottom * y.w + 128) >> 8;
        }
    }
    // c holds channel * 256; scaled by the opacity (also * 256) and rounded back to a byte.
    for (int k = 0; k < 4; ++k) pixel[k] = uint8_t((c[k] * opacity_ + 32768) >> 16);
}

void ImageSampler::Row(int y, int x0, int x1, uint8_t* out) const {
    const Matrix& m = deviceToPicture_;
    const float py = float(y) + 0.5f;
    for (int x = x0; x < x1; ++x) {
        const float px = float(x) + 0.5f;
        const float u = m.a * px + m.c * py + m.e;
        const float v = m.b * px + m.d * py + m.f;
        Sample(u, v, out + size_t(x - x0) * 4);
    }
}

}  // namespace svg

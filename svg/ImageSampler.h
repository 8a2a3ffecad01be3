// Picture paint for <image>: each covered output pixel takes the picture's colour at its centre,
// mapped through the inverse of the picture's matrix, bilinearly between the four nearest picture
// pixels (edges repeat) or from the nearest one.
#pragma once

#include <cstdint>

#include "Matrix.h"
#include "RenderTree.h"

namespace svg {

class ImageSampler {
public:
    // False when the picture paints nothing: empty, or a matrix that cannot be inverted. Keeps a
    // pointer to `image`, which must outlive the sampler's use. No allocation.
    bool Prepare(const Image& image, float opacity, const Matrix& userToDevice);
    // Premultiplied colours for pixels [x0, x1) of row y, 4 bytes each.
    void Row(int y, int x0, int x1, uint8_t* out) const;

private:
    // The colour at picture position (u, v) in picture pixels, into `pixel`.
    void Sample(float u, float v, uint8_t* pixel) const;

    const Image* image_ = nullptr;
    uint32_t opacity_ = 256;  // 0..256
    Matrix deviceToPicture_;
};

}  // namespace svg

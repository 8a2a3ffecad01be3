// The working image of filter effects: premultiplied RGBA floats in [0, 1], rows top-down, one
// per filter primitive result, all the size of the filter's device rectangle. The primitives
// working on it are declared here and defined in the Filter*.cpp file named for their kind; each
// writes a result of the same size and allocates only that result and line buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "RenderTree.h"
#include "WorkingMemory.h"

namespace svg {

namespace detail {

// While a filter runs, the working images of its thread count against its rendering's working
// memory (a per-thread setting, like the cache below: drawings rasterise on whatever thread loads
// them). An allocation past it throws this, which ApplyFilter turns into a failure naming the
// budget; the images made so far are freed as it unwinds.
struct FilterMemoryExhausted : std::bad_alloc {
    FilterMemoryExhausted(size_t refused, size_t wasLeft) : bytes(refused), left(wasLeft) {}
    const char* what() const noexcept override { return "filter working images"; }
    size_t bytes;  // The allocation refused,
    size_t left;   // and what the working memory had left for it.
};
// Counts this thread's working images (fresh ones and those the cache keeps) against `memory`
// from now on (null: not counted); returns the memory they were counted against before.
WorkingMemory* CountFilterMemoryIn(WorkingMemory* memory) noexcept;

// Working images are large and short-lived: a primitive's inputs are freed as its result is
// made, and the next result takes the same size again. Freed blocks of at least
// kFilterCacheMinBytes wait in a per-thread cache of kFilterCacheBlocks for the next request of
// their size, instead of coming fresh from the system page by page each time (FilterMemory.cpp).
constexpr size_t kFilterCacheMinBytes = size_t(1) << 16;
constexpr size_t kFilterCacheBlocks = 4;
// n floats, from the cache or the system; bad_alloc when memory runs out, FilterMemoryExhausted
// past the working memory.
float* AllocateFilterFloats(size_t n);
// Back to the cache, or to the system when it is full or the block is small.
void FreeFilterFloats(float* p, size_t n) noexcept;
// Frees the cached blocks (ApplyFilter does before it returns).
void ReleaseFilterFloats() noexcept;

}  // namespace detail

// Working images' allocator: through the cache above, new elements left uninitialised, so that
// images written whole are not zeroed first.
struct FilterAllocator {
    using value_type = float;
    template <typename U>
    struct rebind {
        using other = FilterAllocator;
    };
    float* allocate(size_t n) { return detail::AllocateFilterFloats(n); }
    void deallocate(float* p, size_t n) noexcept { detail::FreeFilterFloats(p, n); }
    void construct(float* p) noexcept { ::new (static_cast<void*>(p)) float; }
    void construct(float* p, float v) noexcept { ::new (static_cast<void*>(p)) float(v); }
    friend bool operator==(const FilterAllocator&, const FilterAllocator&) { return true; }
    friend bool operator!=(const FilterAllocator&, const FilterAllocator&) { return false; }
};

struct FilterImage {
    int w = 0, h = 0;
    std::vector<float, FilterAllocator> px;  // w * h * 4.

    // Transparent black.
    FilterImage() = default;
    FilterImage(int width, int height)
        : w(width), h(height), px(size_t(width) * height * 4, 0.0f) {}
    // Values left to the caller, who writes every one.
    static FilterImage Unset(int width, int height) {
        FilterImage image;
        image.w = width;
        image.h = height;
        image.px.resize(size_t(width) * height * 4);
        return image;
    }
    float* At(int x, int y) { return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
    const float* At(int x, int y) const {
        return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
    }
};

// Integer device-pixel rectangle inside an image: [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// FilterBytes.cpp: a layer's premultiplied RGBA bytes (w x h, rows `stride` bytes apart) as a
// working image, and back: values clamped to [0, 1], colours to their alpha, rounded. The way
// back uses SSE2 where the target has it, with bytes identical to
// detail::FilterImageToBytesReference. With `toLinear` the image comes with its colours in
// linear light, the bits ConvertColorSpace(&image, true) would give, in the same pass (opaque
// pixels from a table of the 256 byte values).
FilterImage BytesToFilterImage(const uint8_t* pixels, size_t stride, int w, int h,
                               bool toLinear = false);
void FilterImageToBytes(const FilterImage& image, uint8_t* pixels, size_t stride);

// FilterBlur.cpp: Gaussian blur with device deviations; three box blurs per axis from a
// deviation of 2 up, an exact Gaussian kernel below. Pixels beyond the image are transparent,
// the nearest edge pixel, or the opposite side's, by `edge`. A zero deviation leaves that axis
// alone. The box passes use SSE2 where the target has it, with results identical to
// detail::GaussianBlurReference.
void GaussianBlur(FilterImage* image, float sx, float sy, FilterPrimitive::Edge edge);
// The box lengths of the three passes for a deviation (d, d, d or, for an even d, d, d, d + 1),
// at most kMaxBoxBlurLength.
constexpr int64_t kMaxBoxBlurLength = int64_t(1) << 40;
int64_t BoxBlurLength(float deviation);

// FilterMorphology.cpp: erode (minimum) or dilate (maximum) of every channel over a window of
// 2 rx + 1 by 2 ry + 1 pixels; pixels beyond the image are transparent.
void Morphology(FilterImage* image, int rx, int ry, bool dilate);

// FilterColor.cpp: per-pixel colour operations on unpremultiplied values, results clamped.
// ColorMatrix uses SSE2 where the target has it, with results identical to
// detail::ColorMatrixReference.
void ColorMatrix(FilterImage* image, const float (&m)[20]);
void ComponentTransfer(FilterImage* image, const FilterPrimitive::Transfer (&t)[4]);
// Converts between sRGB and linear light, `toLinear` deciding the direction. Uses SSE2 where
// the target has it, with results identical to detail::ConvertColorSpaceReference.
void ConvertColorSpace(FilterImage* image, bool toLinear);
// One sRGB channel value in [0, 1] to linear light.
float SrgbToLinear(float v);
// One premultiplied pixel with alpha above 0 converted as ConvertColorSpace converts it.
void ConvertPixelColorSpace(float* p, bool toLinear);

// FilterCompositing.cpp: `a` (in) with `b` (in2) by a Porter-Duff operator or arithmetic
// (k1..k4), and `top` (in) blended over `bottom` (in2) by a blend mode.
FilterImage Composite(const FilterImage& a, const FilterImage& b, CompositeOperator op,
                      const float (&k)[4]);
FilterImage Blend(const FilterImage& top, const FilterImage& bottom, BlendMode mode);

namespace detail {

// The plain per-channel form of FilterImageToBytes, which the fast path must match byte for byte.
void FilterImageToBytesReference(const FilterImage& image, uint8_t* pixels, size_t stride);
// The plain per-channel form of GaussianBlur, which the fast path must match bit for bit.
void GaussianBlurReference(FilterImage* image, float sx, float sy, FilterPrimitive::Edge edge);
// The plain per-channel form of ConvertColorSpace, which the fast path must match bit for bit.
void ConvertColorSpaceReference(FilterImage* image, bool toLinear);
// The plain per-channel form of ColorMatrix, which the fast path must match bit for bit.
void ColorMatrixReference(FilterImage* image, const float (&m)[20]);

}  // namespace detail

}  // namespace svg

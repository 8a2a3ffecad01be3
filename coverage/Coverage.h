// The coverage map of a mask picture and its box blur: one byte a pixel taken from a straight RGBA
// picture (its alpha or its brightness), then blurred by three box-blur pass pairs. Plain C++ on
// byte maps; no GL, no plug-in state, so every function here is tested and benchmarked without a
// context.
//
// Threads: every function may run on any thread, and on different maps on several threads at
// once (the only shared state is built once on first use, thread-safe). A map of a mebipixel or
// more is shared with at most one helper thread per call where the machine has two cores, joined
// before the call returns; a helper that cannot be started only costs speed.
// Speed: SSE2 kernels on every x86-64 build and AVX2 ones where the processor has them (checked
// once at run time, simd/Simd.h), each giving the bytes of the plain forms.
// Failure: nothing here throws. The coverage build cannot fail; the blur reports a map it could
// not finish as an empty one.
#pragma once

#include <cstdint>
#include <vector>

// The option values, named once for the shader, the plug-in and this library: a coverage source is
// a "Maske aus" value (render::SourceOption), a fit a "Groesse" value (render::FitOption), taken
// as the host set them (rounded), so values that are no element's are answered too.
#include "render/MaskOptions.h"

namespace coverage {

// The largest box radius the declared parameter ranges can produce (Blur 1000 output pixels on a
// 1-pixel viewport side over an 8192-pixel image side). BlurRadius never returns more, and the
// blur passes treat a larger radius as this one, so 255 * (2r + 1) always fits 32 bits.
constexpr int32_t kMaxBlurRadius = 3200000;

// The box radius in image pixels for a blur amount in output pixels, from the rounded "Groesse"
// value `fileFit` (render::FitContain takes the smaller of the two viewport-to-image ratios,
// anything else the horizontal one); a scale that is not greater than 0 (or NaN) counts as 1.
// Inside the declared ranges the result is exactly lroundf((blur / scale) / 2.56f) in single
// precision. The blur amount is stored unclamped, so outside them: a NaN or negative quotient gives
// 0 (no blur), and anything from kMaxBlurRadius up, +inf included, gives kMaxBlurRadius.
int32_t BlurRadius(float blur, int32_t fileFit, float viewportWidth, float viewportHeight,
                   int32_t imageWidth, int32_t imageHeight);

// Resolves "Automatisch" (render::SourceAutomatic): transparency when any pixel has alpha below
// 250, else brightness. Any other source is returned unchanged.
int32_t ResolveCoverageSource(int32_t source, const uint8_t* rgba, uint64_t pixelCount);

// Writes one coverage byte per pixel: the alpha for render::SourceTransparency, the inverted luma
// over white for every other mode. `coverage` must already hold pixelCount bytes. Maps of a
// mebipixel or more are shared with one helper thread, whose start-up state is the function's only
// allocation; without it the calling thread does every pixel. So it cannot fail (null pointers
// or a zero count write nothing), and the caller's resize of `coverage` is the only allocation a
// coverage build can fail on.
void BuildCoverage(int32_t mode, const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage);

// The coverage for a "Maske aus" source: the same bytes as BuildCoverage with the mode that
// ResolveCoverageSource gives, and that mode as the result. For "Automatisch" the alpha check
// and the brightness go through the pixels together (an opaque picture is read once); the map
// is built from the alpha instead as soon as an alpha below 250 turns up. Same threads,
// allocation and failure modes as BuildCoverage.
int32_t BuildCoverageFor(int32_t source, const uint8_t* rgba, uint64_t pixelCount,
                         uint8_t* coverage);

// One box-blur pass along rows (horizontal) or columns: each output is the mean of 2*radius+1
// samples centred on it, positions clamped to the line, rounded half away from zero. `destination`
// is resized to the size of `source` and must be a different vector. Results are byte-identical
// to the reference form (BoxBlurReference.h) for every input; only the speed differs.
// Guards: a negative radius copies the map (radius 0), a radius above kMaxBlurRadius counts as
// kMaxBlurRadius; sides that are not positive, or whose product exceeds the source, leave the
// resized destination unwritten (no reads outside the source). Never throws: when the
// destination cannot be allocated it is left empty, which the caller sees as
// destination.size() != source.size().
void BoxBlurPass(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                 int32_t width, int32_t height, int32_t radius, bool horizontal);

// Three row-and-column pass pairs, result in `coverage`, byte-identical to six BoxBlurPass
// calls. `scratch` is the work map; it is left at the map's size (the caller releases it), and
// the two vectors may come back with their storage exchanged. Each pair runs fused where a
// worker's ring of row-blurred rows (2r + 33 rows rounded up to 32) is at most a quarter of the
// height: the map then goes through memory once per pair instead of twice, for at most
// (2r + 136) * width + 4 KiB bytes of work memory per worker, allocated per pair. Larger radii,
// and rings that cannot be allocated, take the separate passes, whose row kernels allocate at
// most 64 * width + 4 KiB bytes of work memory per worker per pass (and without it run the
// portable kernels). A coverage that is empty or does not
// describe a width x height map is left as it is. Never throws: when the scratch map cannot be
// allocated, `coverage` is emptied, so the caller sees the failure as an empty map (no mask is
// drawn) rather than an unblurred one.
void BlurCoverage(std::vector<uint8_t>& coverage, std::vector<uint8_t>& scratch, int32_t width,
                  int32_t height, int32_t radius);

}  // namespace coverage

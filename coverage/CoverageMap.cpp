#include "coverage/Coverage.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "CoverageKernels.h"
#include "maskfile/Workers.h"
#include "simd/Simd.h"

namespace coverage {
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
    uint64_t first = 0;
#ifdef SIMD_SSE2
    // Sixteen pixels at a time: each alpha shifted down to its pixel's low byte, then packed.
    for (; first + 16 <= pixelCount; first += 16) {
        const uint8_t* in = rgba + first * 4;
        __m128i alpha[4];
        for (int q = 0; q < 4; ++q) {
            alpha[q] =
                _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * q)), 24);
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(alpha[0], alpha[1]),
                                               _mm_packs_epi32(alpha[2], alpha[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage + first), bytes);
    }
#endif
    for (uint64_t i = first; i < pixelCount; ++i) {
        coverage[i] = rgba[i * 4 + 3];
    }
}

#ifdef SIMD_SSE2
// n / 255 correctly rounded to single precision for every n = c * a (0..65025), without a
// division: 1/255 = 257/65535, and y = 257n * 2^-16 is exact, so n / 255 = y / (1 - 2^-16) =
// y + y * (2^-16 + 2^-32 + ...). Two terms of that series, each product exact or off by far
// less than the distance from n / 255 to the nearest rounding boundary, round to the same float
// as the division for every such n (the coverage tests walk every channel value with every
// alpha, so every n).
inline __m128 QuotientBy255(__m128i n) {
    const __m128i m = _mm_add_epi32(_mm_slli_epi32(n, 8), n);  // 257n, below 2^24: exact
    const __m128 y = _mm_mul_ps(_mm_cvtepi32_ps(m), _mm_set1_ps(1.0f / 65536.0f));
    const __m128 series = _mm_set1_ps(1.0f / 65536.0f + 1.0f / 4294967296.0f);
    return _mm_add_ps(y, _mm_mul_ps(y, series));
}

// The brightness of the pixels of a register, one per 32-bit lane, through the same IEEE
// single-precision values as the scalar form, so the bytes are identical. With kOpaque every
// alpha is 255: a channel over white is then (c * 255) / 255 + 0, which is c exactly, so the
// whole premultiplication drops out.
template <bool kOpaque>
inline __m128i BrightnessOf(__m128i pixels) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128 full = _mm_set1_ps(255.0f);
    const __m128i red = _mm_and_si128(pixels, low);
    const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, 8), low);
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(pixels, 16), low);
    __m128 r;
    __m128 g;
    __m128 b;
    if (kOpaque) {
        r = _mm_cvtepi32_ps(red);
        g = _mm_cvtepi32_ps(green);
        b = _mm_cvtepi32_ps(blue);
    } else {
        const __m128i alpha = _mm_srli_epi32(pixels, 24);
        const __m128 white = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(255), alpha));
        // Each channel times alpha is below 2^16, so the low half of a 16-bit multiply is exact
        // and the high half of every lane stays zero.
        r = _mm_add_ps(QuotientBy255(_mm_mullo_epi16(red, alpha)), white);
        g = _mm_add_ps(QuotientBy255(_mm_mullo_epi16(green, alpha)), white);
        b = _mm_add_ps(QuotientBy255(_mm_mullo_epi16(blue, alpha)), white);
    }
    const __m128 luma = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(r, _mm_set1_ps(0.299f)), _mm_mul_ps(g, _mm_set1_ps(0.587f))),
        _mm_mul_ps(b, _mm_set1_ps(0.114f)));
    __m128 v = _mm_sub_ps(full, luma);
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), full);
    const __m128i truncated = _mm_cvttps_epi32(v);
    const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(truncated));
    return _mm_sub_epi32(truncated, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
}
#endif

// Whether any of the pixels has an alpha below 250, the threshold of "Automatisch".
bool AnyAlphaBelow250(const uint8_t* rgba, uint64_t pixelCount) {
    uint64_t first = 0;
#ifdef SIMD_SSE2
    // The smallest byte over sixteen pixels at a time, the colour bytes lifted to 255 first.
    const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
    __m128i smallest = _mm_set1_epi8(-1);
    for (; first + 16 <= pixelCount; first += 16) {
        const uint8_t* in = rgba + first * 4;
        for (int q = 0; q < 4; ++q) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * q));
            smallest = _mm_min_epu8(smallest, _mm_or_si128(pixels, colours));
        }
    }
    // Below 250 somewhere: some byte equals its minimum with 249, that is, is at most 249.
    const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(smallest, _mm_set1_epi8(-7)), smallest);
    if (_mm_movemask_epi8(below) != 0) return true;
#endif
    for (uint64_t i = first; i < pixelCount; ++i) {
        if (rgba[i * 4 + 3] < 250) return true;
    }
    return false;
}

#ifdef SIMD_SSE2
// The brightness of the first pixelCount / 16 * 16 pixels, sixteen at a time; returns how many it
// did.
uint64_t BrightnessSse2(const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    // How far ahead of its use each line of pixels is asked for: sixteen lines, 256 pixels.
    constexpr int32_t kPixelPrefetch = 1024;
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    uint64_t first = 0;
    for (; first + 16 <= pixelCount; first += 16) {
        const uint8_t* in = rgba + first * 4;
        // The arithmetic per cache line is long enough that the hardware prefetcher falls
        // behind on some machines (a virtual one here: twice the time without this); a
        // prefetch never faults, so running past the end of the pixels is harmless.
        _mm_prefetch(reinterpret_cast<const char*>(in + kPixelPrefetch), _MM_HINT_T0);
        __m128i pixels[4];
        for (int q = 0; q < 4; ++q) {
            pixels[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * q));
        }
        const __m128i alphas =
            _mm_and_si128(_mm_and_si128(pixels[0], pixels[1]), _mm_and_si128(pixels[2], pixels[3]));
        const bool allOpaque =
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(alphas, opaque), opaque)) == 0xFFFF;
        __m128i four[4];
        for (int q = 0; q < 4; ++q) {
            four[q] = allOpaque ? BrightnessOf<true>(pixels[q]) : BrightnessOf<false>(pixels[q]);
        }
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(four[0], four[1]), _mm_packs_epi32(four[2], four[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage + first), bytes);
    }
    return first;
}
#endif

// The brightness pixel by pixel: the formula, through the table of channels over white.
void BrightnessPlain(const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    const float* overWhite = OverWhite().value.data();
    for (uint64_t i = 0; i < pixelCount; ++i) {
        const uint8_t* pixel = rgba + i * 4;
        const float* row = overWhite + static_cast<size_t>(pixel[3]) * 256;
        // Luma over white with the BT.601 weights, in this grouping.
        const float luma =
            (row[pixel[0]] * 0.299f + row[pixel[1]] * 0.587f) + row[pixel[2]] * 0.114f;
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

namespace detail {

void BuildFromBrightness(SimdPath path, const uint8_t* rgba, uint64_t pixelCount,
                         uint8_t* coverage) {
    path = RunnablePath(path);
    uint64_t first = 0;
#ifdef SIMD_AVX2
    if (path == SimdPath::kAvx2) {
        first = BrightnessAvx2(rgba, pixelCount, coverage);
    }
#endif
#ifdef SIMD_SSE2
    if (path != SimdPath::kPortable) {
        first += BrightnessSse2(rgba + first * 4, pixelCount - first, coverage + first);
    }
#endif
    BrightnessPlain(rgba + first * 4, pixelCount - first, coverage + first);
}

void BuildCoverageUsing(SimdPath path, int32_t mode, const uint8_t* rgba, uint64_t pixelCount,
                        uint8_t* coverage) {
    if (pixelCount == 0 || rgba == nullptr || coverage == nullptr) {
        return;
    }
    // The brightness costs more arithmetic per pixel than one core does in the time memory
    // streams the pixels in, so large maps are shared out like the blur's lines.
    constexpr uint64_t kGrain = 64;
    const int workers = maskfile::detail::UsableWorkers(maskfile::detail::WorkerCount(), pixelCount,
                                                        pixelCount, kGrain);
    maskfile::detail::RunOnWorkers(
        workers, pixelCount, kGrain, [=](int, uint64_t first, uint64_t last) noexcept {
            if (mode == render::SourceTransparency) {
                BuildFromAlpha(rgba + first * 4, last - first, coverage + first);
            } else {
                BuildFromBrightness(path, rgba + first * 4, last - first, coverage + first);
            }
        });
}

}  // namespace detail

void BuildCoverage(int32_t mode, const uint8_t* rgba, uint64_t pixelCount, uint8_t* coverage) {
    detail::BuildCoverageUsing(detail::FastestPath(), mode, rgba, pixelCount, coverage);
}

int32_t BuildCoverageFor(int32_t source, const uint8_t* rgba, uint64_t pixelCount,
                         uint8_t* coverage) {
    if (source != render::SourceAutomatic || pixelCount == 0 || rgba == nullptr ||
        coverage == nullptr) {
        const int32_t mode = ResolveCoverageSource(source, rgba, pixelCount);
        BuildCoverage(mode, rgba, pixelCount, coverage);
        return mode;
    }
    // Each worker checks a piece of its pixels for alpha below 250 and, while there is none,
    // builds the piece's brightness with the pixels still in the first-level cache. The first
    // alpha below 250 stops both, and the map is built again from the alpha, which costs far
    // less than the brightness: an opaque picture is read once instead of twice, and a picture
    // with transparency (typically found at its first pixels) about as before.
    constexpr uint64_t kPiece = 4096;  // pixels: 16 KiB of them
    const detail::SimdPath path = detail::FastestPath();
    constexpr uint64_t kGrain = 64;
    std::atomic<bool> seeThrough{false};
    const int workers = maskfile::detail::UsableWorkers(maskfile::detail::WorkerCount(), pixelCount,
                                                        pixelCount, kGrain);
    maskfile::detail::RunOnWorkers(
        workers, pixelCount, kGrain, [&](int, uint64_t first, uint64_t last) noexcept {
            for (uint64_t at = first; at < last; at += kPiece) {
                if (seeThrough.load(std::memory_order_relaxed)) return;
                const uint64_t count = std::min(kPiece, last - at);
                if (AnyAlphaBelow250(rgba + at * 4, count)) {
                    seeThrough.store(true, std::memory_order_relaxed);
                    return;
                }
                detail::BuildFromBrightness(path, rgba + at * 4, count, coverage + at);
            }
        });
    // The workers are joined, so the flag is seen as they left it.
    if (seeThrough.load(std::memory_order_relaxed)) {
        BuildCoverage(render::SourceTransparency, rgba, pixelCount, coverage);
        return render::SourceTransparency;
    }
    return render::SourceBrightness;
}

}  // namespace coverage

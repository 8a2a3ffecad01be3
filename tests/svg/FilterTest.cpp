// Filter effects: the primitives against direct references and hand-computed pixels, the filter
// region and its units through whole drawings, and hostile filters ending bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FilterEffects.h"
#include "FilterImage.h"
#include "svg/Svg.h"

namespace svg {
namespace {

// One channel of a 1-D line blurred directly: the Gaussian of that deviation, or three boxes of
// the lengths BoxBlurLength gives, the line continued beyond its ends by the edge mode.
std::vector<double> DirectBlur(const std::vector<double>& in, float deviation,
                               FilterPrimitive::Edge edge) {
    // Signed, because at() is asked for indices below 0 and past the end, and an unsigned length
    // would turn the comparisons and the modulus into something else.
    const int n = int(in.size());
    // Reads the line at any index. For n = 61, index -1 gives 0 without an edge mode, element 0
    // when duplicating and element 60 when wrapping.
    auto at = [&](const std::vector<double>& v, int k) {
        if (k >= 0 && k < n) return v[size_t(k)];
        if (edge == FilterPrimitive::kEdgeDuplicate) return v[size_t(k < 0 ? 0 : n - 1)];
        // C++ keeps the sign of the dividend in %, so n is added and the remainder taken again:
        // -62 % 61 is -1, which becomes 60. That holds however many lengths away k lies, as the
        // longest boxes need.
        if (edge == FilterPrimitive::kEdgeWrap) return v[size_t(((k % n) + n) % n)];
        return 0.0;
    };
    // Mean of the window from x - lo to x + hi. The divisor is the full window length even where
    // at() returns zeros, so without an edge mode the line darkens towards its ends. Each call
    // covers just the n pixels of the line, so the edge mode is applied afresh to the result of
    // every pass.
    auto box = [&](const std::vector<double>& v, int lo, int hi) {
        std::vector<double> out(size_t(n), 0.0);
        for (int x = 0; x < n; ++x) {
            for (int k = x - lo; k <= x + hi; ++k) out[size_t(x)] += at(v, k);
            out[size_t(x)] /= double(lo + hi + 1);
        }
        return out;
    };
    // From 2 upwards three box passes stand in for the Gaussian; below that the kernel is summed
    // directly. An implementation that switches at another deviation, or applies the edge mode
    // only once before all three passes, will not agree with this.
    if (deviation >= 2.0f) {
        const int d = int(BoxBlurLength(deviation));
        // An odd length centres on its pixel: d = 5 takes 2 pixels on each side, three times over.
        if (d % 2) return box(box(box(in, d / 2, d / 2), d / 2, d / 2), d / 2, d / 2);
        // An even length has no centre pixel. For d = 4 the first window is x-2..x+1 and the
        // second x-1..x+2, so their half-pixel shifts cancel, and the third has length d + 1 = 5
        // and is centred.
        return box(box(box(in, d / 2, d / 2 - 1), d / 2 - 1, d / 2), d / 2, d / 2);
    }
    // The kernel is cut off at three deviations, rounded up: 0.5 reaches 2 pixels each way and 1.9
    // reaches 6.
    const int r = int(std::ceil(3.0 * deviation));
    // Total weight of the cut-off kernel. Dividing by it makes the weights add up to 1, so a flat
    // line keeps its level despite the missing tails.
    double sum = 0;
    for (int k = -r; k <= r; ++k) sum += std::exp(-double(k) * k / (2.0 * deviation * deviation));
    std::vector<double> out(size_t(n), 0.0);
    for (int x = 0; x < n; ++x)
        for (int k = -r; k <= r; ++k)
            out[size_t(x)] +=
                at(in, x + k) * std::exp(-double(k) * k / (2.0 * deviation * deviation)) / sum;
    return out;
}

// Blurs a one-row image and compares its alpha with DirectBlur. The deviations 1.9 and 2.0 stand
// on both sides of the change from kernel to boxes, and the tolerance allows for float sums
// against double ones.
TEST(FilterBlur, MatchesTheDirectGaussianOrBoxes) {
    const FilterPrimitive::Edge kEdges[] = {
        FilterPrimitive::kEdgeNone, FilterPrimitive::kEdgeDuplicate, FilterPrimitive::kEdgeWrap};
    // Up to boxes far longer than the line.
    for (float deviation : {0.5f, 1.0f, 1.9f, 2.0f, 2.7f, 5.0f, 12.3f, 80.0f})
        for (FilterPrimitive::Edge edge : kEdges) {
            FilterImage image(61, 1);
            std::vector<double> line(61, 0.0);
            // Pixels at or near both ends make the three edge modes give different results, while
            // the adjacent pair 30 and 31 checks that contributions add up in the middle.
            for (int x : {0, 3, 30, 31, 58}) {
                image.At(x, 0)[3] = 1.0f;
                line[size_t(x)] = 1.0;
            }
            // A vertical deviation of 0 must leave that axis alone, or the one-row image would
            // lose alpha above and below.
            GaussianBlur(&image, deviation, 0.0f, edge);
            const std::vector<double> expected = DirectBlur(line, deviation, edge);
            for (int x = 0; x < 61; ++x)
                ASSERT_NEAR(image.At(x, 0)[3], expected[size_t(x)], 1e-5)
                    << "deviation " << deviation << " edge " << int(edge) << " x " << x;
        }
}

// Everything beyond the image counts as zero in this mode, so spreading 40 pixels over such a
// window leaves almost nothing. A box length worked out from 1e30 is also far beyond the int
// range, so it has to be bounded before any conversion.
TEST(FilterBlur, HugeDeviationsEmptyAnUnrepeatedImage) {
    FilterImage image(40, 40);
    for (float& v : image.px) v = 1.0f;
    GaussianBlur(&image, 1e30f, 1e30f, FilterPrimitive::kEdgeNone);
    for (float v : image.px) ASSERT_LT(v, 1e-6f);
}

// The lengths fit floor(1.88 * deviation + 0.5): 2.4 gives 5.01 and so 5, just past the step from
// 4, while 5 gives 9.9 and so 9. Both parities appear because even lengths need the shifted
// windows.
TEST(FilterBlur, BoxLengthsFollowTheDeviation) {
    struct Case {
        float deviation;
        int length;
    } const kCases[] = {{2.0f, 4}, {2.4f, 5}, {5.0f, 9}, {10.0f, 19}};
    for (const Case& c : kCases) EXPECT_EQ(BoxBlurLength(c.deviation), c.length) << c.deviation;
}

// Duplicated and wrapped edges continue a flat image with the same value, so averaging changes
// nothing anywhere. The different deviations per axis put both boxes (3) and the kernel (1)
// through this.
TEST(FilterBlur, EdgeModesKeepAFlatImageFlatOrDarkenItsEdges) {
    struct Case {
        FilterPrimitive::Edge edge;
        float corner;  // Alpha at a corner pixel after the blur.
    } const kCases[] = {{FilterPrimitive::kEdgeDuplicate, 1.0f},
                        {FilterPrimitive::kEdgeWrap, 1.0f}};
    for (const Case& c : kCases) {
        FilterImage image(20, 20);
        for (float& v : image.px) v = 1.0f;
        GaussianBlur(&image, 3.0f, 1.0f, c.edge);
        EXPECT_NEAR(image.At(0, 0)[3], c.corner, 1e-5) << int(c.edge);
        EXPECT_NEAR(image.At(10, 10)[3], 1.0f, 1e-5) << int(c.edge);
    }
    FilterImage image(20, 20);
    for (float& v : image.px) v = 1.0f;
    GaussianBlur(&image, 3.0f, 1.0f, FilterPrimitive::kEdgeNone);
    // At a corner, at most about 0.56 of the weight along x and 0.7 along y falls inside the
    // image. The product is about 0.39, hence a bound of one half.
    EXPECT_LT(image.At(0, 0)[3], 0.5f);
}

// A random premultiplied image: some pixels transparent, some with colour above their alpha (as
// arithmetic compositing can leave them), the rest ordinary.
FilterImage RandomImage(std::mt19937& rng, int w, int h) {
    FilterImage image(w, h);
    for (size_t i = 0; i < image.px.size(); i += 4) {
        // Kind 1 draws colour without regard to alpha, so it may exceed it; the others multiply by
        // alpha. For kind 0 that product makes the colour zero as well, giving a fully empty
        // pixel.
        const unsigned kind = rng() % 4;
        // Steps of a thousandth including both ends, so exactly 0 and exactly 1 turn up and reach
        // any shortcuts for empty and opaque pixels.
        const float a = kind == 0 ? 0.0f : float(rng() % 1001) / 1000.0f;
        image.px[i + 3] = a;
        for (size_t c = 0; c < 3; ++c)
            image.px[i + c] =
                kind == 1 ? float(rng() % 1001) / 1000.0f : a * float(rng() % 1001) / 1000.0f;
    }
    return image;
}

// The image with runs of repeated pixels, as flat areas have them, and pixels that repeat their
// neighbour but for one channel: off by the smallest step, a zero of the other sign, or another
// value. The fast paths compute a run once and must notice any difference.
FilterImage WithRuns(std::mt19937& rng, FilterImage image) {
    // Starts at the second pixel, since each one may copy the pixel before it. That neighbour has
    // already been altered, so small changes build up along a run.
    for (size_t i = 4; i < image.px.size(); i += 4) {
        // Kind 0 keeps the random pixel, kinds 1 and 4 leave an exact copy, and 2 and 3 change one
        // channel of the copy.
        const unsigned kind = rng() % 5;
        if (kind == 0) continue;
        std::copy_n(&image.px[i - 4], 4, &image.px[i]);
        float& v = image.px[i + rng() % 4];
        // Negating a zero gives a value that compares equal but has other bits, and nextafter
        // moves any other value by one float step. A run check by == and one by bits behave
        // differently on the first and alike on the second.
        if (kind == 2) v = v == 0.0f ? -v : std::nextafter(v, 2.0f);
        if (kind == 3) v = float(rng() % 1001) / 1000.0f;
    }
    return image;
}

// Both functions start from copies of the same image, and the results are compared with == and no
// tolerance. The fast path must therefore add and round in the same order as the reference, so a
// rearranged sum can fail here even if it is as accurate.
TEST(FilterBlur, FastPathMatchesThePlainLoopsBitForBit) {
    // In the last case the image is one pixel wide and wraps, so every horizontal read lands on
    // the same pixel.
    struct Case {
        int w, h;
        float sx, sy;
        FilterPrimitive::Edge edge;
    } const kCases[] = {
        {37, 23, 2.0f, 2.4f, FilterPrimitive::kEdgeNone},       // Even and odd boxes.
        {64, 64, 5.0f, 0.0f, FilterPrimitive::kEdgeDuplicate},  // One axis only.
        {19, 41, 12.3f, 7.0f, FilterPrimitive::kEdgeWrap},      // Boxes longer than a line.
        {50, 9, 1.5f, 3.0f, FilterPrimitive::kEdgeNone},        // Kernel, then boxes.
        {3, 3, 80.0f, 80.0f, FilterPrimitive::kEdgeDuplicate},  // Nothing inside the line.
        {1, 30, 2.2f, 2.2f, FilterPrimitive::kEdgeWrap},
    };
    std::mt19937 rng(5);
    for (const Case& c : kCases) {
        const FilterImage image = RandomImage(rng, c.w, c.h);
        FilterImage fast = image, plain = image;
        GaussianBlur(&fast, c.sx, c.sy, c.edge);
        detail::GaussianBlurReference(&plain, c.sx, c.sy, c.edge);
        for (size_t i = 0; i < fast.px.size(); ++i)
            ASSERT_EQ(fast.px[i], plain.px[i]) << c.w << "x" << c.h << " dev " << c.sx << ","
                                               << c.sy << " edge " << int(c.edge) << " at " << i;
    }
}

TEST(FilterBytes, FastConversionMatchesThePlainLoopByteForByte) {
    std::mt19937 rng(3);
    for (bool runs : {false, true}) {
        FilterImage image = RandomImage(rng, 53, 7);
        if (runs) image = WithRuns(rng, image);
        // Values past the ends, and rounding boundaries.
        const float kEdges[][4] = {{-0.5f, 2, 0.5f, 0.5f},       {1, 1, 1, 1.5f},
                                   {0.2f, 0.2f, 0.2f, -0.1f},    {0.5f / 255, 1.5f / 255, 0, 1},
                                   {0.4999f, 0.5001f, 0, 0.75f}, {0, 0, 0, 0}};
        // Written after the runs are made, so that these pixels arrive at the converter exactly as
        // listed.
        for (size_t e = 0; e < std::size(kEdges); ++e)
            std::copy_n(kEdges[e], 4, image.At(int(e), 0));
        const size_t stride = size_t(image.w) * 4 + 12;  // Rows with room after them.
        // Both buffers start filled with 7 and are compared whole, padding included. A fast path
        // that writes whole vectors past the end of a row would differ there from the plain loop.
        std::vector<uint8_t> fast(stride * size_t(image.h), 7), plain = fast;
        FilterImageToBytes(image, fast.data(), stride);
        detail::FilterImageToBytesReference(image, plain.data(), stride);
        EXPECT_EQ(fast, plain) << "runs " << runs;
        // And back: bytes read as their value over 255.
        const FilterImage read = BytesToFilterImage(plain.data(), stride, image.w, image.h);
        // x counts channels rather than pixels: At(0, y) points at the first of w * 4 consecutive
        // floats. The byte side steps by stride instead, to skip the padding.
        for (int y = 0; y < image.h; ++y)
            for (int x = 0; x < image.w * 4; ++x)
                ASSERT_EQ(read.At(0, y)[x], float(plain[size_t(y) * stride + size_t(x)]) / 255.0f)
                    << "runs " << runs;
    }
}

// One call that converts while reading must equal two steps, reading and then the reference
// conversion, to the last bit. This lets callers use either way without a visible change.
TEST(FilterBytes, ReadingIntoLinearLightMatchesConvertingAfterwardsBitForBit) {
    // Every alpha with a spread of colours (above their alpha too, as bytes from a file can be),
    // in runs and alone.
    std::mt19937 rng(17);
    // The width is the number of alpha values, so row 0, where alpha is x, holds each of 0 to 255
    // once.
    const int w = 256, h = 12;
    const size_t stride = size_t(w) * 4 + 8;
    std::vector<uint8_t> bytes(stride * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* b = &bytes[size_t(y) * stride + size_t(x) * 4];
            // Rows 1, 4, 7 and 10 repeat their first pixel throughout. In row 1 that pixel has
            // alpha 0 with random colour bytes, so a whole run of transparent pixels with leftover
            // colour is covered.
            if (y % 3 == 1 && x > 0) {
                std::copy_n(b - 4, 4, b);  // A run.
                continue;
            }
            // Past the first two rows about a quarter of the pixels are forced opaque, a value
            // random bytes alone would give once in 256.
            b[3] = uint8_t(y < 2 ? x : rng() % 4 == 0 ? 255 : rng() % 256);
            for (int c = 0; c < 3; ++c) b[c] = uint8_t(rng() % 256);
        }
    FilterImage expected = BytesToFilterImage(bytes.data(), stride, w, h);
    detail::ConvertColorSpaceReference(&expected, true);
    const FilterImage linear = BytesToFilterImage(bytes.data(), stride, w, h, true);
    for (size_t i = 0; i < linear.px.size(); ++i)
        ASSERT_EQ(linear.px[i], expected.px[i]) << "at " << i;
}

TEST(FilterComposite, OperatorsGiveHandComputedPixels) {
    FilterImage a(1, 1), b(1, 1);
    const float pa[4] = {0.5f, 0, 0, 0.5f}, pb[4] = {0, 0.25f, 0, 0.25f};
    std::copy(pa, pa + 4, a.At(0, 0));
    std::copy(pb, pb + 4, b.At(0, 0));
    struct Case {
        CompositeOperator op;
        // The factors k1 to k4 of k1 a b + k2 a + k3 b + k4. With {4, 0, 0, 0.1} alpha is 4 * 0.5
        // * 0.25 + 0.1 = 0.6, and channels where either input is 0 keep just the 0.1.
        float k[4];
        float expected[4];
    } const kCases[] = {
        {CompositeOperator::kOver, {}, {0.5f, 0.125f, 0, 0.625f}},
        {CompositeOperator::kIn, {}, {0.125f, 0, 0, 0.125f}},
        {CompositeOperator::kOut, {}, {0.375f, 0, 0, 0.375f}},
        {CompositeOperator::kAtop, {}, {0.125f, 0.125f, 0, 0.25f}},
        {CompositeOperator::kXor, {}, {0.375f, 0.125f, 0, 0.5f}},
        {CompositeOperator::kArithmetic, {0, 1, 1, 0}, {0.5f, 0.25f, 0, 0.75f}},
        // k1 a b + k4 on every channel.
        {CompositeOperator::kArithmetic, {4, 0, 0, 0.1f}, {0.1f, 0.1f, 0.1f, 0.6f}},
    };
    for (const Case& c : kCases) {
        const FilterImage out = Composite(a, b, c.op, c.k);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(out.At(0, 0)[ch], c.expected[ch], 1e-6) << int(c.op) << " ch " << ch;
    }
}

TEST(FilterBlend, ModesGiveHandComputedPixels) {
    FilterImage top(1, 1), bottom(1, 1);
    // Both pixels are opaque, so the result is the blend formula itself with no share of either
    // plain colour. Multiply gives 0.2 * 0.6 = 0.12 for red and screen 0.2 + 0.6 - 0.12 = 0.68.
    const float pt[4] = {0.2f, 0.8f, 0.5f, 1}, pb[4] = {0.6f, 0.4f, 0.5f, 1};
    std::copy(pt, pt + 4, top.At(0, 0));
    std::copy(pb, pb + 4, bottom.At(0, 0));
    struct Case {
        // The last two cases shift all channels by the luminosity difference 0.116: luminosity
        // adds it to the bottom colour (0.6 becomes 0.716), colour takes it from the top one (0.2
        // becomes 0.084). No channel leaves 0 to 1, so clipping back into range is not exercised.
        BlendMode mode;
        float expected[3];
    } const kCases[] = {
        {BlendMode::kNormal, {0.2f, 0.8f, 0.5f}},
        {BlendMode::kMultiply, {0.12f, 0.32f, 0.25f}},
        {BlendMode::kScreen, {0.68f, 0.88f, 0.75f}},
        {BlendMode::kDarken, {0.2f, 0.4f, 0.5f}},
        {BlendMode::kLighten, {0.6f, 0.8f, 0.5f}},
        {BlendMode::kDifference, {0.4f, 0.4f, 0.0f}},
        // Luminosities: top 0.587, bottom 0.471; each colour moved to the other's.
        {BlendMode::kLuminosity, {0.716f, 0.516f, 0.616f}},
        {BlendMode::kColor, {0.084f, 0.684f, 0.384f}},
    };
    for (const Case& c : kCases) {
        const FilterImage out = Blend(top, bottom, c.mode);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(out.At(0, 0)[ch], c.expected[ch], 1e-6) << int(c.mode) << " ch " << ch;
        EXPECT_FLOAT_EQ(out.At(0, 0)[3], 1.0f);
    }
}

TEST(FilterColor, MatrixWorksOnUnpremultipliedColour) {
    FilterImage image(1, 1);
    const float p[4] = {0.25f, 0.1f, 0.0f, 0.5f};  // Straight (0.5, 0.2, 0).
    std::copy(p, p + 4, image.At(0, 0));
    // Swap red and green, add 0.1 to blue, keep alpha.
    const float m[20] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0.1f, 0, 0, 0, 1, 0};
    ColorMatrix(&image, m);
    // The straight result is (0.2, 0.5, 0.1), multiplied by alpha 0.5 again for storage. Blue
    // tells the two apart: adding the offset to stored values would give 0.1 instead of 0.05.
    const float expected[4] = {0.1f, 0.25f, 0.05f, 0.5f};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(image.At(0, 0)[c], expected[c], 1e-6) << c;
}

TEST(FilterColor, TransferFunctionsMapEachChannel) {
    using T = FilterPrimitive::Transfer;
    // A table interpolates between its entries, so 0.25 in {0, 0.5, 1} is halfway along the first
    // segment. A discrete list picks a step: 0.4 * 2 = 0.8 falls in entry 0 and 0.6 * 2 = 1.2 in
    // entry 1. Gamma is amplitude * in^exponent + offset, 2 * 0.25 + 0.1 = 0.6.
    struct Case {
        T transfer;
        float in, out;
    } const kCases[] = {
        {T{T::kTable, {0, 1}}, 0.3f, 0.3f},
        {T{T::kTable, {1, 0}}, 0.3f, 0.7f},
        {T{T::kTable, {0, 0.5f, 1}}, 0.25f, 0.25f},
        {T{T::kDiscrete, {0, 1}}, 0.4f, 0.0f},
        {T{T::kDiscrete, {0, 1}}, 0.6f, 1.0f},
        {T{T::kLinear, {}, 0.5f, 0.25f}, 0.5f, 0.5f},
        {T{T::kGamma, {}, 1, 0, 2, 2, 0.1f}, 0.5f, 0.6f},
        {T{T::kLinear, {}, 2, 0}, 0.8f, 1.0f},  // Clamped.
    };
    for (const Case& c : kCases) {
        FilterImage image(1, 1);
        // With alpha 1 the stored and the straight colour are the same, so the expected values
        // need no premultiplying.
        const float p[4] = {c.in, 0, 0, 1};
        std::copy(p, p + 4, image.At(0, 0));
        FilterPrimitive::Transfer t[4];
        t[0] = c.transfer;
        ComponentTransfer(&image, t);
        EXPECT_NEAR(image.At(0, 0)[0], c.out, 1e-5) << int(c.transfer.type) << " " << c.in;
    }
}

TEST(FilterColor, FastColourSpaceConversionMatchesThePlainLoopBitForBit) {
    std::mt19937 rng(9);
    // Even passes convert to linear light and odd ones back; the last two repeat both directions
    // on images with runs.
    for (int pass = 0; pass < 4; ++pass) {
        const bool toLinear = pass % 2 == 0;
        FilterImage image = RandomImage(rng, 97, 31);
        if (pass >= 2) image = WithRuns(rng, image);
        // Edge values: tiny and full alpha, colour at zero, at alpha and past it.
        const float kEdges[][4] = {{0, 0, 0, 1e-7f},    {1e-7f, 0, 1, 1e-7f}, {1, 1, 1, 1},
                                   {0, 0.5f, 1, 1},     {2, -1, 0.5f, 0.5f},  {0, 0, 0, 0},
                                   {0.3f, 0.3f, 0, -1}, {1, 1, 1, 2}};
        // These overwrite the first pixels of row 0 once the runs are in place. Alpha below 0 and
        // above 1 is included because both versions must also agree on values that lie outside the
        // normal range.
        for (size_t e = 0; e < std::size(kEdges); ++e)
            std::copy_n(kEdges[e], 4, image.At(int(e), 0));
        FilterImage fast = image, plain = image;
        ConvertColorSpace(&fast, toLinear);
        detail::ConvertColorSpaceReference(&plain, toLinear);
        for (size_t i = 0; i < fast.px.size(); ++i)
            ASSERT_EQ(fast.px[i], plain.px[i]) << "pass " << pass << " at " << i;
    }
}

// Every matrix is tried on images with and without runs, since the shortcut for repeated pixels
// and the plain per-pixel path are separate ways to go wrong.
TEST(FilterColor, FastColourMatrixMatchesThePlainLoopBitForBit) {
    // Identity, saturation, a mix with offsets that push values past both ends, and one that
    // makes alpha from colour.
    const float kMatrices[][20] = {
        {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
        {0.607f, 0.769f, 0.189f, 0, 0, 0.349f, 0.686f, 0.168f, 0, 0,
         0.272f, 0.534f, 0.131f, 0, 0, 0,      0,      0,      1, 0},
        {2,    -1,   0.5f, 0.25f, -0.3f, -1,   3,    0,    0,     0.7f,
         0.1f, 0.2f, -4,   1,     0.5f,  0.5f, 0.5f, 0.5f, -0.5f, 0.1f},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125f, 0.7154f, 0.0721f, 0, 0},
    };
    std::mt19937 rng(11);
    for (size_t k = 0; k < std::size(kMatrices); ++k)
        for (bool runs : {false, true}) {
            FilterImage image = RandomImage(rng, 61, 17);
            if (runs) image = WithRuns(rng, image);
            const float kEdges[][4] = {{0, 0, 0, 1e-7f}, {1, 1, 1, 1},         {2, -1, 0.5f, 0.5f},
                                       {0, 0, 0, 0},     {-0.0f, 0, -0.0f, 1}, {0.3f, 0.3f, 0, -1},
                                       {1, 1, 1, 2}};
            for (size_t e = 0; e < std::size(kEdges); ++e)
                std::copy_n(kEdges[e], 4, image.At(int(e), 0));
            FilterImage fast = image, plain = image;
            ColorMatrix(&fast, kMatrices[k]);
            detail::ColorMatrixReference(&plain, kMatrices[k]);
            // Signs are checked on their own because 0.0 == -0.0: the value comparison below would
            // accept a zero of the wrong sign.
            for (size_t i = 0; i < fast.px.size(); ++i)
                ASSERT_EQ(std::signbit(fast.px[i]), std::signbit(plain.px[i]))
                    << "matrix " << k << " runs " << runs << " at " << i;
            for (size_t i = 0; i < fast.px.size(); ++i)
                ASSERT_EQ(fast.px[i], plain.px[i])
                    << "matrix " << k << " runs " << runs << " at " << i;
        }
}

TEST(FilterColor, RunsOfRepeatedPixelsGiveWhatEachPixelGivesAlone) {
    // Transfer functions compute a run of equal pixels once: every pixel must come out as it
    // does on its own.
    using T = FilterPrimitive::Transfer;
    FilterPrimitive::Transfer t[4];
    // Each channel gets a different kind of function, so a mix-up of channels shows. Alpha is
    // mapped too, to 0.8 * a + 0.1, so even an empty pixel comes out with alpha 0.1.
    t[0] = T{T::kGamma, {}, 1, 0, 1.3f, 2.2f, 0.05f};
    t[1] = T{T::kTable, {0.2f, 1, 0.4f}};
    t[2] = T{T::kDiscrete, {0, 0.5f, 1}};
    t[3] = T{T::kLinear, {}, 0.8f, 0.1f};
    std::mt19937 rng(13);
    const FilterImage image = WithRuns(rng, RandomImage(rng, 43, 11));
    FilterImage all = image;
    ComponentTransfer(&all, t);
    // A 1x1 image has no neighbour whose result could be reused, which makes it the reference for
    // every pixel of the full image.
    for (size_t i = 0; i < image.px.size(); i += 4) {
        FilterImage one(1, 1);
        std::copy_n(&image.px[i], 4, one.px.data());
        ComponentTransfer(&one, t);
        for (size_t c = 0; c < 4; ++c) ASSERT_EQ(all.px[i + c], one.px[c]) << "at " << i + c;
    }
}

// A dilation by 2 spreads pixel 4 over 2..6. Eroding that same result by 1 trims a pixel from each
// end, since the window at 2 still reaches the empty pixel 1, and leaves 3..5.
TEST(FilterMorphology, ErodeAndDilateTakeTheWindowExtremes) {
    FilterImage image(9, 1);
    image.At(4, 0)[3] = 1.0f;
    FilterImage dilated = image;
    Morphology(&dilated, 2, 0, true);
    for (int x = 0; x < 9; ++x) EXPECT_FLOAT_EQ(dilated.At(x, 0)[3], x >= 2 && x <= 6 ? 1 : 0) << x;
    Morphology(&dilated, 1, 0, false);
    for (int x = 0; x < 9; ++x) EXPECT_FLOAT_EQ(dilated.At(x, 0)[3], x >= 3 && x <= 5 ? 1 : 0) << x;
}

TEST(FilterMorphology, MatchesTheNaiveWindowOnRandomImages) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 24; ++trial) {
        const int w = 1 + int(rng() % 23), h = 1 + int(rng() % 17);
        // Radii of 0 to 8 against sides that may be as short as 1 give windows larger than the
        // image as well as passes that read just the pixel itself.
        const int rx = int(rng() % 9), ry = int(rng() % 9);
        const bool dilate = trial % 2 == 1;
        FilterImage image(w, h);
        for (float& v : image.px) v = float(rng() % 256) / 255.0f;
        FilterImage fast = image;
        Morphology(&fast, rx, ry, dilate);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Pixels beyond the image are transparent.
                    float expected = dilate ? 0.0f : 1.0f;
                    // Starting from 0 for the maximum and 1 for the minimum is neutral, since all
                    // values lie in 0 to 1. Both operations pick one of their inputs without
                    // arithmetic, so the comparison can be exact.
                    for (int dy = -ry; dy <= ry; ++dy)
                        for (int dx = -rx; dx <= rx; ++dx) {
                            const int sx = x + dx, sy = y + dy;
                            // The zeros outside never raise a maximum but do win every minimum, so
                            // an erosion clears a border as wide as the radius.
                            const float v =
                                sx < 0 || sy < 0 || sx >= w || sy >= h ? 0.0f : image.At(sx, sy)[c];
                            expected = dilate ? std::max(expected, v) : std::min(expected, v);
                        }
                    ASSERT_EQ(fast.At(x, y)[c], expected)
                        << "trial " << trial << " at " << x << "," << y << " channel " << c;
                }
    }
}

// Renders a drawing at scale 1; empty when parsing or rasterising fails.
std::vector<uint8_t> Render(const std::string& svg, int w, int h, std::string* error = nullptr) {
    std::string why;
    std::unique_ptr<Drawing> d = ParseSvg(svg.data(), svg.size(), 96.0f, &why);
    // Holds the parser's message only. When rasterising fails the result is empty too, but nothing
    // about that failure is added here.
    if (error) *error = why;
    if (!d) return {};
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    Rasteriser r(0.25f, 0.01f);
    if (!r.Rasterise(*d, 0, 0, 1.0f, rgba.data(), w, h, w * 4)) return {};
    return rgba;
}

// Expects tightly packed rows, as Render produces them. Callers check for an empty result first,
// because indexing one would read out of bounds.
uint8_t AlphaAt(const std::vector<uint8_t>& rgba, int w, int x, int y) {
    return rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3];
}

// Leaves the svg element open: each test appends its body and the closing tag. At scale 1 one user
// unit is one pixel of the 100x100 renderings.
const char* const kHead = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)";

// A flood fills the whole filter region and replaces the rectangle, so alpha shows where the
// region lies. As fractions of the 60-unit box, x = 0.5 starts at 20 + 30 = 50: 60 is inside and
// 45 is not, although the rectangle covers both.
TEST(FilterRegion, UnitsDecideWhereAFloodReaches) {
    struct Case {
        const char* filterAttributes;
        int inside[2], outside[2];
    } const kCases[] = {
        // The default region: the box grown by 10% each side (rect 20..80 -> 14..86).
        {"", {15, 15}, {12, 12}},
        {R"(filterUnits="userSpaceOnUse" x="30" y="30" width="10" height="10")",
         {35, 35},
         {45, 45}},
        {R"(x="0.5" y="0.5" width="0.5" height="0.5")", {60, 60}, {45, 45}},
        {R"(x="50%" y="0" width="50%" height="100%")", {60, 30}, {40, 30}},
    };
    for (const Case& c : kCases) {
        const std::string svg =
            std::string(kHead) + "<filter id='f' " + c.filterAttributes +
            "><feFlood flood-color='red'/></filter>"
            "<rect x='20' y='20' width='60' height='60' filter='url(#f)'/></svg>";
        const std::vector<uint8_t> rgba = Render(svg, 100, 100);
        ASSERT_FALSE(rgba.empty()) << c.filterAttributes;
        EXPECT_EQ(AlphaAt(rgba, 100, c.inside[0], c.inside[1]), 255) << c.filterAttributes;
        EXPECT_EQ(AlphaAt(rgba, 100, c.outside[0], c.outside[1]), 0) << c.filterAttributes;
    }
}

// The flood's width of 0.5 is half the box, so it covers 20..50. The point x = 60 is inside the
// rectangle and the filter region and is empty only because of the subregion.
TEST(FilterRegion, PrimitiveSubregionsClipTheirResult) {
    const std::string svg = std::string(kHead) +
                            "<filter id='f' primitiveUnits='objectBoundingBox'>"
                            "<feFlood flood-color='red' x='0' y='0' width='0.5' height='1'/>"
                            "</filter><rect x='20' y='20' width='60' height='60' "
                            "filter='url(#f)'/></svg>";
    const std::vector<uint8_t> rgba = Render(svg, 100, 100);
    ASSERT_FALSE(rgba.empty());
    EXPECT_EQ(AlphaAt(rgba, 100, 30, 50), 255);
    EXPECT_EQ(AlphaAt(rgba, 100, 60, 50), 0);
}

// An element whose filter can't be used is not drawn at all, rather than drawn unfiltered, which
// would give alpha 255 at (25, 25). The rest of the drawing still has to render, hence the check
// for a non-empty result.
TEST(FilterRegion, UnusableFiltersLeaveTheElementOut) {
    const char* const kCases[] = {
        "<rect width='50' height='50' filter='url(#missing)'/>",
        "<rect id='r' width='50' height='50' filter='url(#r)'/>",
        "<filter id='f'><feTurbulence baseFrequency='0.1'/></filter>"
        "<rect width='50' height='50' filter='url(#f)'/>",
        "<filter id='f'/><rect width='50' height='50' filter='url(#f)'/>",
        "<filter id='f' width='0'><feOffset/></filter>"
        "<rect width='50' height='50' filter='url(#f)'/>",
    };
    for (const char* body : kCases) {
        const std::vector<uint8_t> rgba = Render(std::string(kHead) + body + "</svg>", 100, 100);
        ASSERT_FALSE(rgba.empty()) << body;
        EXPECT_EQ(AlphaAt(rgba, 100, 25, 25), 0) << body;
    }
}

TEST(FilterRegion, FilterFunctionsParseOrAreIgnored) {
    struct Case {
        const char* filter;
        int x, alpha;  // Alpha at (x, 50); the rect covers 20..80.
    } const kCases[] = {
        {"opacity(50%)", 50, 128},
        {"opacity(0.25) opacity(2)", 50, 64},
        {"blur(2px)", 50, 255},
        {"opacity(-1)", 50, 255},  // Invalid: ignored.
        {"drop-shadow(2px 2px red)", 50, 255},
        {"drop-shadow(blue 30 0 0)", 95, 255},  // Only the shadow reaches x = 95.
        {"drop-shadow(30 0 blue)", 95, 255},
        {"drop-shadow(30 blue 0)", 95, 0},  // Invalid: the lengths are split.
    };
    for (const Case& c : kCases) {
        const std::string svg =
            std::string(kHead) +
            "<rect x='20' y='20' width='60' height='60' style='filter: " + c.filter + "'/></svg>";
        const std::vector<uint8_t> rgba = Render(svg, 100, 100);
        ASSERT_FALSE(rgba.empty()) << c.filter;
        EXPECT_NEAR(AlphaAt(rgba, 100, c.x, 50), c.alpha, 1) << c.filter;
    }
}

TEST(FilterHostile, HugeOrLongFiltersEndBounded) {
    std::string chain = "<filter id='f'>";
    for (int i = 0; i < 100; ++i) chain += "<feOffset dx='1'/>";
    chain += "</filter><rect width='50' height='50' filter='url(#f)'/>";
    // Each filter names the next; the last one holds the primitive.
    std::string hrefs;
    // Twenty links, from h0 to h20, so reaching the primitive means following all of them.
    for (int i = 0; i < 20; ++i)
        hrefs += "<filter id='h" + std::to_string(i) + "' href='#h" + std::to_string(i + 1) + "'/>";
    hrefs +=
        "<filter id='h20'><feOffset/></filter><rect width='50' height='50' filter='url(#h0)'/>";
    struct Case {
        const char* what;
        std::string body;
        // Whether ParseSvg accepts the drawing. Excess length in primitives or links fails the
        // parse, while huge numbers and a filter naming itself are accepted and have to be bounded
        // during rendering.
        bool parses;
    } const kCases[] = {
        {"huge deviation",
         "<filter id='f'><feGaussianBlur stdDeviation='1e30'/></filter>"
         "<rect width='50' height='50' filter='url(#f)'/>",
         true},
        {"huge region",
         "<filter id='f' filterUnits='userSpaceOnUse' x='-1e9' y='-1e9' width='2e9' "
         "height='2e9'><feGaussianBlur stdDeviation='3' edgeMode='wrap'/></filter>"
         "<rect width='50' height='50' filter='url(#f)'/>",
         true},
        {"huge morphology",
         "<filter id='f'><feMorphology radius='1e9' operator='dilate'/>"
         "</filter><rect width='50' height='50' filter='url(#f)'/>",
         true},
        {"long chain", chain, false},
        {"long href chain", hrefs, false},
        {"self-referencing href",
         "<filter id='f' href='#f'><feOffset/></filter>"
         "<rect width='50' height='50' filter='url(#f)'/>",
         true},
        {"result used before it exists",
         "<filter id='f'><feOffset in='a' result='a'/><feMerge><feMergeNode in='a'/>"
         "<feMergeNode in='a'/></feMerge></filter><rect width='50' height='50' filter='url(#f)'/>",
         true},
    };
    for (const Case& c : kCases) {
        std::string error;
        std::string svg = std::string(kHead) + c.body + "</svg>";
        std::unique_ptr<Drawing> d = ParseSvg(svg.data(), svg.size(), 96.0f, &error);
        ASSERT_EQ(d != nullptr, c.parses) << c.what << ": " << error;
        if (!d) continue;
        std::vector<uint8_t> rgba(100 * 100 * 4);
        Rasteriser r(0.25f, 0.01f);
        r.Rasterise(*d, 0, 0, 1.0f, rgba.data(), 100, 100, 400);  // Either outcome, bounded.
    }
}

// Offsets in whole device pixels whatever their size: those past the image move everything out
// of it, NaN (which no parsed length gives) moves nothing (no value outside the int range is ever
// converted, which the sanitizer build checks).
TEST(FilterHostile, OffsetsOfAnySizeMoveByWholePixelsOrOut) {
    // Small enough that an offset of 8 already moves the pixel out from any position.
    constexpr int kSide = 8;
    // Fractions are cut towards zero: 2.7 moves by 2, from 3 to 5, and -2.7 by -2, from 3 to 1,
    // where rounding would give 6 and 0.
    struct Case {
        float dx, dy;
        int x, y;  // Where the source's one pixel (3, 3) ends up; -1: moved out.
    } const kCases[] = {
        {2.7f, -2.7f, 5, 1},      {-3.0f, 4.0f, 0, 7},
        {8.0f, 0.0f, -1, -1},     {3e9f, 0.0f, -1, -1},
        {0.0f, -3e9f, -1, -1},    {1e30f, -1e30f, -1, -1},
        {INFINITY, 0.0f, -1, -1}, {0.0f, -INFINITY, -1, -1},
        {NAN, 1.0f, 3, 3},  // Both device components are NaN (0 * NaN is NaN).
        {NAN, NAN, 3, 3},
    };
    for (FilterPrimitive::Kind kind : {FilterPrimitive::kOffset, FilterPrimitive::kDropShadow})
        for (const Case& c : kCases) {
            Filter filter;
            // The region equals the image, so a pixel is lost only by leaving the image and not by
            // an earlier clip.
            filter.region = Box{0, 0, float(kSide), float(kSide)};
            FilterPrimitive p;
            p.kind = kind;
            p.inputs = {FilterPrimitive::kSourceGraphic};
            p.subregion = filter.region;
            // Turns off the conversion to linear light, which has no part in where pixels land.
            p.linearRgb = false;
            p.dx = c.dx;
            p.dy = c.dy;
            filter.primitives.push_back(p);
            std::vector<uint8_t> pixels(kSide * kSide * 4, 0);
            pixels[(3 * kSide + 3) * 4 + 3] = 255;
            // The result replaces the source in the same buffer, so a pixel left behind by a move
            // would be found by the scan below.
            ASSERT_TRUE(ApplyFilter(filter, Matrix{}, PixelRect{0, 0, kSide, kSide}, pixels.data(),
                                    kSide * 4, {}, nullptr, nullptr))
                << c.dx << ", " << c.dy;
            // Sets let the shadow and its source coincide: when NaN moves nothing, both are the
            // single entry (3, 3).
            std::set<std::pair<int, int>> opaque, expected;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    if (pixels[(y * kSide + x) * 4 + 3] == 255) opaque.insert({x, y});
            if (c.x >= 0) expected.insert({c.x, c.y});
            // A drop shadow keeps its source over the moved shadow.
            if (kind == FilterPrimitive::kDropShadow) expected.insert({3, 3});
            EXPECT_EQ(opaque, expected) << c.dx << ", " << c.dy << " kind " << kind;
        }
}

// Filter work: the pixels times what each primitive costs, primitives whose results nothing
// reads left out.
TEST(FilterWork, CountsOnlyThePrimitivesThatAreRead) {
    // The last primitive is the filter's result, and earlier ones count only if a chain of inputs
    // leads to them from there. The default of 100 pixels is the area of the 10x10 region.
    const auto work = [](std::vector<FilterPrimitive> primitives, int64_t pixels = 100) {
        Filter filter;
        filter.region = Box{0, 0, 10, 10};
        filter.primitives = std::move(primitives);
        return FilterWork(filter, pixels);
    };
    FilterPrimitive blur;
    blur.kind = FilterPrimitive::kBlur;
    blur.inputs = {FilterPrimitive::kSourceGraphic};
    FilterPrimitive offset = blur;
    offset.kind = FilterPrimitive::kOffset;
    FilterPrimitive offsetOfBlur = offset;
    // A non-negative input is the position of an earlier primitive in the list, here the blur at
    // 0, as opposed to the constant for the source graphic.
    offsetOfBlur.inputs = {0};
    EXPECT_EQ(work({blur, offset}), work({offset}));
    EXPECT_GT(work({blur, offsetOfBlur}), work({blur}));
    // The middle primitive does read the first, but the last one reads the source graphic, so
    // neither of them contributes and only one blur is counted.
    EXPECT_EQ(work({blur, offsetOfBlur, blur}), work({blur}));
    EXPECT_EQ(work({blur, offsetOfBlur}, 300), 3 * work({blur, offsetOfBlur}));
}

TEST(FilterHostile, ManyFilteredElementsExhaustTheDrawingsBudget) {
    // Each filter is within the working memory (1 Mi pixels, uncropped because of the wrapping
    // edge, 29 primitives in a chain); ten of them together pass the filter work of kMaxFilterWork.
    std::string filter =
        "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='1000' "
        "height='1000'><feGaussianBlur stdDeviation='0' edgeMode='wrap'/>";
    // With the blur this makes 29 primitives, each offset taking the previous result by default,
    // so none of them is unread and left out of the work.
    for (int i = 0; i < 28; ++i) filter += "<feOffset/>";
    filter += "</filter>";
    std::string one =
        std::string(kHead) + filter + "<rect width='10' height='10' filter='url(#f)'/></svg>";
    std::string ten = std::string(kHead) + filter;
    for (int i = 0; i < 10; ++i) ten += "<rect width='10' height='10' filter='url(#f)'/>";
    ten += "</svg>";
    // One use has to succeed, which shows that the ten fail by their sum and not because the
    // filter itself is refused. Render gives an empty result for a failed parse and a failed
    // rasterising alike, so the test doesn't fix where the budget is enforced.
    EXPECT_FALSE(Render(one, 100, 100).empty());
    EXPECT_TRUE(Render(ten, 100, 100).empty());
}

}  // namespace
}  // namespace svg

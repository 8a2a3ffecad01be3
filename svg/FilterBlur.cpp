#include <algorithm>
#include <cmath>

#include "FilterImage.h"
#include "Sse2.h"

namespace svg {

namespace {

// A line of n pixels at px[reach * 4...] with `reach` pixels of room on both sides, refilled by
// the edge mode before every pass.
struct Line {
    int n = 0, reach = 0;
    bool plain = false;        // The per-channel reference loops, never the SSE2 ones.
    std::vector<float> px;     // (reach + n + reach) * 4.
    std::vector<double> sums;  // Running sums of the box passes.
    std::vector<float> out;    // Kernel pass results.

    float* Pixel(int i) { return &px[size_t(reach + i) * 4]; }

    void Extend(FilterPrimitive::Edge edge) {
        for (int i = 1; i <= reach; ++i) {
            float* l = Pixel(-i);
            float* r = Pixel(n - 1 + i);
            if (edge == FilterPrimitive::kEdgeNone) {
                std::fill(l, l + 4, 0.0f);
                std::fill(r, r + 4, 0.0f);
            } else if (edge == FilterPrimitive::kEdgeDuplicate) {
                std::copy_n(Pixel(0), 4, l);
                std::copy_n(Pixel(n - 1), 4, r);
            } else {
                std::copy_n(Pixel(((-i % n) + n) % n), 4, l);
                std::copy_n(Pixel((n - 1 + i) % n), 4, r);
            }
        }
    }

    // The sum of the pixels before position k (k < 0: minus those from k to 0) of the line
    // continued by the edge mode; `sums` holds the running sums of the line itself.
    double Before(int64_t k, size_t c, FilterPrimitive::Edge edge) const {
        const double total = sums[size_t(n) * 4 + c];
        if (edge == FilterPrimitive::kEdgeWrap) {
            const int64_t q = k >= 0 ? k / n : -((-k + n - 1) / n);
            return double(q) * total + sums[size_t(k - q * n) * 4 + c];
        }
        const bool duplicate = edge == FilterPrimitive::kEdgeDuplicate;
        if (k <= 0) return duplicate ? double(k) * double(px[size_t(reach) * 4 + c]) : 0.0;
        if (k >= n)
            return total +
                   (duplicate ? double(k - n) * double(px[size_t(reach + n - 1) * 4 + c]) : 0.0);
        return sums[size_t(k) * 4 + c];
    }

    // out[x] = the mean of in[x - lo .. x + hi], from the line's running sums (RunningSums)
    // whatever the box's length; only on a line without room around it.
    void Box(int64_t lo, int64_t hi, FilterPrimitive::Edge edge) {
        const double scale = 1.0 / double(lo + hi + 1);
        out.resize(size_t(n) * 4);
        // Pixels whose box lies inside the line: [inside0, inside1).
        const int64_t inside0 = std::min<int64_t>(lo, n);
        const int64_t inside1 = std::max<int64_t>(inside0, std::min<int64_t>(n, n - hi));
#ifdef SVG_SSE2
        const bool fast = !plain;
        if (fast) {
            // The same quotients as the loop below, two channels per register: the same double
            // operations in the same order give the same bits.
            const __m128d s = _mm_set1_pd(scale);
            for (int64_t x = inside0; x < inside1; ++x) {
                const double* e = &sums[size_t(x + hi + 1) * 4];
                const double* f = &sums[size_t(x - lo) * 4];
                const __m128 m01 =
                    _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(e), _mm_loadu_pd(f)), s));
                const __m128 m23 = _mm_cvtpd_ps(
                    _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(e + 2), _mm_loadu_pd(f + 2)), s));
                _mm_storeu_ps(&out[size_t(x) * 4], _mm_movelh_ps(m01, m23));
            }
        }
#else
        const bool fast = false;
#endif
        if (!fast) {
            for (int64_t x = inside0; x < inside1; ++x) {
                const int64_t end = x + hi + 1, first = x - lo;
                for (size_t c = 0; c < 4; ++c)
                    out[size_t(x) * 4 + c] =
                        float((sums[size_t(end) * 4 + c] - sums[size_t(first) * 4 + c]) * scale);
            }
        }
        // The pixels near the ends, whose boxes reach past the line.
        auto nearEnds = [&](int64_t from, int64_t to) {
            for (int64_t x = from; x < to; ++x) {
                const int64_t end = x + hi + 1, first = x - lo;
                float* o = &out[size_t(x) * 4];
                for (size_t c = 0; c < 4; ++c)
                    o[c] = float((Before(end, c, edge) - Before(first, c, edge)) * scale);
            }
        };
        nearEnds(0, inside0);
        nearEnds(inside1, n);
        // Box passes leave no room around the line (reach 0): the result becomes the line.
        px.swap(out);
    }

    // out[x] = sum of kernel[k] in[x - r + k], r the kernel's half length (<= reach).
    void Kernel(const std::vector<float>& kernel, FilterPrimitive::Edge edge) {
        Extend(edge);
        const int r = int(kernel.size() / 2);
        out.resize(size_t(n) * 4);
        for (int x = 0; x < n; ++x) {
            const float* in = Pixel(x - r);
            for (size_t c = 0; c < 4; ++c) {
                float sum = 0;
                for (size_t k = 0; k < kernel.size(); ++k) sum += kernel[k] * in[k * 4 + c];
                out[size_t(x) * 4 + c] = sum;
            }
        }
        std::copy(out.begin(), out.end(), Pixel(0));
    }
};

// The running sums of a line (sums[k * 4 + c]: channel c of its first k pixels), or of two lines
// of the same length at once: each line's additions form one chain of dependent operations, and
// two chains side by side keep the adder busy. Each line gets the same double additions in the
// same order as alone, so the same bits.
void RunningSums(Line& a, Line* b) {
    Line* const lines[2] = {&a, b};
    for (Line* l : lines)
        if (l) {
            l->sums.resize(size_t(l->n + 1) * 4);
            std::fill(l->sums.begin(), l->sums.begin() + 4, 0.0);
        }
    const size_t count = size_t(a.n) * 4;
#ifdef SVG_SSE2
    if (!a.plain) {
        const float* pa = a.Pixel(0);
        double* sa = a.sums.data();
        __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd();
        if (b) {
            const float* pb = b->Pixel(0);
            double* sb = b->sums.data();
            __m128d b01 = _mm_setzero_pd(), b23 = _mm_setzero_pd();
            for (size_t i = 0; i < count; i += 4) {
                const __m128 va = _mm_loadu_ps(pa + i), vb = _mm_loadu_ps(pb + i);
                a01 = _mm_add_pd(a01, _mm_cvtps_pd(va));
                a23 = _mm_add_pd(a23, _mm_cvtps_pd(_mm_movehl_ps(va, va)));
                b01 = _mm_add_pd(b01, _mm_cvtps_pd(vb));
                b23 = _mm_add_pd(b23, _mm_cvtps_pd(_mm_movehl_ps(vb, vb)));
                _mm_storeu_pd(sa + i + 4, a01);
                _mm_storeu_pd(sa + i + 6, a23);
                _mm_storeu_pd(sb + i + 4, b01);
                _mm_storeu_pd(sb + i + 6, b23);
            }
            return;
        }
        for (size_t i = 0; i < count; i += 4) {
            const __m128 v = _mm_loadu_ps(pa + i);
            a01 = _mm_add_pd(a01, _mm_cvtps_pd(v));
            a23 = _mm_add_pd(a23, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
            _mm_storeu_pd(sa + i + 4, a01);
            _mm_storeu_pd(sa + i + 6, a23);
        }
        return;
    }
#endif
    for (Line* l : lines)
        if (l) {
            const float* line = l->Pixel(0);
            for (size_t i = 0; i < count; ++i) l->sums[i + 4] = l->sums[i] + double(line[i]);
        }
}

std::vector<float> GaussianKernel(float deviation) {
    const int radius = int(std::ceil(3.0f * deviation));
    std::vector<float> k(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double v = std::exp(-double(i) * i / (2.0 * double(deviation) * deviation));
        k[size_t(i + radius)] = float(v);
        sum += v;
    }
    for (float& v : k) v = float(double(v) / sum);
    return k;
}

// Blurs every line of the image along one axis.
void BlurAxis(FilterImage* image, float deviation, bool vertical, FilterPrimitive::Edge edge,
              bool plain) {
    const int n = vertical ? image->h : image->w, lines = vertical ? image->w : image->h;
    if (n == 0 || !(deviation > 0)) return;
    const bool box = deviation >= 2.0f;
    const int64_t d = BoxBlurLength(deviation);
    if (box && d < 1) return;
    const std::vector<float> kernel = box ? std::vector<float>{} : GaussianKernel(deviation);
    // Lines go in pairs, whose running sums are added side by side.
    Line pair[2];
    for (Line& line : pair) {
        line.n = n;
        line.plain = plain;
        line.reach = box ? 0 : int(kernel.size() / 2);
        line.px.assign(size_t(n + 2 * line.reach) * 4, 0.0f);
    }
    for (int l = 0; l < lines; l += 2) {
        const int count = std::min(2, lines - l);
        for (int k = 0; k < count; ++k) {
            Line& line = pair[k];
            if (vertical) {
                for (int i = 0; i < n; ++i) std::copy_n(image->At(l + k, i), 4, line.Pixel(i));
            } else {
                std::copy_n(image->At(0, l + k), size_t(n) * 4, line.Pixel(0));
            }
        }
        auto boxes = [&](int64_t lo, int64_t hi) {
            RunningSums(pair[0], count == 2 ? &pair[1] : nullptr);
            for (int k = 0; k < count; ++k) pair[k].Box(lo, hi, edge);
        };
        if (!box) {
            for (int k = 0; k < count; ++k) pair[k].Kernel(kernel, edge);
        } else if (d % 2) {
            for (int pass = 0; pass < 3; ++pass) boxes(d / 2, d / 2);
        } else {
            // An even box has no centre pixel: the first leans left, the second right, and a
            // third one pixel longer is centred.
            boxes(d / 2, d / 2 - 1);
            boxes(d / 2 - 1, d / 2);
            boxes(d / 2, d / 2);
        }
        for (int k = 0; k < count; ++k) {
            Line& line = pair[k];
            if (vertical) {
                for (int i = 0; i < n; ++i) std::copy_n(line.Pixel(i), 4, image->At(l + k, i));
            } else {
                std::copy_n(line.Pixel(0), size_t(n) * 4, image->At(0, l + k));
            }
        }
    }
}

}  // namespace

void GaussianBlur(FilterImage* image, float sx, float sy, FilterPrimitive::Edge edge) {
    BlurAxis(image, sx, false, edge, false);
    BlurAxis(image, sy, true, edge, false);
}

namespace detail {

void GaussianBlurReference(FilterImage* image, float sx, float sy, FilterPrimitive::Edge edge) {
    BlurAxis(image, sx, false, edge, true);
    BlurAxis(image, sy, true, edge, true);
}

}  // namespace detail

int64_t BoxBlurLength(float deviation) {
    const double d =
        std::floor(double(deviation) * 3.0 * std::sqrt(2.0 * 3.14159265358979323846) / 4.0 + 0.5);
    // Beyond this a box averages so much emptiness (or repetition) that the cap changes nothing.
    return int64_t(std::min(d, double(kMaxBoxBlurLength)));
}

}  // namespace svg

#include <algorithm>

#include "FilterImage.h"

namespace svg {

namespace {

// The minimum or maximum of every window of k = 2 r + 1 values in O(n) whatever r: within blocks
// of k values running extremes from the left (g) and from the right (h) meet, so a window
// starting at x is h[x] combined with g[x + k - 1]. Values beyond the line are 0.
void WindowExtremes(std::vector<float>& line, int n, int r, bool dilate, std::vector<float>& g,
                    std::vector<float>& h) {
    const int k = 2 * r + 1, total = n + 2 * r;
    auto pick = [dilate](float a, float b) { return dilate ? std::max(a, b) : std::min(a, b); };
    auto value = [&](int i) { return i < r || i >= r + n ? 0.0f : line[size_t(i - r)]; };
    g.resize(size_t(total));
    h.resize(size_t(total));
    for (int i = 0; i < total; ++i)
        g[size_t(i)] = i % k == 0 ? value(i) : pick(g[size_t(i - 1)], value(i));
    for (int i = total - 1; i >= 0; --i)
        h[size_t(i)] =
            i % k == k - 1 || i == total - 1 ? value(i) : pick(h[size_t(i + 1)], value(i));
    for (int x = 0; x < n; ++x) line[size_t(x)] = pick(h[size_t(x)], g[size_t(x + k - 1)]);
}

void MorphAxis(FilterImage* image, int r, bool vertical, bool dilate) {
    if (r <= 0) return;
    const int n = vertical ? image->h : image->w, lines = vertical ? image->w : image->h;
    // A window wider than twice the line sees all of it from every pixel.
    r = std::min(r, n);
    std::vector<float> line(static_cast<size_t>(n)), g, h;
    for (int l = 0; l < lines; ++l)
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = (vertical ? image->At(l, i) : image->At(i, l))[c];
            WindowExtremes(line, n, r, dilate, g, h);
            for (int i = 0; i < n; ++i)
                (vertical ? image->At(l, i) : image->At(i, l))[c] = line[size_t(i)];
        }
}

}  // namespace

void Morphology(FilterImage* image, int rx, int ry, bool dilate) {
    MorphAxis(image, rx, false, dilate);
    MorphAxis(image, ry, true, dilate);
}

}  // namespace svg

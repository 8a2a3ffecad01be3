#include "FilterEffects.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace svg {

namespace {

using Primitive = FilterPrimitive;

// Filter work of one pixel of a primitive (kMaxFilterWork's steps, measured per kind on 1024 x 768
// pixels: a step takes half a nanosecond to a nanosecond of one core), each input it takes (a
// copy, a change of colour space) 4 more.
constexpr int64_t kInputPixelWork = 4;
// Of one pixel of a filter: its layer into working images and back, and the result's extent.
constexpr int64_t kFilterPassPixelWork = 8;

int64_t PixelWork(const Primitive& p) {
    const int64_t inputs = int64_t(p.inputs.size());
    int64_t own = 2;  // One pass: offset, flood, colour matrix, component transfer, image.
    switch (p.kind) {
        case Primitive::kBlur: own = 24; break;
        case Primitive::kDropShadow: own = 28; break;
        case Primitive::kMorphology: own = 88; break;
        case Primitive::kBlend: own = 20; break;
        case Primitive::kComposite: own = 8; break;
        case Primitive::kMerge: own = 2 + 8 * inputs; break;
        case Primitive::kTile: own = 4; break;
        default: break;
    }
    return own + kInputPixelWork * inputs;
}

// Which primitives count: the last, and every one whose result a counting one reads.
std::vector<bool> NeededPrimitives(const Filter& filter) {
    std::vector<bool> needed(filter.primitives.size(), false);
    if (needed.empty()) return needed;
    needed.back() = true;
    for (size_t i = needed.size(); i-- > 0;) {
        if (!needed[i]) continue;
        for (int input : filter.primitives[i].inputs)
            if (input >= 0 && size_t(input) < i) needed[size_t(input)] = true;
    }
    return needed;
}

// A device length in whole pixels, the fraction dropped, for an image `side` pixels long:
// lengths past the side move (or reach) everything out of it, so they are held there, and NaN
// counts as 0; no float outside the int range is ever converted.
int WholePixels(float v, int side) {
    if (!(v == v)) return 0;
    return int(std::trunc(std::clamp(v, -float(side), float(side))));
}

// Maps a user-space box to the device pixels it touches, clamped to `within`. The clamp is done on
// floats because casting an out-of-range float to int is undefined.
PixelRect ToPixels(const Box& user, const Matrix& m, const PixelRect& within) {
    const Box b = user.Transformed(m);
    PixelRect r;
    // An infinite or NaN edge makes the sum non-finite, so one test covers all four.
    if (b.Empty() || !std::isfinite(b.x0 + b.y0 + b.x1 + b.y1)) return r;
    auto clampX = [&](float v) { return int(std::clamp(v, float(within.x0), float(within.x1))); };
    auto clampY = [&](float v) { return int(std::clamp(v, float(within.y0), float(within.y1))); };
    // The 0.001 slack keeps float noise from adding a pixel row or column: a left edge at 9.9995
    // starts at 10, not 9, and a right edge at 20.0005 ends at 20, not 21.
    r.x0 = clampX(std::floor(b.x0 + 0.001f));
    r.y0 = clampY(std::floor(b.y0 + 0.001f));
    r.x1 = clampX(std::ceil(b.x1 - 0.001f));
    r.y1 = clampY(std::ceil(b.y1 - 0.001f));
    return r;
}

// Device lengths of the unit vectors along the user axes.
void AxisScales(const Matrix& m, float* sx, float* sy) {
    *sx = std::hypot(m.a, m.b);
    *sy = std::hypot(m.c, m.d);
}

// Zero outside `keep` (image coordinates).
void ClearOutside(FilterImage* image, const PixelRect& keep) {
    for (int y = 0; y < image->h; ++y) {
        float* row = image->At(0, y);
        if (y < keep.y0 || y >= keep.y1 || keep.Empty()) {
            std::fill(row, row + size_t(image->w) * 4, 0.0f);
            continue;
        }
        // keep.x0 is bounded only from below and keep.x1 only from above, so a non-empty `keep`
        // has to overlap the image's columns. Runner passes rectangles already cropped to the
        // image.
        std::fill(row, row + size_t(std::max(keep.x0, 0)) * 4, 0.0f);
        std::fill(row + size_t(std::min(keep.x1, image->w)) * 4, row + size_t(image->w) * 4, 0.0f);
    }
}

// Shifts by whole pixels and leaves what is uncovered transparent. In a width of 10, dx = 3 copies
// columns 0..6 to 3..9, and dx = -3 copies 3..9 to 0..6.
FilterImage Offset(const FilterImage& in, int dx, int dy) {
    FilterImage out(in.w, in.h);
    const int x0 = std::max(0, dx), x1 = std::min(in.w, in.w + dx);
    // A shift by the full width or more leaves no columns; going on would turn a negative count
    // into a huge size_t.
    if (x1 <= x0) return out;
    for (int y = std::max(0, dy); y < std::min(in.h, in.h + dy); ++y)
        std::copy_n(in.At(x0 - dx, y - dy), size_t(x1 - x0) * 4, out.At(x0, y));
    return out;
}

// Repeats the pixels of `tile` in both directions over the whole image. The tile must lie inside
// the image, as its pixels are read unchecked.
FilterImage Tile(const FilterImage& in, const PixelRect& tile) {
    if (tile.Empty()) return FilterImage(in.w, in.h);
    FilterImage out = FilterImage::Unset(in.w, in.h);
    const int tw = tile.x1 - tile.x0, th = tile.y1 - tile.y0;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            // The remainder of a negative number is negative in C++, hence the added tw. With
            // tile.x0 = 4 and tw = 3, x = 2 gives (-2 + 3) % 3 = 1 and reads column 5.
            const int sx = tile.x0 + ((x - tile.x0) % tw + tw) % tw;
            const int sy = tile.y0 + ((y - tile.y0) % th + th) % th;
            std::copy_n(in.At(sx, sy), 4, out.At(x, y));
        }
    return out;
}

// Premultiplied colour of a flood, in the primitive's colour space.
void FloodColor(Rgba c, bool linear, float* out) {
    const float a = float(c.a) / 255.0f;
    const float v[3] = {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f};
    // The conversion has to come before the multiplication by alpha, since the sRGB curve applies
    // to plain colour values; alpha itself is not converted.
    for (int i = 0; i < 3; ++i) out[i] = (linear ? SrgbToLinear(v[i]) : v[i]) * a;
    out[3] = a;
}

FilterImage Flood(int w, int h, const float* color) {
    FilterImage out = FilterImage::Unset(w, h);
    for (size_t i = 0; i < out.px.size(); i += 4) std::copy_n(color, 4, &out.px[i]);
    return out;
}

// How a filter's primitives read the source graphic: `read` by any (its alpha included),
// `linear` when its colours are read and only in linear light.
struct SourceUse {
    bool read = false, linear = false;
};

SourceUse SourceUseOf(const Filter& filter) {
    SourceUse use;
    bool colours = false, srgb = false;
    const std::vector<bool> needed = NeededPrimitives(filter);
    for (size_t i = 0; i < filter.primitives.size(); ++i) {
        if (!needed[i]) continue;
        const Primitive& p = filter.primitives[i];
        for (int input : p.inputs) {
            use.read = use.read || input < 0;
            if (input != Primitive::kSourceGraphic) continue;
            colours = true;
            srgb = srgb || !p.linearRgb;
        }
    }
    use.linear = colours && !srgb;
    return use;
}

// One primitive's output. `linear` tells which space its colours are stored in, and `subregion` is
// in image coordinates, kept for a later kTile that repeats this result.
struct Result {
    FilterImage image;
    bool linear = false;
    PixelRect subregion;
};

class Runner {
public:
    // `source`: the rectangle's pixels, empty when no primitive reads them; `sourceLinear`: its
    // colours are in linear light already.
    Runner(const Filter& filter, const Matrix& device, const PixelRect& rect, FilterImage source,
           bool sourceLinear, const FilterContentDrawer& draw, WorkingMemory* memory)
        : filter_(filter),
          device_(device),
          rect_(rect),
          w_(rect.x1 - rect.x0),
          h_(rect.y1 - rect.y0),
          source_(std::move(source)),
          sourceLinear_(sourceLinear),
          draw_(draw),
          memory_(memory) {
        AxisScales(device, &scaleX_, &scaleY_);
        needed_ = NeededPrimitives(filter);
        readers_.assign(filter.primitives.size(), 0);
        for (size_t i = 0; i < filter.primitives.size(); ++i)
            if (needed_[i])
                for (int input : filter.primitives[i].inputs)
                    ++(input >= 0 ? readers_[size_t(input)] : sourceReaders_);
        const PixelRect whole{rect.x0, rect.y0, rect.x1, rect.y1};
        region_ = Local(ToPixels(filter.region, device, whole));
        if (!source_.px.empty()) ClearOutside(&source_, region_);
    }

    FilterImage Run() {
        for (size_t i = 0; i < filter_.primitives.size(); ++i) {
            const Primitive& p = filter_.primitives[i];
            Result r;
            r.linear = p.linearRgb;
            r.subregion = Local(ToPixels(p.subregion, device_, rect_));
            r.subregion = Intersect(r.subregion, region_);
            if (needed_[i]) {
                r.image = Apply(p, r);
                ClearOutside(&r.image, r.subregion);
            }
            results_.push_back(std::move(r));
        }
        if (failed_) return FilterImage();
        Result& last = results_.back();
        if (last.linear) ConvertColorSpace(&last.image, false);
        return std::move(last.image);
    }

private:
    // From device coordinates to image coordinates, where the rectangle's corner is (0, 0).
    PixelRect Local(const PixelRect& r) const {
        return {r.x0 - rect_.x0, r.y0 - rect_.y0, r.x1 - rect_.x0, r.y1 - rect_.y0};
    }
    // Rectangles that do not overlap give x1 <= x0 or y1 <= y0, which Empty() reports.
    static PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
        return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                std::min(a.y1, b.y1)};
    }

    // An input in the colour space `linear`.
    FilterImage Input(int index, bool linear) {
        FilterImage image;
        bool isLinear = false;
        if (index < 0) {
            // The source's last reader takes it over (its size stays behind).
            image = --sourceReaders_ == 0 ? std::move(source_) : source_;
            isLinear = sourceLinear_;
        }
        if (index == Primitive::kSourceAlpha) {
            for (size_t i = 0; i < image.px.size(); i += 4)
                std::fill(&image.px[i], &image.px[i] + 3, 0.0f);
            isLinear = linear;  // Without colour it is the same in both.
        } else if (index >= 0) {
            // A result's last reader takes it over instead of copying it.
            Result& result = results_[size_t(index)];
            // The index must name an earlier primitive, since results_ holds only those already
            // run.
            image = --readers_[size_t(index)] == 0 ? std::move(result.image) : result.image;
            isLinear = result.linear;
        }
        if (isLinear != linear) ConvertColorSpace(&image, linear);
        return image;
    }

    // The source graphic and its alpha have no subregion of their own and use the filter region.
    PixelRect InputSubregion(int index) const {
        return index >= 0 ? results_[size_t(index)].subregion : region_;
    }

    FilterImage Apply(const Primitive& p, const Result& r) {
        const int w = w_, h = h_;
        auto input = [&](size_t i) {
            return i < p.inputs.size() ? Input(p.inputs[i], r.linear) : FilterImage(w, h);
        };
        switch (p.kind) {
            case Primitive::kBlur: {
                FilterImage image = input(0);
                GaussianBlur(&image, p.sx * scaleX_, p.sy * scaleY_, p.edge);
                return image;
            }
            case Primitive::kOffset: {
                const Point d = device_.ApplyVector({p.dx, p.dy});
                // Whole pixels, the fraction dropped: tiles and offsets line up with the edges
                // of subregions, which are whole pixels too.
                return Offset(input(0), WholePixels(d.x, w), WholePixels(d.y, h));
            }
            case Primitive::kFlood: {
                float color[4];
                FloodColor(p.color, r.linear, color);
                return Flood(w, h, color);
            }
            case Primitive::kComposite:
                return Composite(input(0), input(1), CompositeOperator(p.mode), p.k);
            case Primitive::kBlend: return Blend(input(0), input(1), BlendMode(p.mode));
            case Primitive::kMerge: {
                FilterImage out(w, h);
                const float none[4] = {};
                for (size_t i = 0; i < p.inputs.size(); ++i)
                    out = Composite(input(i), out, CompositeOperator::kOver, none);
                return out;
            }
            case Primitive::kColorMatrix: {
                FilterImage image = input(0);
                ColorMatrix(&image, p.matrix);
                return image;
            }
            case Primitive::kComponentTransfer: {
                FilterImage image = input(0);
                ComponentTransfer(&image, p.transfer);
                return image;
            }
            case Primitive::kMorphology: {
                FilterImage image = input(0);
                Morphology(&image, WholePixels(std::round(p.sx * scaleX_), w),
                           WholePixels(std::round(p.sy * scaleY_), h), p.mode == 1);
                return image;
            }
            case Primitive::kTile:
                return Tile(input(0), p.inputs.empty() ? region_ : InputSubregion(p.inputs[0]));
            case Primitive::kImage: return Content(p, r.linear);
            case Primitive::kDropShadow: {
                // The input's alpha blurred, moved and coloured, under the input.
                const FilterImage in = input(0);
                FilterImage shadow = in;
                float color[4];
                FloodColor(p.color, r.linear, color);
                GaussianBlur(&shadow, p.sx * scaleX_, p.sy * scaleY_, Primitive::kEdgeNone);
                const Point d = device_.ApplyVector({p.dx, p.dy});
                shadow = Offset(shadow, WholePixels(d.x, w), WholePixels(d.y, h));
                for (size_t i = 0; i < shadow.px.size(); i += 4) {
                    const float a = shadow.px[i + 3];
                    for (int c = 0; c < 4; ++c) shadow.px[i + size_t(c)] = color[c] * a;
                }
                const float none[4] = {};
                return Composite(in, shadow, CompositeOperator::kOver, none);
            }
        }
        return FilterImage(w, h);
    }

    // A feImage: its content drawn over the rectangle, as sRGB, in the result's colour space.
    // Its pixels count against the working memory like the images.
    FilterImage Content(const Primitive& p, bool linear) {
        const int w = w_, h = h_;
        if (!p.content || !draw_) return FilterImage(w, h);
        const size_t size = size_t(w) * size_t(h) * 4;
        MemoryCharge charge = memory_ ? MemoryCharge(*memory_) : MemoryCharge();
        if (memory_ && !charge.Cover(size))
            throw detail::FilterMemoryExhausted(size, memory_->left());
        std::vector<uint8_t> bytes(size);
        if (!draw_(*p.content, rect_, bytes.data())) {
            failed_ = true;
            return FilterImage();
        }
        return BytesToFilterImage(bytes.data(), size_t(w) * 4, w, h, linear);
    }

    const Filter& filter_;
    Matrix device_;
    PixelRect rect_, region_;
    int w_, h_;
    FilterImage source_;
    bool sourceLinear_;
    float scaleX_ = 1, scaleY_ = 1;
    std::vector<Result> results_;
    std::vector<bool> needed_;     // Primitives whose results are read (NeededPrimitives).
    std::vector<size_t> readers_;  // Needed primitives still to read each result.
    size_t sourceReaders_ = 0;     // Primitives still to read the source graphic or its alpha.
    const FilterContentDrawer& draw_;
    WorkingMemory* memory_;
    bool failed_ = false;  // feImage content could not be drawn.
};

}  // namespace

PixelRect FilterDeviceRect(const Filter& filter, const Matrix& base, float limit) {
    const PixelRect bounds{int(-limit), int(-limit), int(limit), int(limit)};
    PixelRect rect;
    bool any = false;
    for (const Filter* f = &filter; f; f = f->next.get()) {
        const PixelRect r = ToPixels(f->region, base * f->matrix, bounds);
        if (r.Empty()) continue;
        // The first non-empty region seeds the union; the default rectangle would stretch it to
        // the origin.
        if (!any) rect = r;
        rect = {std::min(rect.x0, r.x0), std::min(rect.y0, r.y0), std::max(rect.x1, r.x1),
                std::max(rect.y1, r.y1)};
        any = true;
    }
    return rect;
}

float FilterReach(const Filter& filter, const Matrix& base) {
    float reach = 2.0f;
    for (const Filter* f = &filter; f; f = f->next.get()) {
        float sx, sy;
        const Matrix device = base * f->matrix;
        AxisScales(device, &sx, &sy);
        for (const Primitive& p : f->primitives) {
            if (p.kind == Primitive::kTile || p.edge != Primitive::kEdgeNone) return -1.0f;
            const Point d = device.ApplyVector({p.dx, p.dy});
            // Three deviations on the wider axis, the offset and one pixel for rounding. The sum
            // runs over all primitives as if each fed the next, so parallel branches are
            // overestimated. One blur of device deviation 4 gives 2 + 12 + 1 = 15.
            reach += 3.0f * std::max(p.sx * sx, p.sy * sy) + std::fabs(d.x) + std::fabs(d.y) + 1;
        }
    }
    return std::isfinite(reach) ? reach : -1.0f;
}

size_t FilterPrimitiveCount(const Filter& filter) {
    size_t count = 0;
    for (const Filter* f = &filter; f; f = f->next.get()) count += f->primitives.size();
    return count;
}

int64_t FilterWork(const Filter& filter, int64_t pixels) {
    int64_t perPixel = 0;
    for (const Filter* f = &filter; f; f = f->next.get()) {
        perPixel += kFilterPassPixelWork;
        const std::vector<bool> needed = NeededPrimitives(*f);
        for (size_t i = 0; i < f->primitives.size(); ++i)
            if (needed[i]) perPixel += PixelWork(f->primitives[i]);
    }
    return pixels * perPixel;
}

bool ApplyFilter(const Filter& filter, const Matrix& base, const PixelRect& rect, uint8_t* pixels,
                 size_t stride, const FilterContentDrawer& draw, WorkingMemory* memory,
                 std::string* error) {
    const int w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // The working images count against the rendering's memory while the filter runs, and their
    // freed blocks are kept for reuse only that long; blocks kept from before are let go first,
    // so that every block the count covers was counted when it was made.
    struct CountWhileRunning {
        WorkingMemory* before;
        explicit CountWhileRunning(WorkingMemory* memory) {
            detail::ReleaseFilterFloats();
            before = detail::CountFilterMemoryIn(memory);
        }
        ~CountWhileRunning() {
            detail::ReleaseFilterFloats();
            detail::CountFilterMemoryIn(before);
        }
    } counting(memory);
    try {
        // The drawn source is read only when a primitive reads it, in the colour space its
        // readers want; a chained filter takes the previous result as sRGB.
        const SourceUse use = SourceUseOf(filter);
        bool linear = use.linear;
        FilterImage image =
            use.read ? BytesToFilterImage(pixels, stride, w, h, linear) : FilterImage();
        for (const Filter* f = &filter; f; f = f->next.get()) {
            image =
                Runner(*f, base * f->matrix, rect, std::move(image), linear, draw, memory).Run();
            if (image.px.empty()) return false;
            linear = false;
        }
        FilterImageToBytes(image, pixels, stride);
        return true;
    } catch (const detail::FilterMemoryExhausted& refused) {
        if (error)
            *error = WorkingMemory::Refusal("filter working images", refused.bytes, refused.left);
        return false;
    }
}

}  // namespace svg

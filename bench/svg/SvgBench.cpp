// Parse + rasterise timings of our SVG library, next to librsvg (+ cairo) doing the same work in
// the same process: conformance cases and an icon at 512 px; two real illustrations and a dense
// generated drawing fitted to 2048 px. Files that are not installed are skipped.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "svg/Svg.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A detailed illustration: 3000 curved paths (about four layers deep on average) with gradients,
// dashed and joined strokes, and group opacity.
std::string LargeDrawing() {
    std::ostringstream s;
    s << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000' width='1000' height='1000'>"
         "<defs><linearGradient id='lg' x2='1' y2='1'><stop offset='0' stop-color='#f80'/>"
         "<stop offset='1' stop-color='#08f' stop-opacity='0.6'/></linearGradient>"
         "<radialGradient id='rg' fx='0.3' fy='0.3'><stop offset='0' stop-color='#fff'/>"
         "<stop offset='1' stop-color='#204'/></radialGradient></defs>";
    uint32_t seed = 12345;
    auto rnd = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int i = 0; i < 3000; ++i) {
        const int x = rnd(1000), y = rnd(1000), r = 3 + rnd(25);
        s << "<path d='M" << x << ' ' << y << " c" << r << ' ' << -r << ' ' << 2 * r << ' ' << r << ' ' << r << ' '
          << 2 * r << " s" << -2 * r << ' ' << r << ' ' << -r << ' ' << -r << " a" << r << ' ' << r / 2 << " 30 0 1 "
          << r / 2 << ' ' << -r << "z' ";
        switch (i % 4) {
            case 0: s << "fill='url(#lg)'"; break;
            case 1: s << "fill='url(#rg)' stroke='#000' stroke-width='2'"; break;
            case 2: s << "fill='none' stroke='#3a6' stroke-width='4' stroke-dasharray='8 4' stroke-linejoin='round'"; break;
            default: s << "fill='#c33' fill-opacity='0.5' stroke='#222' stroke-linecap='round'"; break;
        }
        s << "/>";
        if (i % 100 == 99) s << "<g opacity='0.7'><circle cx='" << x << "' cy='" << y << "' r='" << 3 * r << "'/></g>";
    }
    s << "</svg>";
    return s.str();
}

struct Input {
    const char* name;
    std::string data;
};

std::vector<Input>& Inputs() {
    static std::vector<Input> inputs = [] {
        std::vector<Input> v;
        const char* const kFiles[][2] = {
            {"suite-radial", "/work/shared/svg-suite/paint-servers/radialGradient/fr=0.5.svg"},
            {"suite-dasharray", "/work/shared/svg-suite/painting/stroke-dasharray/on-a-circle.svg"},
            {"icon", "/usr/share/icons/Adwaita/scalable/legacy/preferences-desktop-appearance-symbolic.svg"},
            // Real illustrations from Debian packages (librsvg2-tests, breeze-icon-theme).
            {"wilber", "/usr/libexec/installed-tests/RSVG/fixtures/dimensions/bug760112-wilber.svg"},
            {"kgeography", "/usr/share/icons/breeze/apps/48/kgeography.svg"},
        };
        for (const auto& f : kFiles) {
            std::string data = ReadFile(f[1]);
            if (!data.empty()) v.push_back({f[0], std::move(data)});
        }
        v.push_back({"dense", LargeDrawing()});
        return v;
    }();
    return inputs;
}

// Fits the drawing into `side` x `side` pixels.
void OursParseRasterise(benchmark::State& state, const Input& input, int side) {
    std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 4);
    svg::Rasteriser rasteriser(0.25f, 0.01f);
    for (auto _ : state) {
        auto drawing = svg::ParseSvg(input.data.data(), input.data.size(), 96.0f, nullptr);
        if (!drawing) {
            state.SkipWithError("parse failed");
            return;
        }
        const float scale = std::min(side / drawing->width, side / drawing->height);
        rasteriser.Rasterise(*drawing, 0, 0, scale, pixels.data(), side, side, side * 4);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void OursParseOnly(benchmark::State& state, const Input& input) {
    for (auto _ : state) {
        auto drawing = svg::ParseSvg(input.data.data(), input.data.size(), 96.0f, nullptr);
        benchmark::DoNotOptimize(drawing.get());
    }
}

void RsvgParseRasterise(benchmark::State& state, const Input& input, int side) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    for (auto _ : state) {
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(input.data.data()),
                                                       input.data.size(), &error);
        if (!handle) {
            if (error) g_error_free(error);
            state.SkipWithError("librsvg parse failed");
            break;
        }
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        RsvgRectangle viewport{0, 0, double(side), double(side)};
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        g_object_unref(handle);
    }
    cairo_surface_destroy(surface);
}

void RegisterAll() {
    for (const Input& input : Inputs()) {
        const std::string name = input.name;
        const int side = name == "dense" || name == "wilber" || name == "kgeography" ? 2048 : 512;
        const std::string suffix = std::string(input.name) + "/" + std::to_string(side);
        benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), OursParseRasterise, input, side)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("librsvg/" + suffix).c_str(), RsvgParseRasterise, input, side)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ours-parse-only/" + std::string(input.name)).c_str(), OursParseOnly, input)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

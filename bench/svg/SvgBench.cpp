// Parse + rasterise timings of our SVG library, next to librsvg (+ cairo) doing the same work in
// the same process:
//  - single cases: conformance cases (two with filters) and an icon at 512 px; two real
//    illustrations and a dense generated drawing fitted to 2048 px;
//  - ours-parse-only/descendant-rules: a 1.9 MB drawing of 20000 rules ".cN g rect" over 20000
//    rectangles, the case that selector matching must not make quadratic (ours only);
//  - corpus/...: an even sample of each installed corpus at the size its fidelity comparison
//    uses (icons at 64 or 128 px, test files at their own size), skipping files that need what we
//    do not draw (text, some filter primitives), since librsvg's time would include that work;
//  - corpus/filters/...: the same, over only the files that use a filter, from the filters
//    chapter of the suite and librsvg's reference tests.
// Times are processor time of the whole process: librsvg runs parts of its filters (blurs among
// them) on worker threads, which the calling thread's time would leave out.
// At the end the ratio ours / librsvg is summarised per file: median, and the largest; then per
// corpus.
// Files and corpora that are not installed are skipped.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "HostileSheets.h"
#include "fidelity/Unsupported.h"
#include "maskfile/MaskFile.h"
#include "maskfile/Utf8File.h"
#include "svg/Svg.h"

namespace {

// The file's bytes, empty when it cannot be read.
std::string ReadFile(const std::string& path) {
    std::vector<char> bytes;
    if (!maskfile::ReadWholeFile(path, maskfile::kMaxSvgFileBytes, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

// A detailed illustration: 3000 curved paths (about four layers deep on average) with gradients,
// dashed and joined strokes, and group opacity.
std::string LargeDrawing() {
    std::ostringstream s;
    s << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000' width='1000' "
         "height='1000'>"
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
        s << "<path d='M" << x << ' ' << y << " c" << r << ' ' << -r << ' ' << 2 * r << ' ' << r
          << ' ' << r << ' ' << 2 * r << " s" << -2 * r << ' ' << r << ' ' << -r << ' ' << -r
          << " a" << r << ' ' << r / 2 << " 30 0 1 " << r / 2 << ' ' << -r << "z' ";
        switch (i % 4) {
            case 0: s << "fill='url(#lg)'"; break;
            case 1: s << "fill='url(#rg)' stroke='#000' stroke-width='2'"; break;
            case 2:
                s << "fill='none' stroke='#3a6' stroke-width='4' stroke-dasharray='8 4' "
                     "stroke-linejoin='round'";
                break;
            default:
                s << "fill='#c33' fill-opacity='0.5' stroke='#222' stroke-linecap='round'";
                break;
        }
        s << "/>";
        if (i % 100 == 99)
            s << "<g opacity='0.7'><circle cx='" << x << "' cy='" << y << "' r='" << 3 * r
              << "'/></g>";
    }
    s << "</svg>";
    return s.str();
}

struct Input {
    std::string name;
    std::string data;
};

// A file of a corpus, drawn `scale` times its own size into a w x h raster.
struct CorpusInput {
    std::string name;
    std::string data;
    float scale = 1.0f;
    int w = 0, h = 0;
};

struct Corpus {
    const char* name;
    const char* directory;
    int fitSide;       // Fitted into this square; 0 draws at the file's own size.
    size_t count;      // Files taken, evenly spread over the sorted list.
    bool filtersOnly;  // Only files that use a filter.
};

std::vector<CorpusInput>& CorpusInputs() {
    static std::vector<CorpusInput> inputs = [] {
        const Corpus kCorpora[] = {
            {"adwaita", "/usr/share/icons/Adwaita", 64, 15, false},
            {"bootstrap", "/usr/share/bootstrap-icons", 64, 15, false},
            {"breeze", "/usr/share/icons/breeze", 128, 15, false},
            {"rsvg-reftests", "/usr/libexec/installed-tests/RSVG/fixtures/reftests", 0, 15, false},
            {"suite", "/work/shared/svg-suite", 0, 15, false},
            {"filters/suite", "/work/shared/svg-suite/filters", 0, 40, true},
            {"filters/rsvg", "/usr/libexec/installed-tests/RSVG/fixtures/reftests", 0, 20, true},
        };
        std::vector<CorpusInput> v;
        for (const Corpus& corpus : kCorpora) {
            std::vector<std::string> files;
            std::error_code ec;
            for (std::filesystem::recursive_directory_iterator it(corpus.directory, ec), end;
                 !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".svg" && it->is_regular_file(ec))
                    files.push_back(it->path().string());
            std::sort(files.begin(), files.end());
            if (corpus.filtersOnly) {
                // Spread the sample over the files with filters, not over the whole folder.
                files.erase(std::remove_if(files.begin(), files.end(),
                                           [](const std::string& f) {
                                               return ReadFile(f).find("<filter") ==
                                                      std::string::npos;
                                           }),
                            files.end());
            }
            size_t taken = 0;
            const size_t step = std::max<size_t>(1, files.size() / (corpus.count * 2));
            for (size_t i = 0; i < files.size() && taken < corpus.count; i += step) {
                std::string data = ReadFile(files[i]);
                if (data.empty() || tests::fidelity::NeedsUnsupportedFeatures(data)) continue;
                auto drawing = svg::ParseSvg(data.data(), data.size(), 96.0f, nullptr);
                if (!drawing) continue;
                CorpusInput input;
                input.scale = corpus.fitSide
                                  ? corpus.fitSide / std::max(drawing->width, drawing->height)
                                  : 1.0f;
                input.w = int(std::ceil(drawing->width * input.scale));
                input.h = int(std::ceil(drawing->height * input.scale));
                if (input.w < 1 || input.h < 1 || input.w > 4096 || input.h > 4096) continue;
                input.name =
                    std::string(corpus.name) + "/" +
                    std::filesystem::path(files[i]).lexically_relative(corpus.directory).string();
                input.data = std::move(data);
                v.push_back(std::move(input));
                ++taken;
            }
        }
        return v;
    }();
    return inputs;
}

std::vector<Input>& Inputs() {
    static std::vector<Input> inputs = [] {
        std::vector<Input> v;
        const char* const kFiles[][2] = {
            // A focal radius below the radius: fr = r is undefined and librsvg paints nothing for
            // it.
            {"suite-radial", "/work/shared/svg-suite/paint-servers/radialGradient/fr=0.2.svg"},
            {"suite-dasharray", "/work/shared/svg-suite/painting/stroke-dasharray/on-a-circle.svg"},
            // Filters: a blur, and a chain of primitives between named results.
            {"suite-blur", "/work/shared/svg-suite/filters/feGaussianBlur/simple-case.svg"},
            {"suite-filter-chain",
             "/work/shared/svg-suite/filters/filter/multiple-primitives-1.svg"},
            {"icon",
             "/usr/share/icons/Adwaita/scalable/legacy/"
             "preferences-desktop-appearance-symbolic.svg"},
            // Real illustrations from Debian packages (librsvg2-tests, breeze-icon-theme).
            {"wilber",
             "/usr/libexec/installed-tests/RSVG/fixtures/dimensions/bug760112-wilber.svg"},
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

// Draws the drawing into a w x h raster, `scale` times its size, or fitted when scale is 0.
void OursParseRasterise(benchmark::State& state, const std::string& data, int w, int h,
                        float scale) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    svg::Rasteriser rasteriser(0.25f, 0.01f);
    for (auto _ : state) {
        auto drawing = svg::ParseSvg(data.data(), data.size(), 96.0f, nullptr);
        if (!drawing) {
            state.SkipWithError("parse failed");
            return;
        }
        const float s = scale > 0 ? scale : std::min(w / drawing->width, h / drawing->height);
        rasteriser.Rasterise(*drawing, 0, 0, s, pixels.data(), w, h, w * 4);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void OursParseOnly(benchmark::State& state, const Input& input) {
    for (auto _ : state) {
        auto drawing = svg::ParseSvg(input.data.data(), input.data.size(), 96.0f, nullptr);
        benchmark::DoNotOptimize(drawing.get());
    }
}

// librsvg fits the drawing into the w x h viewport, which is the same picture as ours.
void RsvgParseRasterise(benchmark::State& state, const std::string& data, int w, int h) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    for (auto _ : state) {
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.data()),
                                                       data.size(), &error);
        if (!handle) {
            if (error) g_error_free(error);
            state.SkipWithError("librsvg parse failed");
            break;
        }
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        RsvgRectangle viewport{0, 0, double(w), double(h)};
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        g_object_unref(handle);
    }
    cairo_surface_destroy(surface);
}

void RegisterAll() {
    for (const Input& input : Inputs()) {
        const int side =
            input.name == "dense" || input.name == "wilber" || input.name == "kgeography" ? 2048
                                                                                          : 512;
        const std::string suffix = input.name + "/" + std::to_string(side);
        benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), OursParseRasterise, input.data,
                                     side, side, 0.0f)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("librsvg/" + suffix).c_str(), RsvgParseRasterise, input.data,
                                     side, side)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ours-parse-only/" + input.name).c_str(), OursParseOnly,
                                     input)
            ->Unit(benchmark::kMillisecond);
    }
    static const Input descendantRules{"descendant-rules", tests::svg::ManyDescendantRules(20000)};
    benchmark::RegisterBenchmark(("ours-parse-only/" + descendantRules.name).c_str(), OursParseOnly,
                                 descendantRules)
        ->Unit(benchmark::kMillisecond);
    for (const CorpusInput& input : CorpusInputs()) {
        benchmark::RegisterBenchmark(("ours/corpus/" + input.name).c_str(), OursParseRasterise,
                                     input.data, input.w, input.h, input.scale)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("librsvg/corpus/" + input.name).c_str(), RsvgParseRasterise,
                                     input.data, input.w, input.h)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

// The median of sorted values: the middle one, or the mean of the middle two.
template <typename T, typename Value>
double Median(const std::vector<T>& sorted, Value value) {
    const size_t n = sorted.size();
    return n % 2 ? value(sorted[n / 2]) : (value(sorted[n / 2 - 1]) + value(sorted[n / 2])) / 2.0;
}

// The console output plus, at the end, ours / librsvg per file for every file both ran.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                cpuTime_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        std::vector<std::pair<double, std::string>> ratios;
        for (const auto& [name, time] : cpuTime_) {
            if (name.rfind("ours/", 0) != 0) continue;
            const auto reference = cpuTime_.find("librsvg/" + name.substr(5));
            if (reference != cpuTime_.end() && reference->second > 0)
                ratios.emplace_back(time / reference->second, name.substr(5));
        }
        if (!ratios.empty()) {
            std::sort(ratios.begin(), ratios.end());
            const size_t n = ratios.size();
            const double median = Median(ratios, [](const auto& r) { return r.first; });
            std::printf("\nours / librsvg over %zu files: median %.3f, largest %.3f (%s)\n", n,
                        median, ratios.back().first, ratios.back().second.c_str());
            for (size_t i = n > 5 ? n - 5 : 0; i < n; ++i)
                std::printf("  %.3f %s\n", ratios[i].first, ratios[i].second.c_str());
            // Per corpus (the part of the name after "corpus/" up to the next slash).
            std::map<std::string, std::vector<double>> byCorpus;
            for (const auto& [ratio, name] : ratios)
                if (name.rfind("corpus/", 0) == 0)
                    byCorpus[name.substr(7, name.find('/', 7) - 7)].push_back(ratio);
            for (const auto& [corpus, values] : byCorpus)
                std::printf("  %-14s median %.3f, largest %.3f over %zu files\n", corpus.c_str(),
                            Median(values, [](double v) { return v; }), values.back(),
                            values.size());
        }
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, double> cpuTime_;
};

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

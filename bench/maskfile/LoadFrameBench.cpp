// What loading a PNG mask adds to its frame, through plugMain on a headless GL context as a host
// drives the plug-in, against stb_image decoding the same file with warm memory in this process
// (best of several runs each; stb_image's blocks are kept in the heap between its runs). The load
// frame is broken into decode, coverage, blur and the rest (upload and drawing). Files: typical
// masks (MaskPng.h) at 1920 x 1080, 3840 x 2160 and 8192 x 8192, written at start.
// VELCORA_BENCH_PLUGIN names another build of the module (the one before a change, say); the
// breakdown always uses this build's maskfile and coverage libraries.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MaskPng.h"
#include "StbPngReference.h"
#include "host/GLContext.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "host/RenderTarget.h"
#include "coverage/Coverage.h"
#include "maskfile/MaskFile.h"

namespace {

using host::GLContext;
using host::Instance;
using host::Plugin;
using host::RenderTarget;

constexpr uint32_t kMode = 0, kMaskFile = 17, kBlur = 20;
constexpr float kBlurPixels = 10.0f;
constexpr int kViewportWidth = 1920, kViewportHeight = 1080;

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Best wall time and best processor time (all threads of the process, GL driver threads
// included) of several runs. On a shared machine the processor time is the steadier figure for
// the single-threaded steps (decoding); wall time is what the frame feels.
struct Times {
    double wall = 1e30, cpu = 1e30;
};

Times Best(int runs, const std::function<void()>& run) {
    Times best;
    for (int i = 0; i < runs; ++i) {
        const double cpu0 = ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, took.count());
        best.cpu = std::min(best.cpu, ProcessCpuMs() - cpu0);
    }
    return best;
}

std::string PluginPath() {
    const char* other = std::getenv("VELCORA_BENCH_PLUGIN");
    return other && *other ? other : VELCORA_PLUGIN_PATH;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
}

void LoadFrame(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int runs = width * height > 20000000 ? 4 : 8;
    static std::unique_ptr<GLContext> context;
    std::string error;
    if (!context) context = GLContext::Create(&error);
    if (!context || !context->MakeCurrent())
        return state.SkipWithError(("no GL context: " + error).c_str());
    std::unique_ptr<Plugin> plugin = Plugin::Load(PluginPath(), &error);
    if (!plugin || plugin->Initialise() != FF_SUCCESS)
        return state.SkipWithError(("no plug-in: " + error).c_str());

    const std::vector<uint8_t> png = bench::TypicalMaskPng(width, height);
    const std::string base = "/tmp/velcora-load-frame-" + std::to_string(getpid());
    const std::string paths[2] = {base + "-a.png", base + "-b.png"};
    for (const std::string& path : paths) WriteFile(path, png);

    Times load;
    {
        const FFGLViewportStruct viewport{0, 0, uint32_t(kViewportWidth),
                                          uint32_t(kViewportHeight)};
        std::unique_ptr<Instance> instance = plugin->Instantiate(viewport, &error);
        std::unique_ptr<RenderTarget> target = RenderTarget::Create(
            kViewportWidth, kViewportHeight, host::TargetFormat::Rgba8, &error);
        if (!instance || !target) return state.SkipWithError(error.c_str());
        instance->SetFloat(kMode, render::ModeFile);
        instance->SetFloat(kBlur, kBlurPixels);
        auto frame = [&] {
            if (instance->ProcessFrame(*target).result != FF_SUCCESS) std::abort();
            glFinish();
        };
        instance->SetText(kMaskFile, paths[1]);
        frame();  // the first load: memory comes fresh from the system once
        const Times steady = Best(runs, frame);
        int next = 0;
        const Times withLoad = Best(runs, [&] {
            instance->SetText(kMaskFile, paths[next]);
            next ^= 1;
            frame();
        });
        load.wall = withLoad.wall - steady.wall;
        load.cpu = withLoad.cpu - steady.cpu;
        state.counters["steady_frame_ms"] = steady.wall;
    }
    plugin->Deinitialise();

    // The same steps on their own, with warm memory as in the load frame.
    std::vector<uint8_t> pixels, coverage, scratch;
    int32_t w = 0, h = 0;
    const Times decode = Best(runs, [&] {
        if (!maskfile::DecodeRasterFile(paths[0], pixels, w, h)) std::abort();
    });
    const uint64_t count = uint64_t(w) * uint64_t(h);
    const Times coverageTimes = Best(runs, [&] {
        maskfile::ResizeForOverwrite(coverage, count);
        coverage::BuildCoverageFor(render::SourceAutomatic, pixels.data(), count, coverage.data());
    });
    const int32_t radius = coverage::BlurRadius(
        kBlurPixels, render::FitStretch, float(kViewportWidth), float(kViewportHeight), w, h);
    const std::vector<uint8_t> unblurred = coverage;
    const Times blur = Best(runs, [&] {
        coverage = unblurred;
        coverage::BlurCoverage(coverage, scratch, w, h, radius);
    });
    for (const std::string& path : paths) std::remove(path.c_str());

    // glibc maps every block of 32 MiB and more afresh and unmaps it when freed, so from
    // 3840 x 2160 on stb_image's picture would come fresh from the system at every run (two to
    // three times the decode time): while it runs, blocks come from the heap and freed ones stay
    // there. Setting these ends glibc's moving threshold for mapping blocks, so it is left where
    // that threshold ends up at most (32 MiB) for the sizes timed after this one; at its starting
    // value (128 KiB) the plug-in's work memory of a few hundred KiB would come fresh at every use.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    const Times stb = Best(runs, [&] {
        if (!tests::stb::StbDecodePng(png.data(), png.size())) std::abort();
    });
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);

    for (auto _ : state) {
    }
    for (bool cpu : {false, true}) {
        const auto of = [cpu](const Times& t) { return cpu ? t.cpu : t.wall; };
        const std::string prefix = cpu ? "cpu_" : "";
        state.counters[prefix + "stb_decode_ms"] = of(stb);
        state.counters[prefix + "load_adds_ms"] = of(load);
        state.counters[prefix + "load_vs_stb"] = of(load) / of(stb);
        state.counters[prefix + "decode_ms"] = of(decode);
        state.counters[prefix + "coverage_ms"] = of(coverageTimes);
        state.counters[prefix + "blur_ms"] = of(blur);
        state.counters[prefix + "rest_ms"] = of(load) - of(decode) - of(coverageTimes) - of(blur);
    }
    state.counters["blur_radius"] = radius;
}
BENCHMARK(LoadFrame)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Args({8192, 8192})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Speed of the coverage pipeline on the largest map (8192 x 8192), measured against the floor of
// six plain copies of 64 MiB: the six blur passes read and write about as much memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "BoxBlurKernels.h"
#include "BoxBlurReference.h"
#include "coverage/Coverage.h"
#include "maskfile/MaskFile.h"

namespace {

constexpr int32_t kSide = 8192;
constexpr size_t kMapBytes = static_cast<size_t>(kSide) * kSide;

// Maps in blocks advised for large pages, as the plug-in's coverage and scratch maps are
// (ResizeForOverwrite): with small pages every walk down a column of the map misses the TLB.
std::vector<uint8_t> LargeMap(size_t bytes) {
    std::vector<uint8_t> map;
    maskfile::ResizeForOverwrite(map, bytes);
    return map;
}

std::vector<uint8_t> NoiseMap(int32_t width, int32_t height) {
    std::vector<uint8_t> map = LargeMap(static_cast<size_t>(width) * height);
    std::mt19937 random(1);
    for (uint8_t& b : map) b = static_cast<uint8_t>(random());
    return map;
}

void SixCopies(benchmark::State& state) {
    std::vector<uint8_t> a = NoiseMap(kSide, kSide);
    std::vector<uint8_t> b = LargeMap(kMapBytes);
    std::memset(b.data(), 1, kMapBytes);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            std::memcpy(b.data(), a.data(), kMapBytes);
            benchmark::ClobberMemory();
            std::memcpy(a.data(), b.data(), kMapBytes);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6 * kMapBytes);
}
BENCHMARK(SixCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

// BlurCoverage as the plug-in calls it (the widest path, two workers where there are two cores).
void BlurCoverage8192(benchmark::State& state) {
    const int32_t radius = static_cast<int32_t>(state.range(0));
    const std::vector<uint8_t> original = NoiseMap(kSide, kSide);
    std::vector<uint8_t> coverage = LargeMap(kMapBytes);
    std::memcpy(coverage.data(), original.data(), kMapBytes);
    std::vector<uint8_t> scratch;
    for (auto _ : state) {
        coverage::BlurCoverage(coverage, scratch, kSide, kSide, radius);
        benchmark::DoNotOptimize(coverage.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6 * kMapBytes);
}
BENCHMARK(BlurCoverage8192)
    ->Arg(4)
    ->Arg(17)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Three row-and-column pairs on the noise map, each pair leaving its result in `coverage`.
template <typename Pair>
void ThreePairs(benchmark::State& state, Pair pair) {
    const int32_t radius = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> coverage = NoiseMap(kSide, kSide);
    std::vector<uint8_t> scratch = LargeMap(kMapBytes);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            pair(coverage, scratch, radius);
        }
        benchmark::DoNotOptimize(coverage.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6 * kMapBytes);
}

// The six passes with one path and worker count, to see what SIMD and the second core bring.
// Paths this processor cannot run are skipped rather than timed as their narrower fallback.
bool SkipsPath(benchmark::State& state, coverage::detail::SimdPath path) {
    if (coverage::detail::RunnablePath(path) == path) {
        return false;
    }
    state.SkipWithError("this processor lacks the path");
    return true;
}

template <coverage::detail::SimdPath path, int workers>
void SixPassesUsing(benchmark::State& state) {
    if (SkipsPath(state, path)) return;
    ThreePairs(state,
               [](std::vector<uint8_t>& coverage, std::vector<uint8_t>& scratch, int32_t radius) {
                   coverage::detail::BoxBlurPassUsing(path, workers, coverage, scratch, kSide,
                                                      kSide, radius, true);
                   coverage::detail::BoxBlurPassUsing(path, workers, scratch, coverage, kSide,
                                                      kSide, radius, false);
               });
}
using coverage::detail::SimdPath;
BENCHMARK_TEMPLATE(SixPassesUsing, SimdPath::kAvx2, 1)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(SixPassesUsing, SimdPath::kAvx2, 2)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(SixPassesUsing, SimdPath::kSse2, 1)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(SixPassesUsing, SimdPath::kSse2, 2)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(SixPassesUsing, SimdPath::kPortable, 1)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(SixPassesUsing, SimdPath::kPortable, 2)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The three fused pass pairs with one path and worker count: BlurCoverage's route, with the
// thread count fixed, to compare with the six separate passes above.
template <coverage::detail::SimdPath path, int workers>
void ThreeFusedPairsUsing(benchmark::State& state) {
    if (SkipsPath(state, path)) return;
    ThreePairs(state, [](std::vector<uint8_t>& coverage, std::vector<uint8_t>& scratch,
                         int32_t radius) {
        coverage::detail::BoxBlurPairUsing(path, workers, coverage, scratch, kSide, kSide, radius);
        coverage.swap(scratch);
    });
}
BENCHMARK_TEMPLATE(ThreeFusedPairsUsing, SimdPath::kAvx2, 1)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(ThreeFusedPairsUsing, SimdPath::kAvx2, 2)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(ThreeFusedPairsUsing, SimdPath::kSse2, 1)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(ThreeFusedPairsUsing, SimdPath::kSse2, 2)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(ThreeFusedPairsUsing, SimdPath::kPortable, 1)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(ThreeFusedPairsUsing, SimdPath::kPortable, 2)
    ->Arg(4)
    ->Arg(391)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One pass along rows (1) or columns (0) at one radius, one worker: where the time goes.
template <coverage::detail::SimdPath path>
void OnePassUsing(benchmark::State& state) {
    if (SkipsPath(state, path)) return;
    const bool horizontal = state.range(0) != 0;
    const int32_t radius = static_cast<int32_t>(state.range(1));
    const std::vector<uint8_t> source = NoiseMap(kSide, kSide);
    std::vector<uint8_t> destination(kMapBytes);
    for (auto _ : state) {
        coverage::detail::BoxBlurPassUsing(path, 1, source, destination, kSide, kSide, radius,
                                           horizontal);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMapBytes);
}
BENCHMARK_TEMPLATE(OnePassUsing, SimdPath::kAvx2)
    ->ArgsProduct({{1, 0}, {4, 17, 391}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(OnePassUsing, SimdPath::kSse2)
    ->ArgsProduct({{1, 0}, {4, 17, 391}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reference on a 2048 x 2048 map (1/16 of the pixels; its column passes stride through
// memory and its window fill walks the radius, so the full size takes too long).
void SixReferencePasses2048(benchmark::State& state) {
    const int32_t radius = static_cast<int32_t>(state.range(0));
    constexpr int32_t kSmall = 2048;
    std::vector<uint8_t> coverage = NoiseMap(kSmall, kSmall);
    std::vector<uint8_t> scratch;
    for (auto _ : state) {
        for (int pair = 0; pair < 3; ++pair) {
            coverage::detail::BoxBlurPassReference(coverage, scratch, kSmall, kSmall, radius, true);
            coverage::detail::BoxBlurPassReference(scratch, coverage, kSmall, kSmall, radius,
                                                   false);
        }
        benchmark::DoNotOptimize(coverage.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6 * kSmall * kSmall);
}
BENCHMARK(SixReferencePasses2048)->Arg(4)->Arg(391)->Unit(benchmark::kMillisecond)->UseRealTime();

// The coverage of an 8192 x 8192 picture for a source as the plug-in builds it: noise in every
// channel (range 1: alpha too; range 2: opaque, as every picture is that "Automatisch" takes by
// its brightness, which it then checks and builds in one pass).
void BuildCoverage8192(benchmark::State& state) {
    const int32_t source = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> rgba = NoiseMap(kSide, kSide * 4);
    if (state.range(1) == 2) {
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    }
    std::vector<uint8_t> coverage(kMapBytes);
    for (auto _ : state) {
        coverage::BuildCoverageFor(source, rgba.data(), kMapBytes, coverage.data());
        benchmark::DoNotOptimize(coverage.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 5 * kMapBytes);
}
BENCHMARK(BuildCoverage8192)
    ->Args({render::SourceTransparency, 1})
    ->Args({render::SourceBrightness, 1})
    ->Args({render::SourceBrightness, 2})
    ->Args({render::SourceAutomatic, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

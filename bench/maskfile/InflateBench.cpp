// The inflater chosen for PNG masks, gzip SVG and Deflate TIFF, against zlib (Debian zlib1g) and
// stb_image's decoder, on the zlib streams of typical mask PNGs at the three benchmark sizes.
// Each decodes into the same warm buffer of the rows' exact size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <vector>

#include "MaskPng.h"
#include "StbPngReference.h"
#include "inflater/Inflate.h"

namespace {

struct Stream {
    std::vector<uint8_t> data;
    size_t inflated = 0;
};

const Stream& StreamOf(int width, int height) {
    static std::map<std::pair<int, int>, Stream> streams;
    Stream& s = streams[{width, height}];
    if (s.data.empty()) s.data = bench::TypicalMaskStream(width, height, &s.inflated);
    return s;
}

enum Decoder { kOurs, kZlib, kStb };

void InflateMask(benchmark::State& state, Decoder decoder) {
    const Stream& s = StreamOf(int(state.range(0)), int(state.range(1)));
    std::vector<uint8_t> out(s.inflated, 1);
    for (auto _ : state) {
        bool ok = false;
        if (decoder == kOurs) {
            ok = inflater::Inflate(s.data.data(), s.data.size(), inflater::Wrapper::kZlib,
                                   out.data(), out.size(), inflater::Excess::kDiscard)
                     .status == inflater::Status::kOk;
        } else if (decoder == kZlib) {
            uLongf n = uLongf(out.size());
            ok = uncompress(out.data(), &n, s.data.data(), uLong(s.data.size())) == Z_OK;
        } else {
            ok = tests::stb::StbInflate(s.data.data(), s.data.size(), out.data(), out.size()) ==
                 int(out.size());
        }
        if (!ok) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.inflated));
    state.counters["ratio"] = double(s.inflated) / double(s.data.size());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})
        ->Args({3840, 2160})
        ->Args({8192, 8192})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK_CAPTURE(InflateMask, ours, kOurs)->Apply(Sizes);
BENCHMARK_CAPTURE(InflateMask, zlib, kZlib)->Apply(Sizes);
BENCHMARK_CAPTURE(InflateMask, stb_image, kStb)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();

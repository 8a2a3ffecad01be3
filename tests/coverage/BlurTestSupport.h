// Helpers shared by the box-blur tests: every implementation of a pass behind one signature.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BoxBlurKernels.h"
#include "BoxBlurReference.h"
#include "coverage/Coverage.h"

namespace tests::blur {

using Map = std::vector<uint8_t>;

struct PassImplementation {
    std::string name;
    void (*run)(const Map& source, Map& destination, int32_t width, int32_t height, int32_t radius,
                bool horizontal);
};

template <coverage::detail::SimdPath path, int workers>
void RunPath(const Map& source, Map& destination, int32_t width, int32_t height, int32_t radius,
             bool horizontal) {
    coverage::detail::BoxBlurPassUsing(path, workers, source, destination, width, height, radius,
                                       horizontal);
}

// The pass as the plug-in calls it, then each kernel path with one and two workers.
inline std::vector<PassImplementation> FastImplementations() {
    using coverage::detail::SimdPath;
    std::vector<PassImplementation> all = {
        {"BoxBlurPass", &coverage::BoxBlurPass},
        {"portable x1", &RunPath<SimdPath::kPortable, 1>},
        {"portable x2", &RunPath<SimdPath::kPortable, 2>},
    };
    if (coverage::detail::kHasSse2Path) {
        all.push_back({"sse2 x1", &RunPath<SimdPath::kSse2, 1>});
        all.push_back({"sse2 x2", &RunPath<SimdPath::kSse2, 2>});
    }
    if (coverage::detail::HasAvx2Path()) {
        all.push_back({"avx2 x1", &RunPath<SimdPath::kAvx2, 1>});
        all.push_back({"avx2 x2", &RunPath<SimdPath::kAvx2, 2>});
    }
    return all;
}

inline std::vector<PassImplementation> AllImplementations() {
    std::vector<PassImplementation> all = {{"reference", &coverage::detail::BoxBlurPassReference}};
    for (const PassImplementation& fast : FastImplementations()) {
        all.push_back(fast);
    }
    return all;
}

// A row pass then a column pass: the fused pair with one path and worker count, or two passes.
struct PairImplementation {
    std::string name;
    void (*run)(const Map& source, Map& destination, int32_t width, int32_t height, int32_t radius);
};

template <coverage::detail::SimdPath path, int workers>
void RunPair(const Map& source, Map& destination, int32_t width, int32_t height, int32_t radius) {
    if (!coverage::detail::BoxBlurPairUsing(path, workers, source, destination, width, height,
                                            radius)) {
        destination.clear();  // no rings: a failure the comparison shows
    }
}

inline std::vector<PairImplementation> FusedPairs() {
    using coverage::detail::SimdPath;
    std::vector<PairImplementation> all = {
        {"fused portable x1", &RunPair<SimdPath::kPortable, 1>},
        {"fused portable x2", &RunPair<SimdPath::kPortable, 2>},
    };
    if (coverage::detail::kHasSse2Path) {
        all.push_back({"fused sse2 x1", &RunPair<SimdPath::kSse2, 1>});
        all.push_back({"fused sse2 x2", &RunPair<SimdPath::kSse2, 2>});
    }
    if (coverage::detail::HasAvx2Path()) {
        all.push_back({"fused avx2 x1", &RunPair<SimdPath::kAvx2, 1>});
        all.push_back({"fused avx2 x2", &RunPair<SimdPath::kAvx2, 2>});
    }
    return all;
}

// The reference's row pass, then its column pass.
inline Map ReferencePair(const Map& source, int32_t width, int32_t height, int32_t radius) {
    Map rows;
    Map both;
    coverage::detail::BoxBlurPassReference(source, rows, width, height, radius, true);
    coverage::detail::BoxBlurPassReference(rows, both, width, height, radius, false);
    return both;
}

// Six passes (row, column, three times) with one implementation.
inline Map SixPasses(const PassImplementation& pass, Map map, int32_t width, int32_t height,
                     int32_t radius) {
    Map scratch;
    for (int pair = 0; pair < 3; ++pair) {
        pass.run(map, scratch, width, height, radius, true);
        pass.run(scratch, map, width, height, radius, false);
    }
    return map;
}

}  // namespace tests::blur

// Helpers shared by the box-blur tests: every implementation of a pass behind one signature.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BoxBlurKernels.h"
#include "BoxBlurReference.h"
#include "maskfile/MaskFile.h"

namespace blurtest {

using Map = std::vector<uint8_t>;

struct PassImplementation {
    std::string name;
    void (*run)(const Map& source, Map& destination, int32_t width, int32_t height,
                int32_t radius, bool horizontal);
};

template <maskfile::detail::BlurPath path, int workers>
void RunPath(const Map& source, Map& destination, int32_t width, int32_t height, int32_t radius,
             bool horizontal) {
    maskfile::detail::BoxBlurPassUsing(path, workers, source, destination, width, height,
                                       radius, horizontal);
}

// The pass as the plug-in calls it, then each kernel path with one and two workers.
inline std::vector<PassImplementation> FastImplementations() {
    using maskfile::detail::BlurPath;
    std::vector<PassImplementation> all = {
        {"BoxBlurPass", &maskfile::BoxBlurPass},
        {"portable x1", &RunPath<BlurPath::kPortable, 1>},
        {"portable x2", &RunPath<BlurPath::kPortable, 2>},
    };
    if (maskfile::detail::kHasSse2Path) {
        all.push_back({"sse2 x1", &RunPath<BlurPath::kSse2, 1>});
        all.push_back({"sse2 x2", &RunPath<BlurPath::kSse2, 2>});
    }
    return all;
}

inline std::vector<PassImplementation> AllImplementations() {
    std::vector<PassImplementation> all = {{"reference", &maskfile::detail::BoxBlurPassReference}};
    for (const PassImplementation& fast : FastImplementations()) {
        all.push_back(fast);
    }
    return all;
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

}  // namespace blurtest

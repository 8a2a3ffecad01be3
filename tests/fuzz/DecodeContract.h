// The result contract every mask decoder keeps, checked on each fuzz input: a failure leaves
// nothing behind, a success is a whole RGBA picture inside the accepted sizes. Aborts otherwise,
// which libFuzzer reports as a finding.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "maskfile/MaskFile.h"

inline void CheckDecodeContract(bool loaded, const std::vector<uint8_t>& pixels, int32_t width,
                                int32_t height) {
    if (!loaded) {
        if (!pixels.empty() || width != 0 || height != 0) std::abort();
        return;
    }
    if (width < 1 || height < 1 || width > maskfile::kMaxRasterSide ||
        height > maskfile::kMaxRasterSide ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u)
        std::abort();
}

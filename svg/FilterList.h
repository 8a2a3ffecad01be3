// The `filter` property's value: a list of references to <filter> elements and filter functions
// (blur(), drop-shadow() and the colour functions), applied in order.
#pragma once

#include <string>
#include <vector>

#include "Color.h"
#include "Values.h"

namespace svg {

// One entry of the list: a reference to a <filter>, or a filter function with its argument
// (colour functions: the amount, 1 for 100%; hue-rotate(): degrees).
struct FilterFunction {
    enum Kind {
        kUrl,
        kBlur,
        kDropShadow,
        kBrightness,
        kContrast,
        kGrayscale,
        kHueRotate,
        kInvert,
        kOpacity,
        kSaturate,
        kSepia
    } kind = kUrl;
    std::string url;  // Element id for kUrl.
    float amount = 1.0f;
    Length radius, dx, dy;  // blur() and drop-shadow(): standard deviation, offset.
    Rgba color;             // drop-shadow(); currentColor already resolved.
};

// Primitives in one element's filter chain (BuildLimits::maxFilterPrimitives); every entry that
// draws counts at least one.
constexpr size_t kMaxFilterPrimitives = 64;

// Parses a non-empty list ("none" is the caller's). False, with *out untouched, when any entry is
// malformed: the whole declaration is then invalid. `currentColor` is what drop-shadow() takes
// when it names no colour or names currentColor. Keeps the first kMaxFilterPrimitives + 1 entries
// and only checks the rest: a list that long fails the build at its last kept entry whatever
// follows, or draws nothing at an earlier one. Allocates the kept entries only.
bool ParseFilterList(const std::string& value, Rgba currentColor, std::vector<FilterFunction>* out);

}  // namespace svg

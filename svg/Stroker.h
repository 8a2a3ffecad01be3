// Stroke outlining: each polyline becomes one outline running along both offsets with its joins
// and caps (two outlines for a closed line). Filled with the non-zero rule the outlines give the
// exact union of the stroke, overlaps included.
#pragma once

#include <vector>

#include "Contours.h"
#include "Flatten.h"
#include "RenderTree.h"

namespace svg {

// What ApplyDashes measures a pattern by: the sum of its lengths, in their order.
double DashSum(const std::vector<float>& dashes);

// Splits polylines into dashes (open polylines); `sum` is DashSum(dashes), known beforehand since
// one long pattern may stroke many shapes. An empty or all-zero pattern leaves the lines alone.
// Returns false when the pattern would make more than `maxPieces` dashes.
bool ApplyDashes(const std::vector<Polyline>& lines, const std::vector<float>& dashes, double sum,
                 float offset, size_t maxPieces, std::vector<Polyline>* out);

// Appends the outline of the stroke of `lines` to `out`, in the lines' own units; `tolerance` is
// how far round parts may deviate from true circles in those units.
void StrokePolylines(const std::vector<Polyline>& lines, const StrokeStyle& style, float tolerance,
                     Contours* out);

}  // namespace svg

// Box-blur kernels in plain C++: the fallback on machines without SSE2 and the form the vector
// kernels are checked against in tests besides the reference; and the plain pieces the vector
// kernels share (the first windows' sums and their 16-bit forms).
#include <algorithm>
#include <cstddef>

#include "BoxBlurKernels.h"
#include "BoxBlurLimits.h"

namespace coverage::detail {
namespace {

void AddRow(const uint8_t* row, ColumnSums& sums) {
    AddRowToSums(row, 1, sums);
}

// Every form rounds here by the fraction test, on the wide sums. What the loop needs is read
// once: a store to `out` might alias the sums' pointers or the factor, and the compiler would
// read them again for every column.
void ColumnStep(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                const WindowRounding& rounding) {
    const float factor = rounding.factor;
    int32_t* wide = sums.wide;
    const int32_t count = sums.count;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(RoundWindowSum(wide[i], factor));
        wide[i] += head[i] - tail[i];
    }
}

size_t NoWorkMemory(int32_t, int32_t) {
    return 0;  // the portable row kernel works in place
}

}  // namespace

void BlurRowsPortable(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows,
                      const BlurPlan& plan, uint8_t*) {
    const int32_t radius = plan.radius;
    const float factor = plan.rounding.factor;
    const uint8_t* table = plan.table;
    const int32_t last = width - 1;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* in = source + static_cast<ptrdiff_t>(row) * width;
        uint8_t* out = destination + static_cast<ptrdiff_t>(row) * width;
        int32_t sum = FirstWindowSum([in](int32_t p) { return in[p]; }, width, radius);
        for (int32_t k = 0; k < width; ++k) {
            out[k] =
                static_cast<uint8_t>(table != nullptr ? table[sum] : RoundWindowSum(sum, factor));
            const int32_t head = k < last - radius ? k + radius + 1 : last;
            const int32_t tail = k > radius ? k - radius : 0;
            sum += in[head] - in[tail];
        }
    }
}

BlurKernels PortableKernels() {
    return {&BlurRowsPortable, &AddRow, &KeepWideSums, &ColumnStep, &NoWorkMemory, true};
}

void AddRowToSums(const uint8_t* row, int32_t multiplier, ColumnSums& sums) {
    for (int32_t i = 0; i < sums.count; ++i) {
        sums.wide[i] += multiplier * static_cast<int32_t>(row[i]);
    }
}

void KeepWideSums(ColumnSums&, const WindowRounding&) {}

void NarrowToShortSums(ColumnSums& sums, const WindowRounding&) {
    for (int32_t i = 0; i < sums.count; ++i) {
        sums.narrow[i] = static_cast<uint16_t>(sums.wide[i]);
    }
}

void CarryColumnSums(ColumnSums& sums, const WindowRounding& rounding) {
    for (int32_t i = 0; i < sums.count; ++i) {
        const QuotientAndRemainder carried = CarrySum(sums.wide[i], rounding.carried);
        sums.narrow[i] = static_cast<uint16_t>(carried.quotient);
        sums.remainder[i] = static_cast<int16_t>(carried.remainder);
    }
}

}  // namespace coverage::detail

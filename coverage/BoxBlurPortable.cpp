// Box-blur kernels in plain C++: the fallback on machines without SSE2 and the form the SSE2
// kernels are checked against in tests besides the reference.
#include <algorithm>
#include <cstddef>

#include "BoxBlurKernels.h"
#include "BoxBlurLimits.h"

namespace coverage::detail {

void BlurRowsPortable(const uint8_t* source, uint8_t* destination, int32_t width, int32_t firstRow,
                      int32_t lastRow, int32_t radius, float factor, const uint8_t* table) {
    const int32_t last = width - 1;
    for (int32_t row = firstRow; row < lastRow; ++row) {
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

void AddRowToSums(const uint8_t* row, int32_t multiplier, ColumnSums& sums) {
    for (int32_t i = 0; i < sums.count; ++i) {
        sums.wide[i] += multiplier * static_cast<int32_t>(row[i]);
    }
}

void ColumnStepPortable(const uint8_t* head, const uint8_t* tail, uint8_t* out, ColumnSums& sums,
                        float factor) {
    for (int32_t i = 0; i < sums.count; ++i) {
        out[i] = static_cast<uint8_t>(RoundWindowSum(sums.wide[i], factor));
        sums.wide[i] += head[i] - tail[i];
    }
}

void BlurColumnsPortable(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                         int32_t firstColumn, int32_t lastColumn, int32_t radius, float factor) {
    // 4 KiB of sums: the block's state stays in L1 while whole row segments stream past.
    constexpr int32_t kBlock = 1024;
    int32_t wide[kBlock];
    const ptrdiff_t stride = width;
    const int32_t last = height - 1;
    for (int32_t x0 = firstColumn; x0 < lastColumn; x0 += kBlock) {
        ColumnSums sums{wide, nullptr, nullptr, std::min(kBlock, lastColumn - x0)};
        const uint8_t* base = source + x0;
        const auto rowAt = [base, stride](int32_t p) { return base + p * stride; };
        FirstColumnWindow(
            rowAt, [](const uint8_t* row, ColumnSums& s) { AddRowToSums(row, 1, s); }, 0, height,
            radius, sums);
        for (int32_t k = 0; k < height; ++k) {
            ColumnStepPortable(rowAt(k < last - radius ? k + radius + 1 : last),
                               rowAt(k > radius ? k - radius : 0), destination + x0 + k * stride,
                               sums, factor);
        }
    }
}

}  // namespace coverage::detail

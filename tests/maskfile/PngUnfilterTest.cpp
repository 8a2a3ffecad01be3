// The SSE2 unfiltering against the byte-at-a-time reference: every filter type, pixel size and row
// length, in place and moved down over the filter-type byte as the reader does it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngUnfilter.h"

namespace {

// Runs the fast unfiltering and a plain reference over the same pseudo-random bytes and requires
// equal output. The first test drives single rows through Unfilter; the second drives groups of
// stacked rows through UnfilterUpPaethRows, where each row is the one above for the next. Both
// calls write over their input in places, so the reference needs its own copy taken before the
// fast call. The generators start from fixed seeds, so a failing combination comes back on every
// run.
TEST(PngUnfilter, FastFormMatchesTheReferenceForEveryFilterPixelSizeAndShift) {
    uint32_t state = 7;
    for (size_t bpp = 1; bpp <= 8; ++bpp) {
        for (size_t length = 1; length <= 70; ++length) {
            for (int type = 0; type <= 4; ++type) {
                for (int withPrior = 0; withPrior < 2; ++withPrior) {
                    for (size_t shift : {size_t(0), size_t(1), size_t(5)}) {
                        // The raw row starts shift bytes into the buffer and the result goes to
                        // its start, so the two overlap; with shift 0 they coincide.
                        std::vector<uint8_t> prior(length), fast(length + shift), reference;
                        for (uint8_t& b : prior)
                            b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
                        for (uint8_t& b : fast)
                            b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
                        // Copied before either call, because unfiltering destroys the raw bytes
                        // that the other form still needs.
                        reference = fast;
                        // A null pointer stands for a row with nothing above it.
                        const uint8_t* above = withPrior ? prior.data() : nullptr;
                        maskfile::Unfilter(type, fast.data() + shift, fast.data(), above, length,
                                           bpp);
                        maskfile::UnfilterReference(type, reference.data() + shift,
                                                    reference.data(), above, length, bpp);
                        // Just the first length bytes are output; the shift bytes behind them are
                        // not compared.
                        ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + long(length),
                                               reference.begin()))
                            << "bpp " << bpp << " length " << length << " type " << type
                            << " prior " << withPrior << " shift " << shift;
                    }
                }
            }
        }
    }
}

// Groups of one to eight rows in every order of up and Paeth rows (at most four Paeth), the first
// row in place, over lengths of part of one step of pixels up to many steps with a part left over:
// short rows never have every row inside a whole step at once, long ones mostly do.
TEST(PngUnfilter, UpPaethGroupsMatchReferenceRowsOneUnderAnother) {
    uint32_t state = 11;
    const auto random = [&state] {
        return uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    };
    for (int count = 1; count <= maskfile::kMaxRowsSideBySide; ++count) {
        // Bit k of pattern picks the filter of row k: with count 3, pattern 5 gives types 4, 2, 4.
        for (uint32_t pattern = 0; pattern < (1u << count); ++pattern) {
            if (__builtin_popcount(pattern) > maskfile::kMaxPaethSideBySide) continue;
            uint8_t types[maskfile::kMaxRowsSideBySide];
            for (int k = 0; k < count; ++k) types[k] = (pattern >> k & 1) ? 4 : 2;
            for (size_t length : {size_t(4), size_t(12), size_t(28), size_t(60), size_t(64),
                                  size_t(68), size_t(200), size_t(768), size_t(1000)}) {
                // Every length here is even, so the lowest pattern bit decides: a Paeth first row
                // moves down by 3 bytes, an up row stays in place.
                const size_t shift = (pattern + length) % 2 ? 3 : 0;
                std::vector<uint8_t> prior(length), first(length + shift);
                std::vector<std::vector<uint8_t>> raw(static_cast<size_t>(count)),
                    fast(static_cast<size_t>(count)), reference(static_cast<size_t>(count));
                for (uint8_t& b : prior) b = random();
                for (uint8_t& b : first) b = random();
                reference[0] = first;
                maskfile::UnfilterReference(types[0], reference[0].data() + shift,
                                            reference[0].data(), prior.data(), length, 4);
                // Only row 0 reads and writes the same buffer; later rows get separate input and
                // output below.
                const uint8_t* raws[maskfile::kMaxRowsSideBySide] = {first.data() + shift};
                uint8_t* rows[maskfile::kMaxRowsSideBySide] = {first.data()};
                for (size_t k = 1; k < size_t(count); ++k) {
                    raw[k].resize(length);
                    fast[k].resize(length);
                    reference[k].resize(length);
                    for (uint8_t& b : raw[k]) b = random();
                    // Needs reference[k - 1] already unfiltered, so the rows have to be worked
                    // through from the top.
                    maskfile::UnfilterReference(types[k], raw[k].data(), reference[k].data(),
                                                reference[k - 1].data(), length, 4);
                    raws[k] = raw[k].data();
                    rows[k] = fast[k].data();
                }
                // Takes prior for row 0 only; the rows under it build on output produced within
                // this same call.
                maskfile::UnfilterUpPaethRows(count, types, raws, rows, prior.data(), length);
                const std::string what = "count " + std::to_string(count) + " pattern " +
                                         std::to_string(pattern) + " length " +
                                         std::to_string(length);
                ASSERT_TRUE(std::equal(reference[0].begin(), reference[0].begin() + long(length),
                                       first.begin()))
                    << what;
                // These buffers hold exactly length bytes, so whole vectors can be compared.
                for (size_t k = 1; k < size_t(count); ++k)
                    ASSERT_TRUE(reference[k] == fast[k]) << "row " << k << ", " << what;
            }
        }
    }
}

}  // namespace

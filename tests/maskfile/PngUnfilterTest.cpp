// The SSE2 unfiltering against the byte-at-a-time reference: every filter type, pixel size and row
// length, in place and moved down over the filter-type byte as the reader does it.
#include <gtest/gtest.h>

#include <vector>

#include "PngUnfilter.h"

namespace {

TEST(PngUnfilter, FastFormMatchesTheReferenceForEveryFilterPixelSizeAndShift) {
    uint32_t state = 7;
    for (size_t bpp = 1; bpp <= 8; ++bpp) {
        for (size_t length = 1; length <= 70; ++length) {
            for (int type = 0; type <= 4; ++type) {
                for (int withPrior = 0; withPrior < 2; ++withPrior) {
                    for (size_t shift : {size_t(0), size_t(1), size_t(5)}) {
                        std::vector<uint8_t> prior(length), fast(length + shift), reference;
                        for (uint8_t& b : prior)
                            b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
                        for (uint8_t& b : fast)
                            b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
                        reference = fast;
                        const uint8_t* above = withPrior ? prior.data() : nullptr;
                        maskfile::Unfilter(type, fast.data() + shift, fast.data(), above, length,
                                           bpp);
                        maskfile::UnfilterReference(type, reference.data() + shift,
                                                    reference.data(), above, length, bpp);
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

// Runs of one to four rows, over lengths shorter and longer than the steps it takes the last row
// to begin (the kernel's checked head and tail meet or overlap there), the first row in place.
TEST(PngUnfilter, PaethRowsMatchReferenceRowsOneUnderAnother) {
    uint32_t state = 11;
    const auto random = [&state] {
        return uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    };
    for (int count = 1; count <= 4; ++count) {
        for (size_t length = 4; length <= 96; length += 4) {
            for (size_t shift : {size_t(0), size_t(3)}) {
                std::vector<uint8_t> prior(length), first(length + shift);
                std::vector<std::vector<uint8_t>> raw(static_cast<size_t>(count)),
                    fast(static_cast<size_t>(count));
                for (uint8_t& b : prior) b = random();
                for (uint8_t& b : first) b = random();
                for (int k = 1; k < count; ++k) {
                    raw[size_t(k)].resize(length);
                    fast[size_t(k)].resize(length);
                    for (uint8_t& b : raw[size_t(k)]) b = random();
                }
                std::vector<std::vector<uint8_t>> reference(static_cast<size_t>(count));
                reference[0] = first;
                maskfile::UnfilterReference(4, reference[0].data() + shift, reference[0].data(),
                                            prior.data(), length, 4);
                for (int k = 1; k < count; ++k) {
                    reference[size_t(k)].resize(length);
                    maskfile::UnfilterReference(4, raw[size_t(k)].data(),
                                                reference[size_t(k)].data(),
                                                reference[size_t(k - 1)].data(), length, 4);
                }
                const uint8_t* raws[4] = {first.data() + shift};
                uint8_t* rows[4] = {first.data()};
                for (int k = 1; k < count; ++k) {
                    raws[k] = raw[size_t(k)].data();
                    rows[k] = fast[size_t(k)].data();
                }
                maskfile::UnfilterPaethRows(count, raws, rows, prior.data(), length);
                ASSERT_TRUE(std::equal(reference[0].begin(), reference[0].begin() + long(length),
                                       first.begin()))
                    << "count " << count << " length " << length << " shift " << shift;
                for (int k = 1; k < count; ++k)
                    ASSERT_TRUE(reference[size_t(k)] == fast[size_t(k)])
                        << "row " << k << " of " << count << " length " << length << " shift "
                        << shift;
            }
        }
    }
}

}  // namespace

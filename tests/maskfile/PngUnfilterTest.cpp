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

TEST(PngUnfilter, PaethPairMatchesTwoReferenceRows) {
    uint32_t state = 11;
    for (size_t length = 4; length <= 96; length += 4) {
        for (size_t shift : {size_t(0), size_t(3)}) {
            std::vector<uint8_t> prior(length), first(length + shift), second(length),
                pairSecond(length);
            for (uint8_t& b : prior) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
            for (uint8_t& b : first) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
            for (uint8_t& b : second) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
            std::vector<uint8_t> referenceFirst = first, referenceSecond(length);
            maskfile::UnfilterReference(4, referenceFirst.data() + shift, referenceFirst.data(),
                                        prior.data(), length, 4);
            maskfile::UnfilterReference(4, second.data(), referenceSecond.data(),
                                        referenceFirst.data(), length, 4);
            maskfile::UnfilterPaethPair(first.data() + shift, first.data(), second.data(),
                                        pairSecond.data(), prior.data(), length);
            ASSERT_TRUE(std::equal(referenceFirst.begin(), referenceFirst.begin() + long(length),
                                   first.begin()))
                << "length " << length << " shift " << shift;
            ASSERT_TRUE(referenceSecond == pairSecond) << "length " << length << " shift " << shift;
        }
    }
}

}  // namespace

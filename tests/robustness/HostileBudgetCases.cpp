// Hostile rows against the budgets of one rendering: pictures that claim, inflate to or are used
// for more than the picture budget, filter offsets past the int range, filters and drawings whose
// work passes its budget, and layers that pass the working memory, at the viewport size where
// size is the point.
#include "HostileFileCase.h"
#include "HostileSvgFiles.h"
#include "TinyImages.h"

namespace tests::hostile {

namespace {

#if defined(VELCORA_TEST_ASAN)
// AddressSanitizer holds freed blocks in its quarantine (256 MB unless told otherwise) and pads
// the rest, and it fills the blocks calloc gives instead of leaving their pages untouched.
constexpr long kSanitizerExtraKiB = 384 * 1024;
#else
constexpr long kSanitizerExtraKiB = 0;
#endif

namespace sf = tests::svgfiles;
using tests::images::ClaimingSize;
using tests::images::Encode;
using tests::images::Format;
using tests::images::Pattern;

FileCase AtFullHd(FileCase c) {
    c.viewportWidth = 1920;
    c.viewportHeight = 1080;
    c.width = 1920;
    c.height = 1440;
    return c;
}

FileCase Failing(FileCase c, std::string reason) {
    c.reason = std::move(reason);
    return c;
}

}  // namespace

std::vector<FileCase> BudgetCases() {
    const std::vector<uint8_t> bmp = Encode(Format::Bmp, Pattern(kWidth, kHeight, true));
    std::vector<FileCase> cases = {
        // Offsets past the int range, infinite (2 * 3e38 in floats) and NaN (inf - inf under
        // the rotation): whole pixels held to the image, NaN not moved.
        SvgCase(
            "SvgFilterOffsetsPastTheIntRange", [] { return sf::FilterOffsets("1e30", "-3e9", ""); },
            Outcome::Loads),
        SvgCase(
            "SvgFilterOffsetsInfinite",
            [] { return sf::FilterOffsets("3e38", "-3e38", "scale(2)"); }, Outcome::Loads),
        SvgCase(
            "SvgFilterOffsetsNotANumber",
            [] { return sf::FilterOffsets("3e38", "3e38", "rotate(45) scale(2)"); },
            Outcome::Loads),
        // Forty pictures of a few hundred bytes, each claiming 8192 x 8192 pixels (256 MiB):
        // each refused by its declared size before it is decoded.
        SvgCase(
            "SvgPicturesClaimingMoreThanTheBudget",
            [bmp] { return sf::RasterPictures(ClaimingSize(Format::Bmp, bmp, 8192, 8192), 40); },
            Outcome::Loads),

        // A picture of a few bytes whose trailer claims 32 MiB, used a thousand times: the claim
        // sizes nothing, and the picture is read once.
        SvgCase(
            "SvgGzipPictureClaimingItsLengthUsedAThousandTimes",
            [] { return sf::GzipPictureClaimingLength(32u << 20, 1000); }, Outcome::Loads),
        // 12^4 = 20736 nearly transparent rects over the whole drawing from a 1 KB file.
        Failing(AtFullHd(SvgCase(
                    "SvgDrawingWorkPastTheBudget",
                    [] {
                        return sf::UseFanOut(
                            "<rect id=\"s0\" width=\"64\" height=\"48\" "
                            "fill=\"#3080c0\" fill-opacity=\"0.01\"/>",
                            12, 4);
                    },
                    Outcome::Fails)),
                "drawing work: a shape"),
    };
    // A hundred full-size rects under eight blurs each (0.6 G filter steps a rect), a few 44 MiB
    // working images at a time.
    FileCase filters =
        Failing(AtFullHd(SvgCase(
                    "SvgFilterWorkPastTheBudget",
                    [] {
                        std::string blurs;
                        for (int i = 1; i <= 8; ++i)
                            blurs += "<feGaussianBlur stdDeviation=\"" + std::to_string(i) + "\"/>";
                        return sf::FilteredRects(blurs, 100);
                    },
                    Outcome::Fails)),
                "filter work: a filter of");
    filters.peakBoundKiB = 192 * 1024 + kSanitizerExtraKiB;
    cases.push_back(filters);
    // Forty pictures of 215 KiB inflating to 32 MiB each: inflated within what the budget has
    // left, which four of them spend; one at a time.
    FileCase gzip = SvgCase(
        "SvgGzipPicturesPastTheBudget", [] { return sf::GzipPictureBombs(size_t(32) << 20, 40); },
        Outcome::Loads);
    gzip.peakBoundKiB = 128 * 1024 + kSanitizerExtraKiB;
    cases.push_back(gzip);
    // Forty layers of 11 MiB each, every one drawn into, inside one another.
    FileCase layers =
        Failing(AtFullHd(SvgCase(
                    "SvgLayersPastTheWorkingMemory",
                    [bmp] { return sf::PictureAndNestedLayers(bmp, 40, 64, 48); }, Outcome::Fails)),
                "working memory: 11 MiB for a layer");
    layers.peakBoundKiB = 448 * 1024 + kSanitizerExtraKiB;
    cases.push_back(layers);
    // The worst of the memory budgets at once: a tall drawing (a raster of 1821 x 8192 pixels),
    // a picture taking nearly all of the picture budget (124 MiB), and layers of 57 MiB each
    // filling the working memory; the seventh is refused.
    FileCase bounds = Failing(AtFullHd(SvgCase(
                                  "SvgTallDrawingAtEveryMemoryBudget",
                                  [bmp] {
                                      return sf::PictureAndNestedLayers(
                                          ClaimingSize(Format::Bmp, bmp, 8192, 3968), 8, 8, 36);
                                  },
                                  Outcome::Fails)),
                              "working memory: 57 MiB for a layer");
    bounds.peakBoundKiB = 896 * 1024;
    cases.push_back(bounds);
    return cases;
}

}  // namespace tests::hostile

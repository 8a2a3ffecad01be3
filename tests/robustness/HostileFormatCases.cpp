// The hostile-file table's first rows: damaged files of every raster format, headers that lie
// about the picture size, hostile TIFF directories, SVG drawings at and past the library's limits
// (HostileSvgFiles.h), things that are not files at all, and paths that are too long or not
// ASCII; then the rows of the other Hostile*Cases.cpp files.
//
// Peak memory bounds: a file is accepted with at most 8192 pixels a side, so the worst
// legitimate load of a tiny file that claims that size costs the decoder's block and the image
// (4 bytes a pixel each) plus the coverage map and the blur's scratch map (1 byte a pixel each):
// 8192 * 8192 * 10 bytes = 640 MiB. That case is allowed 768 MiB of growth; every other case is
// allowed 64 MiB unless it says otherwise, far below what decoding any claimed size over the
// limit would take (60000 x 60000 pixels are 13.4 GiB). A drawing whose pictures spend the whole
// picture budget of svg::kMaxPictureBytes (128 MiB) holds that much at once, so that case is
// allowed 384 MiB (640 MiB under AddressSanitizer).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "HostileFileCase.h"
#include "HostileSvgFiles.h"
#include "TinyDeflate.h"
#include "TinyImages.h"
#include "TinyTiff.h"

namespace tests::hostile {

using namespace tests::images;
namespace testtiff = tests::tiff;

std::vector<uint8_t> ValidFile(Format format) {
    return Encode(format, Pattern(kWidth, kHeight, format != Format::Jpeg));
}

namespace {

constexpr long kLargestAcceptedBoundKiB = 768 * 1024;
#if defined(VELCORA_TEST_ASAN)
// AddressSanitizer holds freed blocks in its quarantine (256 MB unless told otherwise) before it
// reuses them, and every picture decoded past the budget is such a block.
constexpr long kPictureBudgetBoundKiB = 640 * 1024;
// The rules up to the limit are parsed before the one past it is refused: 100 000 rules of a few
// hundred bytes in many small blocks, each of which AddressSanitizer pads with its redzones.
constexpr long kRuleLimitBoundKiB = 384 * 1024;
#else
constexpr long kPictureBudgetBoundKiB = 384 * 1024;
constexpr long kRuleLimitBoundKiB = 128 * 1024;
#endif



// What each damage does to each format. The raster decoder reads zeros past the end of a file,
// so BMP, TGA and PSD still load a truncated file, and inverted bytes inside their pixel data
// only change colours; PNG's deflate stream (checked to its last checksum but for the final
// chunk), PSD's run lengths and JPEG's segments up to the end marker stop the decoder.
struct FormatExpectations {
    Format format;
    Outcome truncatedToHalf;
    Outcome lastByteMissing;
    Outcome middleInverted;
};

constexpr FormatExpectations kFormats[] = {
    {Format::Png, Outcome::Fails, Outcome::Loads, Outcome::Fails},
    {Format::Bmp, Outcome::Loads, Outcome::Loads, Outcome::Loads},
    {Format::Tga, Outcome::Loads, Outcome::Loads, Outcome::Loads},
    {Format::Jpeg, Outcome::Fails, Outcome::Fails, Outcome::Fails},
    {Format::Psd, Outcome::Loads, Outcome::Loads, Outcome::Loads},
    {Format::PsdRle, Outcome::Loads, Outcome::Loads, Outcome::Fails},
    // Our TIFF reader wants every byte a strip's rows need; inverted pixel bytes are colours.
    {Format::Tiff, Outcome::Fails, Outcome::Fails, Outcome::Loads},
};

// Hostile TIFF files: an 8-bit grey picture of the table's size whose directory or data lies.
std::vector<uint8_t> GreyTiff(uint32_t compression, const std::vector<testtiff::Field>& replaced,
                              const std::vector<std::vector<uint8_t>>& chunks) {
    using testtiff::kLong;
    using testtiff::kShort;
    const std::vector<testtiff::Field> fields = {
        {256, kLong, {kWidth}},       {257, kLong, {kHeight}}, {258, kShort, {8}},
        {259, kShort, {compression}}, {262, kShort, {1}},      {277, kShort, {1}},
        {278, kLong, {kHeight}},
    };
    return testtiff::LayOut(false, testtiff::Replaced(fields, replaced), chunks);
}

// Points a directory entry of a LayOut file at values appended to the file's end.
void RepointEntry(std::vector<uint8_t>& file, uint16_t tag, uint16_t type, uint32_t count,
                  size_t valueBytes) {
    const auto put = [&file](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    for (size_t entry = 10; entry < 10 + 12 * size_t(file[8]); entry += 12) {
        if (file[entry] == (tag & 0xFF) && file[entry + 1] == (tag >> 8)) {
            put(entry + 2, type, 2);
            put(entry + 4, count, 4);
            put(entry + 8, static_cast<uint32_t>(file.size()), 4);
            file.resize(file.size() + valueBytes, 0);
        }
    }
}

std::vector<FileCase> TiffCases() {
    using testtiff::kLong;
    using testtiff::kShort;
    const std::vector<uint8_t> grey(size_t(kWidth) * kHeight, 128);
    return {
        TiffCase(
            "TiffStripOffsetPastTheEnd",
            [] {
                return GreyTiff(1, {{273, kLong, {1u << 20}}, {279, kLong, {kWidth * kHeight}}},
                                {});
            },
            Outcome::Fails),
        // The next-directory offset after the entries names the directory itself: never followed.
        TiffCase(
            "TiffDirectoryChainedToItself",
            [grey] {
                std::vector<uint8_t> file = GreyTiff(1, {}, {grey});
                file[10 + 12 * size_t(file[8])] = 8;
                return file;
            },
            Outcome::Loads),
        TiffCase(
            "TiffLzwCodePastTheTable",
            [] {
                return GreyTiff(5, {}, {testtiff::PackLzwCodes9({256, 7, 9, 400, 257})});
            },
            Outcome::Fails),
        // 256 MiB of zeros in a stream of a quarter of a MiB, for a picture of 384 bytes.
        TiffCase(
            "TiffDeflateBomb",
            [] { return GreyTiff(8, {}, {testtiff::DeflatedZeros(size_t(256) << 20)}); },
            Outcome::Loads),
        // Two million strip offsets and byte counts (8 MB of values) for a picture of one strip.
        TiffCase(
            "TiffStripCountOfMillions",
            [grey] {
                std::vector<uint8_t> file = GreyTiff(1, {}, {grey});
                RepointEntry(file, 273, kShort, 2000000, 4000000);
                RepointEntry(file, 279, kShort, 2000000, 4000000);
                return file;
            },
            Outcome::Fails),
    };
}

std::vector<FileCase> SvgCases() {
    namespace sf = tests::svgfiles;
    const std::vector<uint8_t> png = ValidFile(Format::Png);
    std::vector<FileCase> cases = {
        // The PNG decoder refuses the picture before it takes memory for the claimed size.
        SvgCase(
            "SvgPictureClaimsLargestAcceptedSize",
            [png] { return sf::RasterPicture(ClaimingSize(Format::Png, png, 8192, 8192)); },
            Outcome::Loads),
        // A quarter of a MiB of gzip that inflates to 64 MiB: stopped at svg::kMaxInflatedBytes.
        SvgCase(
            "SvgPictureGzipBomb", [] { return sf::GzipPictureBomb(size_t(64) << 20); },
            Outcome::Loads),
        // Pictures eight deep: the ones past svg::kMaxPictureNesting are left out.
        SvgCase(
            "SvgPicturesNestedPastTheLimit", [] { return sf::NestedSvgPictures(8); },
            Outcome::Loads),
        SvgCase(
            "SvgMaskChainAtTheLimit", [] { return sf::MaskChain(16); }, Outcome::Loads),
        SvgCase(
            "SvgMaskChainPastTheLimit", [] { return sf::MaskChain(17); }, Outcome::Fails),
        SvgCase(
            "SvgThousandsOfBlendedLayers", [] { return sf::BlendedLayers(5000, 200); },
            Outcome::Loads),
        // 600 rules ("g[z] g": none matches), each walking up to 250 ancestors for each of 250
        // groups: more than StyleSheet::kMaxMatchWork steps.
        SvgCase(
            "SvgSelectorsPastTheMatchingBudget",
            [] { return sf::DescendantSheet("g[z] g", 600, "g", 250); }, Outcome::Fails),
        // 40000 rules filed under an ancestor key that 250 ancestors of the one <g> share: the
        // rules were once gathered for every such ancestor (10 million candidates, 140 MB of
        // growth) before any of that was counted, and counted so, spent the budget.
        SvgCase(
            "SvgSelectorCandidatesSharedByEveryAncestor",
            [] { return sf::DescendantSheet("a[z] g", 40000, "a", 250); }, Outcome::Loads),
    };
    // One rule past StyleSheet::kMaxRules in 400 KB: refused before it is matched.
    FileCase ruleLimit = SvgCase(
        "SvgStyleSheetPastTheRuleLimit", [] { return sf::DescendantSheet("a g", 100001, "a", 1); },
        Outcome::Fails);
    ruleLimit.peakBoundKiB = kRuleLimitBoundKiB;
    cases.push_back(ruleLimit);
    // A picture of 512 x 512 pixels (1 MiB decoded, from a few hundred bytes) drawn 2000 times:
    // decoded once, its uses sharing it.
    FileCase budget = SvgCase(
        "SvgPictureUsedPastTheBudget",
        [] {
            return sf::RasterPicture(ClaimingSize(Format::Bmp, ValidFile(Format::Bmp), 512, 512),
                                     2000);
        },
        Outcome::Loads);
    budget.peakBoundKiB = kPictureBudgetBoundKiB;
    cases.push_back(budget);
    // A picture next to the drawing's folder, named by an absolute path and by "..": both
    // refused by the path rule, the drawing loaded without them.
    FileCase links;
    links.name = "SvgLinkedPicturesOutsideTheFolder";
    links.make = [png](const std::string& folder) {
        Write(folder, "picture.png", png);
        EXPECT_EQ(mkdir((folder + "/drawing").c_str(), 0700), 0);
        const std::string text = sf::LinkedPictures({folder + "/picture.png", "../picture.png"});
        return Write(folder, "drawing/mask.svg", std::vector<uint8_t>(text.begin(), text.end()));
    };
    links.refusedLinks = [](const std::string& folder) {
        return std::vector<std::string>{folder + "/picture.png: absolute path",
                                        "../picture.png: path leaves the drawing's folder"};
    };
    links.outcome = Outcome::Loads;
    links.width = 64;
    links.height = 48;
    cases.push_back(links);
    return cases;
}

}  // namespace

std::vector<FileCase> AllCases() {
    std::vector<FileCase> cases;
    for (const FormatExpectations& expect : kFormats) {
        const std::string name = Name(expect.format);
        const std::string file = std::string("mask.") + Extension(expect.format);
        const std::vector<uint8_t> valid = ValidFile(expect.format);
        const size_t size = valid.size();
        cases.push_back(Case(name + "Valid", file, valid, Outcome::Loads));
        cases.push_back(Case(name + "SignatureOnly", file, Truncated(valid, 8), Outcome::Fails));
        cases.push_back(Case(name + "TruncatedToHalf", file, Truncated(valid, size / 2),
                             expect.truncatedToHalf));
        cases.push_back(Case(name + "LastByteMissing", file, Truncated(valid, size - 1),
                             expect.lastByteMissing));
        cases.push_back(Case(name + "MiddleInverted", file,
                             Inverted(valid, size * 4 / 10, size / 5), expect.middleInverted));
        cases.push_back(Case(name + "Claims60000x60000", file,
                             ClaimingSize(expect.format, valid, 60000, 60000), Outcome::Fails));
        cases.push_back(Case(name + "ClaimsOnePixelTooWide", file,
                             ClaimingSize(expect.format, valid, 8193, kHeight), Outcome::Fails));
    }
    // The one costly case: a few hundred bytes that claim the largest accepted size are decoded
    // (reading zeros past the end) into a full 8192 x 8192 image, its map and its blur.
    FileCase largest = Case("BmpClaimsLargestAcceptedSize", "mask.bmp",
                            ClaimingSize(Format::Bmp, ValidFile(Format::Bmp), 8192, 8192),
                            Outcome::Loads, 8192, 8192);
    largest.peakBoundKiB = kLargestAcceptedBoundKiB;
    cases.push_back(largest);
    cases.push_back(Case("PngClaimsLargestAcceptedSize", "mask.png",
                         ClaimingSize(Format::Png, ValidFile(Format::Png), 8192, 8192),
                         Outcome::Fails));

    const std::vector<FileCase> tiff = TiffCases();
    cases.insert(cases.end(), tiff.begin(), tiff.end());
    const std::vector<FileCase> svg = SvgCases();
    cases.insert(cases.end(), svg.begin(), svg.end());
    for (std::vector<FileCase> (*more)() :
         {tests::hostile::ParsingCases, tests::hostile::BudgetCases, tests::hostile::ReaderCases,
          tests::hostile::LinkCases, tests::hostile::BuildCases}) {
        const std::vector<FileCase> extra = more();
        cases.insert(cases.end(), extra.begin(), extra.end());
    }
    cases.push_back(Case("ZeroByteFile", "mask.png", {}, Outcome::Fails));
    cases.push_back(Case("PlainText", "mask.png", {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e', '\n'},
                         Outcome::Fails));
    cases.push_back(
        Case("TiffNameWithPngContent", "mask.tif", ValidFile(Format::Png), Outcome::Loads));
    cases.push_back(Case("TiffContent", "mask.tiff", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0},
                         Outcome::Fails));
    cases.push_back(Case("NonAsciiName", "Maske-\xC3\xA4\xC3\xB6\xC3\xBC-\xE2\x82\xAC.png",
                         ValidFile(Format::Png), Outcome::Loads));
    cases.push_back(
        Case("InvalidUtf8Name", "\xFF\xFE\x80.png", ValidFile(Format::Png), Outcome::Loads));
    cases.push_back(PathCase("Directory",
                             [](const std::string& folder) {
                                 const std::string path = folder + "/masks.png";
                                 EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
                                 return path;
                             },
                             Outcome::Fails));
    cases.push_back(PathCase("MissingFile",
                             [](const std::string& folder) { return folder + "/missing.png"; },
                             Outcome::Fails));
    cases.push_back(PathCase("MissingSvg",
                             [](const std::string& folder) { return folder + "/missing.svg"; },
                             Outcome::Fails));
    cases.push_back(PathCase("VeryLongPath",
                             [](const std::string& folder) {
                                 std::string path = folder + "/";
                                 while (path.size() < 4996) path += "abcdefgh/";
                                 path.resize(4996);
                                 return path + ".png";
                             },
                             Outcome::Fails));
    // A named pipe with no writer: opening it for reading the ordinary way waits for a writer
    // that never comes, which would stop the show on the render thread.
    cases.push_back(PathCase("NamedPipe",
                             [](const std::string& folder) {
                                 const std::string path = folder + "/mask.png";
                                 EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
                                 return path;
                             },
                             Outcome::Fails));
    cases.push_back(PathCase("CharacterDevice",
                             [](const std::string& folder) {
                                 const std::string path = folder + "/mask.png";
                                 EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
                                 return path;
                             },
                             Outcome::Fails));
    return cases;
}

}  // namespace tests::hostile

// <image> and feImage (which takes its pictures the same way): data: URIs, placement and aspect
// ratio, sampling, SVG pictures and their nesting, and the limits on what pictures may take. Raster
// pictures come from a small decoder of our own format here (width, height, then RGBA bytes), so
// the tests know every pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuildImages.h"
#include "inflater/Gunzip.h"
#include "svg/Svg.h"

namespace svg {
namespace {

std::string Base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 |
                           uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += std::string{kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += std::string{kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return out;
}

// Width and height bytes, then the pixels.
bool DecodeTestPicture(const char* data, size_t size, size_t maxBytes, Picture* out) {
    if (size < 2) return false;
    const int w = uint8_t(data[0]), h = uint8_t(data[1]);
    if (w == 0 || h == 0 || size != 2 + size_t(w) * size_t(h) * 4) return false;
    if (size_t(w) * size_t(h) * 4 > maxBytes) return false;
    out->width = w;
    out->height = h;
    out->rgba.assign(data + 2, data + size);
    return true;
}

// A 2 x 1 picture, red then blue, as a data: URI.
std::string RedBlue() {
    const std::string bytes{2, 1, '\xff', 0, 0, '\xff', 0, 0, '\xff', '\xff'};
    return "data:image/x-test;base64," + Base64(bytes);
}

struct Raster {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

// The drawing `content` on a 40 x 20 canvas, parsed with `options`.
bool Render(const std::string& content, const ParseOptions& options, Raster* out,
            std::string* error = nullptr) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>" + content + "</svg>";
    auto drawing = ParseSvg(svg.data(), svg.size(), options, error);
    if (!drawing) return false;
    out->w = 40;
    out->h = 20;
    out->rgba.assign(40 * 20 * 4, 0);
    Rasteriser r;
    return r.Rasterise(*drawing, 0, 0, 1.0f, out->rgba.data(), 40, 20, 40 * 4);
}

ParseOptions WithDecoder() {
    ParseOptions options;
    options.decodePicture = DecodeTestPicture;
    return options;
}

// What a pixel shows: 'r', 'b', '-' (nothing) or '?' (anything else, a mix).
char Show(const uint8_t* p) {
    if (p[3] == 0) return '-';
    if (p[0] == 255 && p[2] == 0 && p[3] == 255) return 'r';
    if (p[0] == 0 && p[2] == 255 && p[3] == 255) return 'b';
    return '?';
}

// Pixel centres along the row y = 10 at x = 2, 7, 12, ... 37.
std::string Row(const Raster& r) {
    std::string s;
    for (int x = 2; x < 40; x += 5) s += Show(r.At(x, 10));
    return s;
}

TEST(Image, PlacementFollowsSizeAndAspectRatio) {
    struct Case {
        const char* attributes;
        const char* row;
    } cases[] = {
        {"width='40' height='20'", "rrrrbbbb"},
        {"width='40' height='20' preserveAspectRatio='none'", "rrrrbbbb"},
        {"width='20' y='5'", "rrbb----"},                       // Height from the picture's ratio.
        {"height='10' y='5'", "rrbb----"},                      // Width from the ratio.
        {"transform='translate(20 10) scale(5)'", "----rb--"},  // Its own size, 2 x 1, scaled by 5.
        {"width='20' height='20' preserveAspectRatio='xMinYMid meet'", "rrbb----"},
        {"width='40' height='40' y='-10' preserveAspectRatio='xMaxYMid meet'", "rrrrbbbb"},
        {"width='20' height='20' preserveAspectRatio='xMinYMin slice'", "rrrr----"},
        {"width='20' height='20' preserveAspectRatio='xMaxYMax slice'", "bbbb----"},
        {"width='0' height='20'", "--------"},
        {"width='-5'", "--------"},
        {"width='40' height='20' visibility='hidden'", "--------"},
        {"width='40' height='20' transform='translate(40 0) scale(-1 1)'", "bbbbrrrr"},
        {"width='40' height='20' clip-path='url(#c)'", "rr----bb"},
    };
    const std::string clip =
        "<clipPath id='c'><rect width='10' height='20'/><rect x='30' width='10' "
        "height='20'/></clipPath>";
    for (const Case& c : cases) {
        Raster r;
        ASSERT_TRUE(Render(clip + "<image " + c.attributes + " href='" + RedBlue() +
                               "' image-rendering='pixelated'/>",
                           WithDecoder(), &r))
            << c.attributes;
        EXPECT_EQ(Row(r), c.row) << c.attributes;
    }
}

TEST(Image, RenderingModeChoosesNearestOrSmoothSampling) {
    struct Case {
        const char* style;
        bool mixed;
    } cases[] = {
        {"", true},
        {"image-rendering:optimizeQuality", true},
        {"image-rendering:optimizeSpeed", false},
        {"image-rendering:pixelated", false},
    };
    for (const Case& c : cases) {
        Raster r;
        ASSERT_TRUE(Render("<g style='" + std::string(c.style) + "'><image width='40' href='" +
                               RedBlue() + "'/></g>",
                           WithDecoder(), &r));
        // Just left of the middle the smooth form mixes in blue.
        const uint8_t* p = r.At(18, 10);
        EXPECT_EQ(p[2] > 0, c.mixed) << c.style;
        EXPECT_EQ(p[3], 255) << c.style;
    }
}

TEST(Image, OpacityScalesThePicture) {
    Raster r;
    ASSERT_TRUE(
        Render("<image width='40' opacity='0.5' href='" + RedBlue() + "'/>", WithDecoder(), &r));
    EXPECT_NEAR(r.At(2, 10)[3], 128, 1);
}

// Without a decoder raster pictures are left out; without a reader (a drawing read from memory)
// no linked file is read; the drawing loads in both cases.
TEST(Image, MissingSourcesLeaveThePictureOut) {
    bool asked = false;
    ParseOptions reading = WithDecoder();
    reading.readLinkedFile = [&asked](const std::string&, std::vector<char>*) {
        asked = true;
        return false;
    };
    struct Case {
        ParseOptions options;
        const char* href;
    } cases[] = {
        {ParseOptions{}, nullptr},
        {ParseOptions{}, "pic.png"},
        {WithDecoder(), "pic.png"},
        {WithDecoder(), "data:image/png;base64,!!!"},
        {WithDecoder(), "data:image/png;base64,AAAA"},
        {WithDecoder(), "#self"},
        {reading, "../pic.png"},
    };
    for (const Case& c : cases) {
        Raster r;
        const std::string href = c.href ? c.href : RedBlue();
        ASSERT_TRUE(Render("<image id='self' width='40' href='" + href + "'/>", c.options, &r))
            << href;
        EXPECT_EQ(Row(r), "--------") << href;
    }
    EXPECT_TRUE(asked);
    asked = false;
    Raster r;
    ASSERT_TRUE(Render("<image width='40' href='pic.png'/>", ParseOptions{}, &r));
    EXPECT_FALSE(asked);
}

TEST(Image, LinkedFilesComeThroughTheReaderWithEscapesUndone) {
    std::vector<std::string> asked;
    ParseOptions options = WithDecoder();
    options.readLinkedFile = [&asked](const std::string& reference, std::vector<char>* bytes) {
        asked.push_back(reference);
        const std::string picture{1, 1, 0, 0, '\xff', '\xff'};
        bytes->assign(picture.begin(), picture.end());
        return true;
    };
    Raster r;
    ASSERT_TRUE(Render(
        "<image width='40' height='20' preserveAspectRatio='none' xlink:href=' a%20b/c.png '/>",
        options, &r));
    EXPECT_EQ(asked, std::vector<std::string>{"a b/c.png"});
    EXPECT_EQ(Row(r), "bbbbbbbb");
}

TEST(Image, DataUrisDecodeBase64AndPercentEscapes) {
    struct Case {
        const char* uri;
        bool ok;
        const char* type;
        const char* bytes;
    } cases[] = {
        {"data:image/PNG;base64,QUJD", true, "image/png", "ABC"},
        {"data:;base64,QU\n JD\tRA==", true, "", "ABCD"},
        {"data:image/svg+xml;charset=utf-8,%3Csvg%2F%3E", true, "image/svg+xml", "<svg/>"},
        {"DATA:text/plain,a%2", false, "", ""},
        {"data:image/png;base64,QU=JD", false, "", ""},
        {"data:image/png;base64,Q", false, "", ""},
        {"data:image/png", false, "", ""},
        {"http://x/data:,a", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string type;
        std::vector<char> bytes;
        EXPECT_EQ(DecodeDataUri(c.uri, &type, &bytes), c.ok) << c.uri;
        if (!c.ok) continue;
        EXPECT_EQ(type, c.type) << c.uri;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.uri;
    }
}

// An SVG picture is built into the drawing; pictures inside pictures nest kMaxPictureNesting
// deep, and one nested deeper is left out while the rest draws.
TEST(Image, SvgPicturesNestToTheirBound) {
    for (int depth = 1; depth <= kMaxPictureNesting + 1; ++depth) {
        std::string picture =
            "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' "
            "height='20' fill='#00f'/></svg>";
        for (int level = 1; level < depth; ++level)
            picture =
                "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><image "
                "width='40' height='20' href='data:image/svg+xml;base64," +
                Base64(picture) + "'/></svg>";
        Raster r;
        ASSERT_TRUE(Render("<image width='40' height='20' href='data:image/svg+xml;base64," +
                               Base64(picture) + "'/>",
                           ParseOptions{}, &r));
        EXPECT_EQ(Row(r), depth <= kMaxPictureNesting ? "bbbbbbbb" : "--------") << depth;
    }
}

// Decoded pictures past kMaxPictureBytes in all are left out: the decoder is told what the
// budget has left before it decodes, and what it returns is counted all the same.
TEST(Image, PictureMemoryIsLimited) {
    constexpr size_t kQuarter = kMaxPictureBytes / 4;
    std::vector<size_t> offered;
    ParseOptions options;
    options.decodePicture = [&offered](const char*, size_t, size_t maxBytes, Picture* out) {
        offered.push_back(maxBytes);
        if (kQuarter > maxBytes) return false;  // Refused by its declared size.
        out->width = 4096;
        out->height = int(kQuarter / 4 / 4096);
        out->rgba.assign(kQuarter, 255);
        return true;
    };
    std::string drawing;
    for (int i = 0; i < 5; ++i)
        drawing += "<image width='40' height='20' href='data:,x" + std::to_string(i) + "'/>";
    Raster r;
    ASSERT_TRUE(Render(drawing, options, &r));
    // Each picture's two bytes of URI data count as well, so a fourth quarter no longer fits.
    ASSERT_EQ(offered.size(), 5u);
    for (size_t i = 0; i < offered.size(); ++i)
        EXPECT_EQ(offered[i], kMaxPictureBytes - std::min<size_t>(i, 3) * kQuarter - 2 * (i + 1))
            << i;
    EXPECT_EQ(r.At(20, 10)[3], 255);

    // A decoder that gives more than it was offered is not believed.
    int decoded = 0;
    options.decodePicture = [&decoded](const char*, size_t, size_t, Picture* out) {
        ++decoded;
        out->width = 8192;
        out->height = 4096;
        out->rgba.assign(size_t(out->width) * size_t(out->height) * 4, 255);
        return true;
    };
    Raster lying;
    ASSERT_TRUE(Render("<image width='40' height='20' href='data:,x'/>", options, &lying));
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(lying.At(20, 10)[3], 0);
}

// Each element decodes its picture once per drawing: its uses share the pixels (with their own
// placement), and a picture that failed is not tried again. An SVG picture is built once too, its
// elements counted for every use.
TEST(Image, EachElementLoadsItsPictureOnce) {
    for (const bool decodable : {true, false}) {
        int decoded = 0;
        ParseOptions options;
        options.decodePicture = [&decoded, decodable](const char* data, size_t size,
                                                      size_t maxBytes, Picture* out) {
            ++decoded;
            return decodable && DecodeTestPicture(data, size, maxBytes, out);
        };
        std::string uses;
        for (int x = 5; x < 40; x += 5) uses += "<use href='#p' x='" + std::to_string(x) + "'/>";
        Raster r;
        const std::string red{1, 1, '\xff', 0, 0, '\xff'};
        ASSERT_TRUE(
            Render("<image id='p' width='5' height='20' preserveAspectRatio='none' "
                   "href='data:image/x-test;base64," +
                       Base64(red) + "'/>" + uses,
                   options, &r));
        EXPECT_EQ(decoded, 1) << decodable;
        EXPECT_EQ(Row(r), decodable ? "rrrrrrrr" : "--------");
    }
    std::string picture = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>";
    for (int i = 0; i < 1000; ++i) picture += "<rect width='40' height='20' fill='#00f'/>";
    picture += "</svg>";
    std::string drawing = "<image id='p' width='40' height='20' href='data:image/svg+xml;base64," +
                          Base64(picture) + "'/>";
    for (int i = 0; i < 250; ++i) drawing += "<use href='#p'/>";
    Raster r;
    std::string error;
    EXPECT_FALSE(Render(drawing, ParseOptions{}, &r, &error));
    EXPECT_EQ(error, "too many elements after <use> expansion");
}

// A gzip-compressed SVG picture inflates only within what the picture budget has left, and its
// inflated bytes count against it.
TEST(Image, CompressedSvgPicturesInflateWithinTheBudget) {
    // A gzip member of stored deflate blocks: the inflated size is known to the byte.
    const auto gzip = [](const std::string& text) {
        std::string out{'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, '\xff'};
        for (size_t at = 0;; at += 65535) {
            const size_t n = std::min<size_t>(65535, text.size() - at);
            const bool last = at + n == text.size();
            out += {char(last ? 1 : 0), char(n & 0xff), char(n >> 8), char(~n & 0xff),
                    char((~n >> 8) & 0xff)};
            out += text.substr(at, n);
            if (last) break;
        }
        const uint32_t crc =
            inflater::Crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        for (uint32_t v : {crc, uint32_t(text.size())})
            for (int k = 0; k < 4; ++k) out += char(v >> (8 * k));
        return out;
    };
    const auto picture = [&gzip](size_t padding) {
        const std::string text =
            "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
            "<rect width='40' height='20' fill='#00f'/><!--" +
            std::string(padding, ' ') + "--></svg>";
        return "<image width='40' height='20' href='data:image/svg+xml;base64," +
               Base64(gzip(text)) + "'/>";
    };
    // A raster picture takes all but 200 KiB of the budget first.
    ParseOptions options;
    options.decodePicture = [](const char*, size_t, size_t maxBytes, Picture* out) {
        out->width = 1;
        out->height = int((maxBytes - (size_t(200) << 10)) / 4);
        out->rgba.assign(size_t(out->height) * 4, 0);
        return true;
    };
    const std::string raster = "<image width='1' height='1' href='data:,x'/>";
    for (const size_t padding : {size_t(50) << 10, size_t(250) << 10}) {
        Raster r;
        ASSERT_TRUE(Render(raster + picture(padding), options, &r)) << padding;
        EXPECT_EQ(Show(r.At(20, 10)), padding < (size_t(200) << 10) ? 'b' : '-') << padding;
    }
    // Two pictures that fit one at a time (their bytes and what they inflate to, about 120 KiB
    // each) do not fit together.
    Raster r;
    ASSERT_TRUE(Render(raster + picture(size_t(60) << 10) + "<g opacity='0.5'>" +
                           picture(size_t(60) << 10) + "</g>",
                       options, &r));
    EXPECT_EQ(r.At(20, 10)[3], 255);
}

// feImage takes its picture by the same rules as <image> and draws it into the primitive
// subregion; an element reference draws the element at the subregion's origin. What the
// primitive cannot load leaves a transparent result, the filtered element drawn as nothing.
TEST(FilterImage, DrawsPicturesAndElementsIntoTheSubregion) {
    bool asked = false;
    ParseOptions refusing = WithDecoder();
    refusing.readLinkedFile = [&asked](const std::string&, std::vector<char>*) {
        asked = true;
        return false;
    };
    struct Case {
        ParseOptions options;
        std::string primitive;
        const char* row;
    } cases[] = {
        {WithDecoder(),
         "<feImage preserveAspectRatio='none' style='image-rendering:pixelated' href='" +
             RedBlue() + "'/>",
         "rrrrbbbb"},
        {WithDecoder(),
         "<feImage x='20' width='20' preserveAspectRatio='none' style='image-rendering:pixelated' "
         "href='" +
             RedBlue() + "'/>",
         "----rrbb"},
        {WithDecoder(),
         "<feImage width='20' style='image-rendering:pixelated' href='" + RedBlue() + "'/>",
         "rrbb----"},
        {ParseOptions{}, "<feImage x='10' href='#bar'/>", "--bb----"},
        {ParseOptions{}, "<feImage x='10' width='5' href='#bar'/>", "--b-----"},
        {ParseOptions{}, "<feImage href='#missing'/>", "--------"},
        {ParseOptions{}, "<feImage/>", "--------"},
        {WithDecoder(), "<feImage href='data:image/png;base64,!!!'/>", "--------"},
        {refusing, "<feImage href='pic.png'/>", "--------"},
        // The picture under the source: a merge shows the source where the picture is not.
        {ParseOptions{},
         "<feImage x='10' width='10' href='#bar' result='i'/><feMerge><feMergeNode "
         "in='SourceGraphic'/><feMergeNode in='i'/></feMerge>",
         "rrbbrrrr"},
    };
    for (const Case& c : cases) {
        Raster r;
        ASSERT_TRUE(
            Render("<defs><rect id='bar' width='10' height='20' fill='#00f'/><filter "
                   "id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='40' "
                   "height='20' color-interpolation-filters='sRGB'>" +
                       c.primitive +
                       "</filter></defs><rect width='40' height='20' fill='#f00' "
                       "filter='url(#f)'/>",
                   c.options, &r))
            << c.primitive;
        EXPECT_EQ(Row(r), c.row) << c.primitive;
    }
    EXPECT_TRUE(asked);
}

// An feImage reaching back to the filtered element, directly or through another filter, ends:
// where the filter is met again inside its own content that content is drawn unfiltered.
TEST(FilterImage, ReferencesBackIntoTheFilterEnd) {
    struct Case {
        const char* body;
        const char* row;
    } cases[] = {
        {"<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='40' height='20'>"
         "<feImage href='#self'/></filter>"
         "<rect id='self' width='20' height='20' fill='#f00' filter='url(#f)'/>",
         "rrrr----"},
        {"<filter id='a' filterUnits='userSpaceOnUse' x='0' y='0' width='40' height='20'>"
         "<feImage href='#y'/></filter>"
         "<filter id='b' filterUnits='userSpaceOnUse' x='0' y='0' width='40' height='20'>"
         "<feImage href='#x'/></filter>"
         "<defs><rect id='y' x='20' width='20' height='20' fill='#00f' filter='url(#b)'/></defs>"
         "<rect id='x' width='10' height='20' fill='#f00' filter='url(#a)'/>",
         "rr------"},
        {"<filter id='g' filterUnits='userSpaceOnUse' x='0' y='0' width='40' height='20'>"
         "<feImage href='#outer'/></filter>"
         "<g id='outer' filter='url(#g)'><g filter='url(#g)'><rect width='40' height='20' "
         "fill='#00f' filter='url(#g)'/></g></g>",
         "bbbbbbbb"},
    };
    for (const Case& c : cases) {
        Raster r;
        std::string error;
        ASSERT_TRUE(Render(c.body, ParseOptions{}, &r, &error)) << c.body << error;
        EXPECT_EQ(Row(r), c.row) << c.body;
    }
}

// Filters whose feImage content is filtered again, each level naming the next eight times, would
// build eight to the tenth elements: the drawing's element limit ends the build instead.
TEST(FilterImage, FanningOutReferencesEndAtTheElementLimit) {
    std::string body;
    for (int level = 0; level < 10; ++level) {
        const std::string next = "#e" + std::to_string(level + 1);
        body += "<filter id='f" + std::to_string(level) + "'>";
        for (int i = 0; i < 8; ++i) body += "<feImage href='" + next + "'/>";
        body += "</filter><rect id='e" + std::to_string(level) +
                "' width='40' height='20' filter='url(#f" + std::to_string(level) + ")'/>";
    }
    body += "<rect id='e10' width='40' height='20'/>";
    Raster r;
    std::string error;
    EXPECT_FALSE(Render(body, ParseOptions{}, &r, &error));
    EXPECT_NE(error.find("too many elements"), std::string::npos) << error;
}

}  // namespace
}  // namespace svg

/*
 * Builds SVG texts that are short to describe but costly or deep to process: repeated and nested
 * pictures, highly compressed content, chained masks, stacked blend layers and long selector
 * lists. Each builder assembles its markup as a string and passes it to Drawing, which adds the 64
 * x 48 root element. Embedded pictures first go through Base64 to become data references. The
 * functions share no changing state and write no files, so they can be called in any order.
 */
#include "HostileSvgFiles.h"

#include "TinyDeflate.h"

namespace tests::svgfiles {

// Encodes three bytes as four digits and pads the last group. A single byte 0xFF becomes the group
// 0xFF0000, digits 63 and 48, and so "/w==".
std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (n > 1) group |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        out.push_back(kDigits[(group >> 18) & 63]);
        out.push_back(kDigits[(group >> 12) & 63]);
        out.push_back(n > 1 ? kDigits[(group >> 6) & 63] : '=');
        out.push_back(n > 2 ? kDigits[group & 63] : '=');
    }
    return out;
}

// The body is inserted as it is, without escaping, so callers must pass well-formed markup.
std::string Drawing(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" height=\"48\">" +
           body + "</svg>";
}

// The image itself counts as the first use: 3 gives one image and two references to it, and
// anything below 2 gives the image alone.
std::string RasterPicture(const std::vector<uint8_t>& picture, int uses) {
    std::string body = "<image id=\"p\" width=\"64\" height=\"48\" href=\"data:image/png;base64," +
                       Base64(picture) + "\"/>";
    for (int i = 1; i < uses; ++i) body += "<use href=\"#p\"/>";
    return Drawing(body);
}

std::string GzipPictureBomb(size_t inflated) {
    // A zlib stream is a two-byte header, the deflate stream and a four-byte checksum; gzip wraps
    // the same deflate stream in its own header and trailer (whose checksum is never reached).
    const std::vector<uint8_t> zlib = tests::tiff::DeflatedZeros(inflated);
    // The fixed ten-byte gzip header. Its flags byte is zero, so no optional fields follow and the
    // deflate data starts right behind it.
    std::vector<uint8_t> gzip{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
    // Six bytes are header and checksum; the test keeps the two iterators from crossing on a
    // shorter stream.
    if (zlib.size() > 6) gzip.insert(gzip.end(), zlib.begin() + 2, zlib.end() - 4);
    gzip.insert(gzip.end(), 8, 0);
    return Drawing("<image width=\"64\" height=\"48\" href=\"data:image/svg+xml;base64," +
                   Base64(gzip) + "\"/>");
}

// Each level encodes the whole text so far, which makes it grow by at least a third, so the size
// rises exponentially with the depth. Depth 0 is the plain rectangle.
std::string NestedSvgPictures(int depth) {
    std::string picture = Drawing("<rect width=\"64\" height=\"48\"/>");
    for (int level = 0; level < depth; ++level) {
        picture = Drawing("<image width=\"64\" height=\"48\" href=\"data:image/svg+xml;base64," +
                          Base64(std::vector<uint8_t>(picture.begin(), picture.end())) + "\"/>");
    }
    return picture;
}

// Mask 1 is masked by mask 2 and so on. The last one has no mask, so the chain ends and never
// forms a cycle.
std::string MaskChain(int depth) {
    std::string body;
    for (int i = 1; i <= depth; ++i) {
        body += "<mask id=\"m" + std::to_string(i) + "\"><rect width=\"64\" height=\"48\" " +
                "fill=\"white\"" +
                (i < depth ? " mask=\"url(#m" + std::to_string(i + 1) + ")\"" : std::string()) +
                "/></mask>";
    }
    return Drawing(body + "<rect width=\"64\" height=\"48\" mask=\"url(#m1)\"/>");
}

std::string BlendedLayers(int count, int nested) {
    static const char* const kModes[] = {"multiply", "screen", "difference", "hue", "luminosity"};
    std::string body;
    for (int i = 0; i < nested; ++i)
        body += "<g style=\"isolation:isolate;mix-blend-mode:" + std::string(kModes[i % 5]) + "\">";
    for (int i = 0; i < count; ++i) {
        // The remainders keep each 4 x 4 square inside the drawing: the furthest right ends at 59
        // + 4 = 63, the lowest at 43 + 4 = 47.
        body += "<rect x=\"" + std::to_string(i % 60) + "\" y=\"" + std::to_string(i % 44) +
                "\" width=\"4\" height=\"4\" fill=\"#" + (i % 2 ? "c08030" : "3080c0") +
                "\" style=\"mix-blend-mode:" + kModes[i % 5] + "\"/>";
    }
    for (int i = 0; i < nested; ++i) body += "</g>";
    return Drawing(body);
}

// Repeats one selector as a comma list in a single rule, above a rectangle inside many groups. The
// group text is also used in the closing tag, so it must be a bare element name.
std::string DescendantSheet(const std::string& selector, int rules, const std::string& group,
                            int nested) {
    std::string sheet = "<style>";
    for (int i = 0; i < rules; ++i) sheet += (i ? "," : "") + selector;
    sheet += "{fill:red}</style>";
    std::string groups;
    for (int i = 0; i < nested; ++i) groups += "<" + group + ">";
    groups += "<g><rect width=\"64\" height=\"48\"/></g>";
    for (int i = 0; i < nested; ++i) groups += "</" + group + ">";
    return Drawing(sheet + groups);
}

std::string LinkedPictures(const std::vector<std::string>& references) {
    std::string body;
    for (const std::string& reference : references)
        body += "<image width=\"64\" height=\"48\" href=\"" + reference + "\"/>";
    return Drawing(body);
}

}  // namespace tests::svgfiles

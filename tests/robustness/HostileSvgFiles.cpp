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

namespace {
// `text` `count` times.
std::string Repeated(const std::string& text, int count) {
    std::string out;
    out.reserve(text.size() * size_t(count));
    for (int i = 0; i < count; ++i) out += text;
    return out;
}
}  // namespace

std::string ManyAttributes(int count, int uses) {
    std::string rect = "<rect id=\"r\" width=\"64\" height=\"48\"";
    for (int i = 0; i < count; ++i) rect += " a" + std::to_string(i) + "=\"\"";
    return Drawing("<defs>" + rect + " a0=\"again\"/></defs><use href=\"#r\"/>" +
                   Repeated("<use href=\"#r\"/>", uses - 1));
}

std::string ManyEntities(int declared, int references) {
    std::string doctype = "<!DOCTYPE svg [";
    for (int i = 0; i < declared; ++i) doctype += "<!ENTITY e" + std::to_string(i) + " \"x\">";
    std::string text;
    for (int i = 0; i < references; ++i) text += "&e" + std::to_string(i % declared) + ";";
    return doctype + "]>" + Drawing("<g>" + text + "</g><rect width=\"64\" height=\"48\"/>");
}

std::string EntityExpansion(int bytes, int references) {
    return "<!DOCTYPE svg [<!ENTITY e \"" + std::string(size_t(bytes), 'x') + "\">]>" +
           Drawing("<g>" + Repeated("&e;", references) + "</g><rect width=\"64\" height=\"48\"/>");
}

std::string LanguageRules(int rules, int depth, int attributes) {
    std::string sheet = "<style>";
    for (int i = 0; i < rules; ++i) sheet += (i ? ",:lang(x" : ":lang(x") + std::to_string(i) + ")";
    std::string group = "<g";
    for (int i = 0; i < attributes; ++i) group += " a" + std::to_string(i) + "=\"\"";
    return Drawing(sheet + "{fill:red}</style>" + Repeated(group + ">", depth) +
                   "<rect width=\"64\" height=\"48\"/>" + Repeated("</g>", depth));
}

std::string AttributeSelectors(const std::string& op, int rules, int elements, int valueBytes,
                               int patternBytes) {
    const std::string pattern = std::string(size_t(patternBytes - 1), 'a') + "b";
    std::string sheet = "<style>";
    for (int i = 0; i < rules; ++i)
        sheet += std::string(i ? "," : "") + "[k" + op + "=\"" + pattern + "\"]";
    return "<!DOCTYPE svg [<!ENTITY v \"" + std::string(size_t(valueBytes), 'a') + "\">]>" +
           Drawing(sheet + "{fill:red}</style>" +
                   Repeated("<rect k=\"&v;\" width=\"1\" height=\"1\"/>", elements));
}

std::string ClassRules(int classes) {
    std::string sheet = "<style>", list;
    for (int i = 0; i < classes; ++i) {
        sheet += ".c" + std::to_string(i) + "{fill:red}";
        list += (i ? " c" : "c") + std::to_string(i);
    }
    return Drawing(sheet + "</style><rect class=\"" + list + "\" width=\"64\" height=\"48\"/>");
}

std::string AncestorClassLists(int depth, int classes) {
    const std::string group = "<g class=\"" + Repeated("a ", classes) + "\">";
    return Drawing("<style>.q g{fill:red}</style>" + Repeated(group, depth) +
                   "<rect width=\"64\" height=\"48\"/>" + Repeated("</g>", depth));
}

std::string StyleAttribute(const std::string& declaration, int count) {
    return Drawing("<rect style=\"" + Repeated(declaration, count) +
                   "\" width=\"64\" height=\"48\"/>");
}

std::string SharedDeclarations(int selectors, int declarations) {
    std::string list;
    for (int i = 0; i < selectors; ++i) list += (i ? ",r" : "r") + std::to_string(i);
    return Drawing("<style>" + list + "{" + Repeated("fill:red;", declarations) +
                   "}</style><rect width=\"64\" height=\"48\"/>");
}

std::string AtRules(int count) {
    return Drawing("<style>" + Repeated("@a;", count) +
                   "rect{fill:red}</style><rect width=\"64\" height=\"48\"/>");
}

std::string LongSelector(int compounds) {
    return Drawing("<style>" + Repeated("a ", compounds) +
                   "rect{fill:red}</style><rect width=\"64\" height=\"48\"/>");
}

std::string RasterPictures(const std::vector<uint8_t>& picture, int count) {
    const std::string image = "<image width=\"64\" height=\"48\" href=\"data:image/png;base64," +
                              Base64(picture) + "\"/>";
    std::string body;
    for (int i = 0; i < count; ++i) body += image;
    return Drawing(body);
}

namespace {

// The deflate stream of `zlib` in a gzip member whose trailer holds `crc` and `length`.
std::vector<uint8_t> GzipMember(const std::vector<uint8_t>& zlib, uint32_t crc, uint32_t length) {
    std::vector<uint8_t> gzip{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
    if (zlib.size() > 6) gzip.insert(gzip.end(), zlib.begin() + 2, zlib.end() - 4);
    for (uint32_t v : {crc, length})
        for (int k = 0; k < 4; ++k) gzip.push_back(uint8_t(v >> (8 * k)));
    return gzip;
}

std::string SvgPictureImage(const std::vector<uint8_t>& bytes, const std::string& attributes) {
    return "<image " + attributes +
           " width=\"64\" height=\"48\" href=\"data:image/svg+xml;base64," + Base64(bytes) + "\"/>";
}

}  // namespace

std::string GzipPictureBombs(size_t inflated, int count) {
    const std::string image =
        SvgPictureImage(GzipMember(tests::tiff::DeflatedZeros(inflated), 0, 0), "");
    std::string body;
    for (int i = 0; i < count; ++i) body += image;
    return Drawing(body);
}

std::string GzipPictureClaimingLength(uint32_t claimed, int uses) {
    const std::string text = "<svg/>";
    const std::vector<uint8_t> zlib =
        tests::tiff::Deflated(std::vector<uint8_t>(text.begin(), text.end()));
    std::string body = SvgPictureImage(GzipMember(zlib, 0, claimed), "id=\"p\"");
    for (int i = 1; i < uses; ++i) body += "<use href=\"#p\"/>";
    return Drawing(body);
}

std::string FilterOffsets(const std::string& dx, const std::string& dy,
                          const std::string& transform) {
    const std::string d = "dx=\"" + dx + "\" dy=\"" + dy + "\"";
    return Drawing("<filter id=\"o\"><feOffset " + d +
                   "/></filter><filter id=\"s\"><feDropShadow " + d +
                   " stdDeviation=\"1\"/></filter><g transform=\"" + transform +
                   "\"><rect width=\"30\" height=\"30\" filter=\"url(#o)\"/>"
                   "<rect x=\"32\" width=\"30\" height=\"30\" filter=\"url(#s)\"/></g>");
}

std::string FilteredRects(const std::string& primitives, int count) {
    std::string body =
        "<filter id=\"f\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">" + primitives + "</filter>";
    for (int i = 0; i < count; ++i)
        body += "<rect width=\"64\" height=\"48\" fill=\"#3080c0\" filter=\"url(#f)\"/>";
    return Drawing(body);
}

std::string UseFanOut(const std::string& shape, int fan, int levels) {
    std::string body = "<defs>" + shape;
    for (int level = 1; level <= levels; ++level) {
        body += "<g id=\"s" + std::to_string(level) + "\">";
        for (int i = 0; i < fan; ++i) body += "<use href=\"#s" + std::to_string(level - 1) + "\"/>";
        body += "</g>";
    }
    return Drawing(body + "</defs><use href=\"#s" + std::to_string(levels) + "\"/>");
}

std::string PictureAndNestedLayers(const std::vector<uint8_t>& picture, int depth, int width,
                                   int height) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    std::string body = "<image width=\"" + w + "\" height=\"" + h +
                       "\" href=\"data:image/bmp;base64," + Base64(picture) + "\"/>";
    for (int i = 0; i < depth; ++i)
        body += "<g opacity=\"0.9\"><rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#" +
                (i % 2 ? "c08030" : "3080c0") + "\"/>";
    for (int i = 0; i < depth; ++i) body += "</g>";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\">" +
           body + "</svg>";
}

}  // namespace tests::svgfiles

#include "BuildImages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "BuildViewports.h"
#include "Path.h"

namespace svg {

namespace {

// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts both the standard and the URL-safe alphabet, even mixed in one text.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// Gathers six bits a character and writes three bytes for every four. White space is skipped and
// padding may be left out, but a character after '=' is an error. Bytes are appended, so the
// caller clears `out` first.
bool DecodeBase64(const char* p, const char* end, std::vector<char>* out) {
    uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        const int v = Base64Value(c);
        if (v < 0 || padded) return false;
        bits = (bits << 6) | uint32_t(v);
        if (++count == 4) {
            out->push_back(char(bits >> 16));
            out->push_back(char(bits >> 8));
            out->push_back(char(bits));
            bits = 0;
            count = 0;
        }
    }
    // A single leftover character holds six bits, too few for a byte. Two hold 12 bits, of which
    // the top 8 count; three hold 18 bits for two bytes. "TWE" gives 79236, and shifting by 10 and
    // by 2 yields the bytes 77 and 97, "Ma".
    if (count == 1) return false;
    if (count == 2) out->push_back(char(bits >> 4));
    if (count == 3) {
        out->push_back(char(bits >> 10));
        out->push_back(char(bits >> 2));
    }
    return true;
}

// What the bytes hold, whatever the media type says: SVG (plain or gzip-compressed) or
// something for the raster decoder.
bool LooksLikeSvg(const std::vector<char>& bytes, const std::string& mediaType) {
    if (mediaType == "image/svg+xml") return true;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // A gzip header is taken to be compressed SVG. Otherwise a UTF-8 byte order mark and white
    // space are passed over, and the first character must be '<'.
    if (n >= 2 && b[0] == 0x1f && b[1] == 0x8b) return true;
    size_t i = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    while (i < n && std::isspace(b[i])) ++i;
    return i < n && b[i] == '<';
}

// Converts straight RGBA to premultiplied in place.
void Premultiply(std::vector<uint8_t>* rgba) {
    // Adding 127 before dividing rounds to nearest: 200 at alpha 128 is (25600 + 127) / 255 = 100.
    // Alpha itself is not changed.
    for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
        const uint32_t a = (*rgba)[i + 3];
        for (size_t k = 0; k < 3; ++k) (*rgba)[i + k] = uint8_t(((*rgba)[i + k] * a + 127) / 255);
    }
}

// What the drawing's picture budget has left.
size_t PictureBytesLeft(const BuildContext& context) {
    return kMaxPictureBytes - *context.pictures.pictureBytes;
}

// Counts `bytes` of picture against the drawing's budget.
bool TakePictureBytes(BuildContext& context, size_t bytes) {
    if (bytes > PictureBytesLeft(context)) return false;
    *context.pictures.pictureBytes += bytes;
    return true;
}

// The picture's bytes as the element names them; false when there are none to read.
bool LoadBytes(const BuildContext& context, const std::string& href, std::string* mediaType,
               std::vector<char>* bytes) {
    if (StartsWithNoCase(href, "data:")) return DecodeDataUri(href, mediaType, bytes);
    // A '#' href names an element of the document, not a file. The media type is left alone for
    // linked files, so LooksLikeSvg judges them by their bytes.
    if (!context.pictures.readLinkedFile || href.empty() || href[0] == '#') return false;
    std::string reference;
    if (!PercentDecode(href, &reference)) return false;
    return context.pictures.readLinkedFile(reference, bytes);
}

// Applies `p` after every matrix that maps to drawing pixels in `node` and its clips; clips
// shared within the tree stay shared (`done` maps each to its moved copy).
std::shared_ptr<const ClipPath> MoveClip(
    const std::shared_ptr<const ClipPath>& clip, const Matrix& p,
    std::unordered_map<const ClipPath*, std::shared_ptr<const ClipPath>>* done) {
    if (!clip) return nullptr;
    auto found = done->find(clip.get());
    if (found != done->end()) return found->second;
    // Works on a copy, since the original is const and may be shared. The copy is shallow, so the
    // clips it points to are replaced by their moved copies in turn.
    auto moved = std::make_shared<ClipPath>(*clip);
    for (ClipShape& s : moved->shapes) {
        s.matrix = p * s.matrix;
        s.clip = MoveClip(s.clip, p, done);
    }
    moved->clip = MoveClip(clip->clip, p, done);
    (*done)[clip.get()] = moved;
    return moved;
}

// Unlike the clips, shapes are changed in place, so the node must belong to the caller. Calling it
// twice on a node would apply `p` twice.
void MoveNode(Node* node, const Matrix& p,
              std::unordered_map<const ClipPath*, std::shared_ptr<const ClipPath>>* done) {
    if (node->shape) node->shape->matrix = p * node->shape->matrix;
    node->clip = MoveClip(node->clip, p, done);
    for (Node& child : node->children) MoveNode(&child, p, done);
}

// A copy of the tree: its shapes copied, what they share (paints, clips, masks, filters) shared.
Node CopyNode(const Node& node) {
    Node copy;
    if (node.shape) copy.shape = std::make_unique<Shape>(*node.shape);
    copy.children.reserve(node.children.size());
    for (const Node& child : node.children) copy.children.push_back(CopyNode(child));
    copy.opacity = node.opacity;
    copy.clip = node.clip;
    copy.mask = node.mask;
    copy.blend = node.blend;
    copy.isolate = node.isolate;
    copy.filter = node.filter;
    return copy;
}

// Counts a use of an SVG picture's drawing against this drawing's limits of elements and points.
bool CountPictureUse(BuildContext& context, const BuildResult& picture) {
    context.elements += picture.elements;
    if (context.elements > context.limits.maxElements)
        return context.Fail("too many elements after <use> expansion");
    context.totalPoints += picture.points;
    if (context.totalPoints > context.limits.maxTotalPoints)
        return context.Fail("the drawing has too many points");
    return true;
}

// An SVG picture: its drawing built as part of this one (so it stays sharp at any scale), its
// own size in `*size`. Its elements count against this drawing's limit.
bool BuildSvgPicture(BuildContext& context, const std::vector<char>& bytes, BuildResult* picture) {
    if (context.pictures.nesting + 1 > kMaxPictureNesting) return false;
    ParseOptions options;
    options.dpi = context.dpi;
    options.languages = context.languages;
    PictureSources nested;
    nested.decode = context.pictures.decode;  // Linked files of a picture are never read.
    nested.nesting = context.pictures.nesting + 1;
    nested.pictureBytes = context.pictures.pictureBytes;
    return ParseDrawing(bytes.data(), bytes.size(), options, nested, picture, nullptr) &&
           picture->width > 0 && picture->height > 0;
}

// A raster picture, refused by the decoder before decoding when it would not fit what the
// budget has left.
bool DecodeRasterPicture(BuildContext& context, const std::vector<char>& bytes, bool smooth,
                         Image* image) {
    if (!context.pictures.decode) return false;
    Picture picture;
    const size_t left = PictureBytesLeft(context);
    if (!context.pictures.decode(bytes.data(), bytes.size(), left, &picture)) return false;
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return false;
    if (!TakePictureBytes(context, picture.rgba.size())) return false;
    image->width = picture.width;
    image->height = picture.height;
    image->rgba = std::move(picture.rgba);
    image->smooth = smooth;
    Premultiply(&image->rgba);
    return true;
}

// Reads and decodes or builds the picture, as LoadPicture but for the first use of an element.
std::shared_ptr<const LoadedPicture> ReadPicture(BuildContext& context, const std::string& href,
                                                 bool smooth) {
    std::string mediaType;
    std::vector<char> bytes;
    if (!LoadBytes(context, href, &mediaType, &bytes) || bytes.empty()) return nullptr;
    if (!TakePictureBytes(context, bytes.size())) return nullptr;
    auto picture = std::make_shared<LoadedPicture>();
    picture->isSvg = LooksLikeSvg(bytes, mediaType);
    if (picture->isSvg) {
        if (!BuildSvgPicture(context, bytes, &picture->svg)) return nullptr;
        picture->width = picture->svg.width;
        picture->height = picture->svg.height;
        return picture;
    }
    auto image = std::make_shared<Image>();
    if (!DecodeRasterPicture(context, bytes, smooth, image.get())) return nullptr;
    picture->width = float(image->width);
    picture->height = float(image->height);
    picture->image = std::move(image);
    return picture;
}

// A width or height attribute: its length, or NaN for auto (missing, "auto" or unparsable).
float SideOrAuto(const BuildContext& context, const XmlElement& e, const char* name, Axis axis) {
    return context.Len(e, name, axis, std::nanf(""));
}

}  // namespace

bool PercentDecode(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the end
        // fails. A '+' is kept as it is.
        if (i + 2 >= text.size()) return false;
        const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

bool DecodeDataUri(const std::string& uri, std::string* mediaType, std::vector<char>* bytes) {
    if (!StartsWithNoCase(uri, "data:")) return false;
    const size_t comma = uri.find(',');
    if (comma == std::string::npos) return false;
    // White space is dropped and letters are lowered, so "image/PNG; BASE64" becomes
    // "image/png;base64". The base64 mark counts only at the very end, and the media type is what
    // stands before the first ';', possibly nothing.
    std::string header;
    for (size_t i = 5; i < comma; ++i)
        if (!std::isspace(static_cast<unsigned char>(uri[i])))
            header.push_back(char(std::tolower(static_cast<unsigned char>(uri[i]))));
    const bool base64 = header.size() >= 7 && header.compare(header.size() - 7, 7, ";base64") == 0;
    *mediaType = header.substr(0, header.find(';'));
    bytes->clear();
    if (base64) return DecodeBase64(uri.data() + comma + 1, uri.data() + uri.size(), bytes);
    std::string decoded;
    if (!PercentDecode(uri.substr(comma + 1), &decoded)) return false;
    bytes->assign(decoded.begin(), decoded.end());
    return true;
}

// A plain href wins over xlink:href even when it is empty. Surrounding white space is removed, so
// callers can test the first character for '#'.
std::string ImageHref(const XmlElement& e) {
    const std::string* hrefAttribute = e.Attribute("href");
    if (!hrefAttribute) hrefAttribute = e.Attribute("xlink:href");
    if (!hrefAttribute) return std::string();
    std::string href = *hrefAttribute;
    while (!href.empty() && std::isspace(static_cast<unsigned char>(href.back()))) href.pop_back();
    size_t lead = 0;
    while (lead < href.size() && std::isspace(static_cast<unsigned char>(href[lead]))) ++lead;
    href.erase(0, lead);
    return href;
}

bool LoadPicture(BuildContext& context, const XmlElement& e, const std::string& href, bool smooth,
                 LoadedPicture* picture) {
    const auto key = std::make_pair(&e, smooth);
    auto found = context.loadedPictures.find(key);
    if (found == context.loadedPictures.end())
        found = context.loadedPictures.emplace(key, ReadPicture(context, href, smooth)).first;
    const LoadedPicture* loaded = found->second.get();
    if (!loaded) return false;
    picture->isSvg = loaded->isSvg;
    picture->width = loaded->width;
    picture->height = loaded->height;
    if (!loaded->isSvg) {
        picture->image = loaded->image;
        return true;
    }
    if (!CountPictureUse(context, loaded->svg)) return false;
    picture->svg.tree = std::make_unique<RenderTree>();
    picture->svg.tree->root = CopyNode(loaded->svg.tree->root);
    picture->svg.width = loaded->svg.width;
    picture->svg.height = loaded->svg.height;
    return true;
}

void PlacePicture(LoadedPicture&& picture, float x, float y, float w, float h,
                  const AspectRatio& ar, const Matrix& m, Node* node) {
    const float iw = picture.width, ih = picture.height;
    const float viewBox[4] = {0, 0, iw, ih};
    const Matrix place = Matrix::Translate(x, y) * ViewBoxMatrix(viewBox, ar, w, h);

    Node drawn;
    if (picture.isSvg) {
        std::unordered_map<const ClipPath*, std::shared_ptr<const ClipPath>> done;
        drawn = std::move(picture.svg.tree->root);
        MoveNode(&drawn, m * place, &done);
    } else {
        // The shape's user space is the picture's pixels (the image's own toUser).
        auto shape = std::make_unique<Shape>();
        AddRect(&shape->path, 0, 0, iw, ih, 0, 0);
        shape->matrix = m * place;
        shape->fill.kind = Paint::kImage;
        shape->fill.image = std::move(picture.image);
        drawn.shape = std::move(shape);
    }
    // The box clips what overflows it: a sliced picture, or an SVG picture's content outside
    // its own viewport.
    if ((ar.slice && !ar.none) || picture.isSvg) {
        Node clipped;
        clipped.clip = ViewportClip(w, h, m * Matrix::Translate(x, y));
        clipped.children.push_back(std::move(drawn));
        *node = std::move(clipped);
    } else {
        *node = std::move(drawn);
    }
}

bool BuildImage(BuildContext& context, const XmlElement& e, const ComputedStyle& style,
                const Matrix& m, Node* node) {
    if (!style.visible) return false;
    const std::string href = ImageHref(e);
    if (href.empty()) return false;

    const float x = context.Len(e, "x", Axis::kX, 0), y = context.Len(e, "y", Axis::kY, 0);
    float w = SideOrAuto(context, e, "width", Axis::kX);
    float h = SideOrAuto(context, e, "height", Axis::kY);
    if (w <= 0 || h <= 0) return false;  // Zero or negative sizes draw nothing; NaN is auto.

    LoadedPicture picture;
    if (!LoadPicture(context, e, href, style.smoothImages, &picture)) return false;
    const AspectRatio ar = ParseAspectRatio(e.Attribute("preserveAspectRatio"));
    // The picture's own size in user units.
    const float iw = picture.width, ih = picture.height;
    // Auto sides: the picture's own size, or the given side's at the picture's ratio.
    if (std::isnan(w) && std::isnan(h)) {
        w = iw;
        h = ih;
    } else if (std::isnan(w)) {
        w = h * iw / ih;
    } else if (std::isnan(h)) {
        h = w * ih / iw;
    }
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) return false;
    PlacePicture(std::move(picture), x, y, w, h, ar, m, node);
    return true;
}

}  // namespace svg

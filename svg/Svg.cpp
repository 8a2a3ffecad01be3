// The public entry point: parse from memory.
#include "Svg.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Builder.h"
#include "inflater/Gunzip.h"
#include "RenderTree.h"
#include "Xml.h"

namespace svg {

// Takes over the tree, which must not be null, since tree() dereferences it.
Drawing::Drawing(std::unique_ptr<RenderTree> tree) : tree_(std::move(tree)) {}
// Defined here, where RenderTree.h is included, because Svg.h only forward-declares RenderTree and
// unique_ptr needs the complete type to delete it.
Drawing::~Drawing() = default;

namespace {
void SetError(std::string* error, const char* text) {
    if (error) *error = text;
}
}  // namespace

// The default options hold a string, so even making them may run out of memory.
std::unique_ptr<Drawing> ParseSvg(const char* data, size_t size, float dpi, std::string* error) {
    try {
        ParseOptions options;
        options.dpi = dpi;
        return ParseSvg(data, size, options, error);
    } catch (...) {
        SetError(error, "out of memory");
        return nullptr;
    }
}

std::unique_ptr<Drawing> ParseSvg(const char* data, size_t size, const ParseOptions& options,
                                  std::string* error) {
    try {
        // The function objects are copied inside the try, as copying them can allocate and throw.
        PictureSources pictures;
        pictures.decode = options.decodePicture;
        pictures.readLinkedFile = options.readLinkedFile;
        BuildResult result;
        // ParseDrawing has already put the reason in `error` when it returns false.
        if (!ParseDrawing(data, size, options, pictures, &result, error)) return nullptr;
        auto drawing = std::make_unique<Drawing>(std::move(result.tree));
        drawing->width = result.width;
        drawing->height = result.height;
        return drawing;
    } catch (...) {
        SetError(error, "out of memory");
        return nullptr;
    }
}

bool ParseDrawing(const char* data, size_t size, const ParseOptions& options,
                  const PictureSources& pictures, BuildResult* out, std::string* error) {
    try {
        const float dpi = options.dpi;
        if (!data && size) {
            SetError(error, "no data");
            return false;
        }
        if (!(dpi > 0) || !std::isfinite(dpi)) {
            SetError(error, "bad DPI");
            return false;
        }
        // A compressed drawing (.svgz) is inflated first, within its own limit; a picture of
        // another drawing within what the picture budget has left, which the bytes it inflated
        // to count against, whether they turn out sound or not.
        std::vector<char> inflated;
        if (data && inflater::IsGzip(reinterpret_cast<const uint8_t*>(data), size)) {
            size_t* charged = pictures.pictureBytes;
            const size_t limit = charged ? std::min(kMaxInflatedBytes, kMaxPictureBytes - *charged)
                                         : kMaxInflatedBytes;
            const bool sound =
                inflater::Gunzip(reinterpret_cast<const uint8_t*>(data), size, limit, &inflated);
            if (charged) *charged += std::min(inflated.size(), limit);
            if (!sound) {
                SetError(error, "damaged or oversized gzip data");
                return false;
            }
            data = inflated.data();
            size = inflated.size();
        }
        std::unique_ptr<XmlElement> root = ParseXml(data, size, XmlLimits{}, error);
        if (!root) return false;
        return BuildRenderTree(*root, dpi, options.languages, BuildLimits{}, out, error, pictures);
    } catch (const std::bad_alloc&) {
        SetError(error, "out of memory");
        return false;
    } catch (...) {
        SetError(error, "unexpected failure");
        return false;
    }
}

}  // namespace svg

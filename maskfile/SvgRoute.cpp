// SVG route of the mask-file loader: read the file, parse it at 96 DPI, size the raster so that it
// covers the viewport (ComputeSvgRasterSize) and rasterise the drawing into it, straight alpha.
#include <memory>
#include <new>
#include <string>

#include "maskfile/LinkedFile.h"
#include "maskfile/MaskFile.h"
#include "maskfile/Utf8File.h"
#include "svg/Svg.h"

namespace maskfile {

// Bytes a drawing reads from its linked files count against its pictures' budget.
static_assert(kMaxLinkedBytesPerDrawing >= svg::kMaxPictureBytes,
              "a drawing can read the linked files it can hold");

namespace {

// Notes one linked file left out, within kMaxRefusedLinkNotes lines.
void NoteRefusal(std::vector<std::string>* notes, const std::string& reference,
                 const std::string& why) {
    if (!notes || notes->size() > kMaxRefusedLinkNotes) return;
    try {
        if (notes->size() == kMaxRefusedLinkNotes)
            notes->push_back("more linked files left out");
        else
            notes->push_back(reference + ": " + why);
    } catch (...) {
        // Out of memory: the note is lost, the drawing is not.
    }
}

bool Fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

bool Rasterise(const std::string& path, float viewportWidth, float viewportHeight,
               std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
               std::vector<std::string>* refusedLinks, std::string* reason) {
    std::vector<char> bytes;
    std::string error;
    if (!ReadWholeFile(path, kMaxSvgFileBytes, bytes, &error)) return Fail(reason, error);
    svg::ParseOptions options;
    options.decodePicture = [](const char* data, size_t size, size_t maxBytes,
                               svg::Picture* picture) {
        int32_t w = 0, h = 0;
        if (!DecodeRasterBytes(data, size, picture->rgba, w, h, nullptr, maxBytes)) return false;
        picture->width = w;
        picture->height = h;
        return true;
    };
    LinkedFiles linkedFiles(path);
    options.readLinkedFile = [&linkedFiles, refusedLinks](const std::string& reference,
                                                          std::vector<char>* linked) {
        try {
            std::string why;
            if (linkedFiles.Read(reference, linked, &why)) return true;
            NoteRefusal(refusedLinks, reference, why);
        } catch (...) {
            // Out of memory while noting the reason: the picture is left out all the same.
        }
        return false;
    };
    std::unique_ptr<svg::Drawing> drawing =
        svg::ParseSvg(bytes.data(), bytes.size(), options, &error);
    if (!drawing) return Fail(reason, "SVG: " + error);
    const float w = drawing->width, h = drawing->height;
    if (!(w > 0.0f) || !(h > 0.0f)) return Fail(reason, "SVG: the drawing has no size");
    const SvgRasterSize size = ComputeSvgRasterSize(w, h, viewportWidth, viewportHeight);
    if (size.width <= 0 || size.height <= 0) return Fail(reason, "SVG: the drawing has no size");
    pixels.assign(size_t(size.width) * size_t(size.height) * 4, 0);
    svg::Rasteriser rasteriser(0.25f, 0.01f);
    if (!rasteriser.Rasterise(*drawing, 0.0f, 0.0f, size.scale, pixels.data(), size.width,
                              size.height, size.width * 4, &error))
        return Fail(reason, "SVG: " + error);
    width = size.width;
    height = size.height;
    return true;
}

}  // namespace

bool RasteriseSvgFile(const std::string& path, float viewportWidth, float viewportHeight,
                      std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                      std::vector<std::string>* refusedLinks, std::string* reason) {
    width = 0;
    height = 0;
    bool ok = false;
    try {
        ok = Rasterise(path, viewportWidth, viewportHeight, pixels, width, height, refusedLinks,
                       reason);
    } catch (...) {
        ok = false;
        if (reason) reason->clear();  // out of memory: a reason would need memory too
    }
    if (!ok) {
        pixels.clear();
        width = 0;
        height = 0;
    }
    return ok;
}

}  // namespace maskfile

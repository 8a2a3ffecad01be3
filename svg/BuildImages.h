// <image>: the picture from a data: URI or a linked file (through the caller's reader), decoded
// by the caller's decoder, or for SVG pictures parsed by this library and built into the drawing
// as vector content; placed by x, y, width, height (auto sizes from the picture) and
// preserveAspectRatio. Allocates the picture's pixels and, for SVG pictures, their render tree.
#pragma once

#include <string>
#include <vector>

#include "BuildContext.h"
#include "BuildViewports.h"
#include "RenderTree.h"

namespace svg {

// Fills `node` with the picture of the <image> element `e`, drawn with matrix `m` (its transform
// included). False, with `node` untouched, when nothing is drawn: hidden, a size that is not
// positive, or no picture (see LoadPicture).
bool BuildImage(BuildContext& context, const XmlElement& e, const ComputedStyle& style,
                const Matrix& m, Node* node);

// A picture read and decoded but not yet placed: an SVG picture's drawing, or a raster picture's
// premultiplied pixels (with its sampling); its own size in user units (pixels for raster
// pictures).
struct LoadedPicture {
    bool isSvg = false;
    BuildResult svg;
    std::shared_ptr<const Image> image;
    float width = 0, height = 0;
};

// The trimmed `href` (or `xlink:href`) of a picture element; empty when there is none.
std::string ImageHref(const XmlElement& e);

// The picture `href` names for the picture element `e` (a data: URI, or a linked file through
// the caller's reader), decoded (sampled bilinearly when `smooth`) or built. Each element loads
// its picture once per drawing: its later uses (through <use>) share the raster pixels, get a
// copy of the SVG drawing (its elements and points counted again against the drawing's limits)
// or, when it failed, fail at once. False when there is no picture, it cannot be read or decoded,
// the link is refused, SVG pictures nest more than kMaxPictureNesting deep, or the picture does
// not fit what kMaxPictureBytes has left: the bytes read, inflated and decoded count against it,
// and a raster picture is refused by its declared size before it is decoded. Allocates the
// picture.
bool LoadPicture(BuildContext& context, const XmlElement& e, const std::string& href, bool smooth,
                 LoadedPicture* picture);

// Fills `node` with `picture` fitted into the box (x, y, w, h), w and h positive, by `ar` in the
// user space that `m` maps to drawing pixels. What overflows the box is clipped for sliced and
// SVG pictures. Moves the picture into `node`.
void PlacePicture(LoadedPicture&& picture, float x, float y, float w, float h,
                  const AspectRatio& ar, const Matrix& m, Node* node);

// The bytes of a data: URI ("data:[type][;base64],data", base64 with any white space, or
// percent-encoded) and its media type lower-cased, without parameters. False when `uri` is not
// a data: URI or its data is malformed.
bool DecodeDataUri(const std::string& uri, std::string* mediaType, std::vector<char>* bytes);

// `text` with %XX escapes undone; false when an escape is malformed.
bool PercentDecode(const std::string& text, std::string* out);

}  // namespace svg

// <image>: the picture from a data: URI or a linked file (through the caller's reader), decoded
// by the caller's decoder, or for SVG pictures parsed by this library and built into the drawing
// as vector content; placed by x, y, width, height (auto sizes from the picture) and
// preserveAspectRatio. Allocates the picture's pixels and, for SVG pictures, their render tree.
#pragma once

#include <string>
#include <vector>

#include "BuildContext.h"
#include "RenderTree.h"

namespace svg {

// Fills `node` with the picture of the <image> element `e`, drawn with matrix `m` (its transform
// included). False, with `node` untouched, when nothing is drawn: hidden, a size that is not
// positive, no picture, a picture that cannot be read or decoded, a refused link, SVG pictures
// nested more than kMaxPictureNesting deep, or decoded pictures past kMaxPictureBytes in all.
bool BuildImage(BuildContext& context, const XmlElement& e, const ComputedStyle& style,
                const Matrix& m, Node* node);

// The bytes of a data: URI ("data:[type][;base64],data", base64 with any white space, or
// percent-encoded) and its media type lower-cased, without parameters. False when `uri` is not
// a data: URI or its data is malformed.
bool DecodeDataUri(const std::string& uri, std::string* mediaType, std::vector<char>* bytes);

// `text` with %XX escapes undone; false when an escape is malformed.
bool PercentDecode(const std::string& text, std::string* out);

}  // namespace svg

// Hostile SVG drawings for the hostile-file table and the fuzzing seeds: pictures of <image> that
// lie about their size, inflate past the limit, nest past the limit or spend the picture budget;
// mask chains, blended layers and style sheets at and past their limits; linked pictures the
// path rule refuses. Every drawing is 64 x 48 user units, so the plug-in rasterises it to the
// 64 x 48 viewport of the tests. Each returns the whole file; none touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tests::svgfiles {

// The bytes in base64 (with padding), as data: URIs carry them.
std::string Base64(const std::vector<uint8_t>& bytes);

// A 64 x 48 drawing holding `body`.
std::string Drawing(const std::string& body);

// An <image> drawing the raster file `picture` from a data: URI, `uses` times in all (the image
// once and `uses - 1` <use> elements of it, each decoded and counted anew).
std::string RasterPicture(const std::vector<uint8_t>& picture, int uses = 1);

// An <image> of a gzip-compressed SVG picture whose stream inflates to `inflated` zero bytes.
std::string GzipPictureBomb(size_t inflated);

// SVG pictures inside SVG pictures, `depth` deep below the drawing; the innermost draws a rect.
std::string NestedSvgPictures(int depth);

// A rect masked by a mask whose content is masked by the next, `depth` masks in all.
std::string MaskChain(int depth);

// `count` blended rects side by side inside `nested` isolated, blended groups.
std::string BlendedLayers(int count, int nested);

// A sheet of `selector` repeated `rules` times as one rule's list (each a rule of its own), over
// `nested` `group` elements one inside the other around a <g> holding a rect.
std::string DescendantSheet(const std::string& selector, int rules, const std::string& group,
                            int nested);

// <image> elements linking to each of `references` (as written in the drawing).
std::string LinkedPictures(const std::vector<std::string>& references);

}  // namespace tests::svgfiles

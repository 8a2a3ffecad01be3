// Hostile SVG drawings for the hostile-file table and the fuzzing seeds: pictures of <image> that
// lie about their size, inflate past the limit, nest past the limit or spend the picture budget;
// mask chains, blended layers and style sheets at and past their limits; linked pictures the
// path rule refuses; filters, pictures and fan-outs that spend a rendering's budgets. Every drawing
// but one that says otherwise is 64 x 48 user units, so the plug-in rasterises it to the 64 x 48
// viewport of the tests (or to 1920 x 1440 for a 1920 x 1080 viewport). Each returns the whole
// file; none touches the file system.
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
// once and `uses - 1` <use> elements of it).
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

// Parsing work: drawings whose size alone is harmless but whose parts meet each other.

// A rect with `count` attributes a0, a1, ... and a0 once more at the end, `uses` times in all
// (the rect once and `uses - 1` <use> elements of it).
std::string ManyAttributes(int count, int uses = 1);

// A DOCTYPE declaring `declared` entities e0, e1, ... (one letter each), and a <g> whose text
// references them `references` times, each in turn.
std::string ManyEntities(int declared, int references);

// One entity of `bytes` letters referenced `references` times in a <g>'s text.
std::string EntityExpansion(int bytes, int references);

// `rules` rules :lang(xN) over `depth` nested groups, each with `attributes` attributes.
std::string LanguageRules(int rules, int depth, int attributes);

// `rules` rules [k OP= "pattern"] over `elements` rects whose k is an entity of `valueBytes`
// letters 'a' (the pattern is `patternBytes - 1` of them and a 'b', so no rule matches).
std::string AttributeSelectors(const std::string& op, int rules, int elements, int valueBytes,
                               int patternBytes);

// A rect of `classes` classes c0, c1, ... and a rule .cN for each.
std::string ClassRules(int classes);

// `depth` nested groups, each of `classes` classes "a", under a rule ".q g".
std::string AncestorClassLists(int depth, int classes);

// A rect whose style="" is `declaration` `count` times.
std::string StyleAttribute(const std::string& declaration, int count);

// One rule of `selectors` type selectors sharing a block of `declarations` declarations.
std::string SharedDeclarations(int selectors, int declarations);

// `count` at-rule statements "@a;" in a sheet.
std::string AtRules(int count);

// A rule whose selector is `compounds` descendant compounds "a".
std::string LongSelector(int compounds);

// `count` <image> elements, each drawing the raster file `picture` from a data: URI of its own.
std::string RasterPictures(const std::vector<uint8_t>& picture, int count);

// `count` <image> elements of gzip-compressed SVG pictures, each inflating to `inflated` zero
// bytes.
std::string GzipPictureBombs(size_t inflated, int count);

// An <image> of a gzip-compressed SVG picture of a few bytes whose trailer claims `claimed`
// bytes, `uses` times in all (the image once and `uses - 1` <use> elements of it).
std::string GzipPictureClaimingLength(uint32_t claimed, int uses);

// A rect moved by feOffset and one shadowed by feDropShadow, both by (dx, dy), inside a group
// with `transform`.
std::string FilterOffsets(const std::string& dx, const std::string& dy,
                          const std::string& transform);

// `count` rects covering the drawing, each filtered by a filter of `primitives` over its box.
std::string FilteredRects(const std::string& primitives, int count);

// `shape`, an element with the id "s0", drawn fan^levels times through `levels` levels of groups
// of `fan` <use> elements each.
std::string UseFanOut(const std::string& shape, int fan, int levels);

// A drawing of `width` x `height` user units: the raster file `picture` as an <image>, then
// `depth` half-transparent groups inside one another, each drawing a rect over the whole
// drawing before the next.
std::string PictureAndNestedLayers(const std::vector<uint8_t>& picture, int depth, int width,
                                   int height);

}  // namespace tests::svgfiles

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

}  // namespace tests::svgfiles

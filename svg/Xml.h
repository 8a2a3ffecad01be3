// A minimal non-validating XML reader producing an element tree. It handles what SVG files in the
// wild contain: comments, CDATA, processing instructions, a DOCTYPE (skipped, internal subset
// included; its internal entities are expanded in attribute values and text), the predefined
// entities and numeric character references, both quote styles and a UTF-8 byte order mark. The
// input is read-only and needs no terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace svg {

struct XmlElement {
    std::string name;  // Qualified name as written, e.g. "svg:rect"; LocalName() strips "svg:".
    // In document order, values with entities decoded; a repeated name keeps its first value.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string text;  // Character data directly inside this element (decoded, CDATA included).
    XmlElement* parent = nullptr;
    size_t indexInParent = 0;
    // Indices into `attributes` ordered by name, which the reader makes for elements of more than
    // kFewAttributes attributes so that a lookup does not scan them all; empty otherwise (and in
    // elements made by hand), when Attribute() scans.
    std::vector<uint32_t> attributesByName;

    // Up to this many attributes are looked up by a scan.
    static constexpr size_t kFewAttributes = 8;

    // The attribute's value, or null. A binary search of attributesByName when it is there, so
    // `attributes` must not change once it is made.
    const std::string* Attribute(const char* key) const;
};

struct XmlLimits {
    size_t maxDepth = 256;
    size_t maxElements = 1000000;
    size_t maxEntityExpansion = size_t(16) << 20;  // Bytes added by declared entities.
    // Entities declared (of different names). Real drawings declare a few dozen; a table of
    // millions costs a cache miss or two for each declaration and reference.
    size_t maxEntities = size_t(1) << 18;
};

// Parses a document; returns its root element, or null with a reason in `*error` for malformed
// XML and past `limits`. Allocates the tree: each element's and attribute's text and a few dozen
// bytes besides, and the table of declared entities while it reads.
std::unique_ptr<XmlElement> ParseXml(const char* data, size_t size, const XmlLimits& limits,
                                     std::string* error);

// Entities declared in the DOCTYPE's internal subset: name to replacement text, both views into
// the document, which must outlive them. Hashed, so that each declaration and each reference
// costs one lookup however many there are.
using XmlEntities = std::unordered_map<std::string_view, std::string_view>;

enum class XmlDecode { kDecoded, kBadReference, kOverBudget };

// Decodes entity and character references in `text` and appends the result to `out`. Declared
// entities are replaced by their text as written (not expanded again, so nesting cannot blow up);
// `budget` bounds the bytes they add. Fails for a malformed reference or an exhausted budget
// (`out` then holds part of the text). An undeclared named entity is kept as written.
XmlDecode DecodeXmlText(const char* text, size_t size, std::string* out,
                        const XmlEntities* entities = nullptr, size_t* budget = nullptr);

}  // namespace svg

// A minimal non-validating XML reader producing an element tree. It handles what SVG files in the
// wild contain: comments, CDATA, processing instructions, a DOCTYPE (skipped, internal subset
// included; its internal entities are expanded in attribute values and text), the predefined
// entities and numeric character references, both quote styles and a UTF-8 byte order mark. The
// input is read-only and needs no terminator.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace svg {

struct XmlElement {
    std::string name;  // Qualified name as written, e.g. "svg:rect"; LocalName() strips "svg:".
    std::vector<std::pair<std::string, std::string>> attributes;  // Values with entities decoded.
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string text;  // Character data directly inside this element (decoded, CDATA included).
    XmlElement* parent = nullptr;
    size_t indexInParent = 0;

    // The attribute's value, or null.
    const std::string* Attribute(const char* key) const;
};

struct XmlLimits {
    size_t maxDepth = 256;
    size_t maxElements = 1000000;
    size_t maxEntityExpansion = size_t(16) << 20;  // Bytes added by declared entities.
};

// Parses a document; returns its root element or null with a reason in `*error`.
std::unique_ptr<XmlElement> ParseXml(const char* data, size_t size, const XmlLimits& limits,
                                     std::string* error);

// Entities declared in the DOCTYPE's internal subset: name to replacement text.
using XmlEntities = std::vector<std::pair<std::string, std::string>>;

// Decodes entity and character references in `text` and appends the result to `out`. Declared
// entities are replaced by their text as written (not expanded again, so nesting cannot blow up);
// `budget` bounds the bytes they add. Returns false for a malformed reference or an exhausted
// budget. An undeclared named entity is kept as written.
bool DecodeXmlText(const char* text, size_t size, std::string* out,
                   const XmlEntities* entities = nullptr, size_t* budget = nullptr);

}  // namespace svg

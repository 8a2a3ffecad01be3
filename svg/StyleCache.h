// Styles and transforms of the elements the builder meets more than once: the content of a <use>,
// a marker, a pattern, a mask or a clip path is built again for every reference, and a referenced
// element's style where it stands in the document is asked for at every reference. What would be
// parsed again is remembered, and what is parsed anyway is counted against a limit.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Css.h"
#include "Matrix.h"
#include "Style.h"
#include "Xml.h"

namespace svg {

class StyleCache {
public:
    // Bytes of declarations read (ComputeStyle's measure) and of transform attributes parsed over
    // one drawing's build; past it styles are no longer computed and Exhausted() is true.
    static constexpr size_t kMaxStyleBytes = size_t(64) << 20;
    // Elements with fewer bytes to read are styled again each time, not remembered.
    static constexpr size_t kMinRememberedBytes = 64;

    explicit StyleCache(const StyleSheet& sheet) : sheet_(sheet) {}
    StyleCache(const StyleCache&) = delete;
    StyleCache& operator=(const StyleCache&) = delete;

    // ComputeStyle(e, parent, sheet); for an element styled again with the same parent style as
    // the last time, that result. Once Exhausted(), the parent's inherited properties only.
    // Allocates the remembered styles of heavy elements styled twice or more.
    ComputedStyle Style(const XmlElement& e, const ComputedStyle& parent);
    // The style `e` has where it stands in the document, computed once per element (and once for
    // each of its ancestors).
    ComputedStyle InDocument(const XmlElement& e);
    // The element's transform attribute; identity when missing or malformed. A long one is parsed
    // once.
    Matrix Transform(const XmlElement& e);

    bool Exhausted() const { return bytes_ > kMaxStyleBytes; }
    // A reason for the failure once Exhausted().
    static std::string ExhaustedReason();

private:
    struct Remembered {
        ComputedStyle parent, style;
    };

    ComputedStyle Compute(const XmlElement& e, const ComputedStyle& parent, size_t* read);

    const StyleSheet& sheet_;
    size_t bytes_ = 0;
    std::unordered_set<const XmlElement*> styledOnce_;
    std::unordered_map<const XmlElement*, Remembered> styles_;
    std::unordered_map<const XmlElement*, ComputedStyle> inDocument_;
    std::unordered_map<const XmlElement*, Matrix> transforms_;
};

}  // namespace svg

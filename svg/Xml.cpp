/*
 * Reads XML text into a tree of XmlElement objects. ParseXml runs a Reader once over the buffer: a
 * single cursor moves forward, and a stack of open elements decides where text and children go.
 * Text and attribute values pass through DecodeXmlText, which looks up the entities gathered from
 * the document's declarations and draws on one expansion budget for the whole document. A syntax
 * error or exceeded limit ends the parse with null, and the part of the tree built so far is
 * dropped.
 */
#include "Xml.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace svg {

// A linear search with exact, case-sensitive names. The result points into this element, so adding
// attributes may invalidate it.
const std::string* XmlElement::Attribute(const char* key) const {
    for (const auto& a : attributes)
        if (a.first == key) return &a.second;
    return nullptr;
}

namespace {

// Example: U+20AC takes the three-byte branch and becomes E2 82 AC. The caller has already ruled
// out surrogates and values above 0x10FFFF, which this does not check.
void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The four white space characters of XML; unlike the value parser's set, form feed is not among
// them.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Defined by what ends a name, so a colon is part of it and a prefixed name such as "xlink:href"
// stays in one piece, as do UTF-8 bytes.
bool IsNameChar(char c) {
    return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

// Works directly on the caller's buffer, which must outlive it and needs no terminator. Good for
// one Parse call, as the cursor, element count and budget are not reset.
class Reader {
public:
    Reader(const char* data, size_t size, const XmlLimits& limits, std::string* error)
        : p_(data),
          end_(data + size),
          limits_(limits),
          error_(error),
          budget_(limits.maxEntityExpansion) {}

    std::unique_ptr<XmlElement> Parse() {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        std::unique_ptr<XmlElement> root;
        // The open elements, innermost last. These pointers do not own: the root and the
        // `children` lists do, and an element's address stays the same when its parent's list
        // grows.
        std::vector<XmlElement*> stack;
        while (p_ < end_) {
            if (*p_ != '<') {
                const char* start = p_;
                SkipTo('<');
                // Text ahead of the root has no element to go to and is passed over without
                // decoding.
                if (!stack.empty() && !DecodeXmlText(start, size_t(p_ - start), &stack.back()->text,
                                                     &entities_, &budget_))
                    return Fail("bad character reference");
                continue;
            }
            // Comments and CDATA must be tested before the plain "<!" below, which would match
            // them too.
            if (StartsWith("<!--")) {
                if (!SkipPast("-->")) return Fail("unterminated comment");
            } else if (StartsWith("<![CDATA[")) {
                p_ += 9;
                const char* start = p_;
                if (!SkipPast("]]>")) return Fail("unterminated CDATA");
                // CDATA is taken literally, with no references decoded. SkipPast has left the
                // cursor behind "]]>", hence the 3.
                if (!stack.empty()) stack.back()->text.append(start, size_t(p_ - 3 - start));
            } else if (StartsWith("<?")) {
                if (!SkipPast("?>")) return Fail("unterminated processing instruction");
            } else if (StartsWith("<!")) {
                if (!SkipDeclaration()) return Fail("unterminated declaration");
            } else if (StartsWith("</")) {
                p_ += 2;
                const char* start = p_;
                while (p_ < end_ && IsNameChar(*p_)) ++p_;
                std::string name(start, size_t(p_ - start));
                while (p_ < end_ && IsSpace(*p_)) ++p_;
                if (p_ >= end_ || *p_ != '>') return Fail("bad end tag");
                ++p_;
                // The empty test comes first, as an end tag may appear before any element is open.
                if (stack.empty() || stack.back()->name != name) return Fail("mismatched end tag");
                stack.pop_back();
                if (stack.empty()) return Finish(std::move(root));
            } else {
                ++p_;
                auto element = std::make_unique<XmlElement>();
                bool selfClosing = false;
                if (!ReadStartTag(element.get(), &selfClosing)) return Fail("bad start tag");
                // Counted over the whole document, the root included.
                if (++elementCount_ > limits_.maxElements) return Fail("too many elements");
                XmlElement* raw = element.get();
                if (stack.empty()) {
                    if (root) return Fail("more than one root element");
                    root = std::move(element);
                } else {
                    // stack.size() is the number of open ancestors, so maxDepth counts levels with
                    // the root: at 3, a grandchild of the root (2 ancestors) is accepted and its
                    // child (3) refused.
                    if (stack.size() >= limits_.maxDepth) return Fail("elements nested too deeply");
                    raw->parent = stack.back();
                    // Taken before the push_back, while the list's size is still the new element's
                    // position.
                    raw->indexInParent = stack.back()->children.size();
                    stack.back()->children.push_back(std::move(element));
                }
                // A self-closing element is never pushed, as no end tag will pop it; when it is
                // the root itself, the document is complete.
                if (!selfClosing)
                    stack.push_back(raw);
                else if (stack.empty())
                    return Finish(std::move(root));
            }
        }
        return Fail(root ? "unclosed element" : "no root element");
    }

private:
    // `error_` may be null. Returning from Parse through here also frees the unfinished tree,
    // which its locals own.
    std::unique_ptr<XmlElement> Fail(const char* why) {
        if (error_) *error_ = std::string("XML: ") + why;
        return nullptr;
    }

    // Called as soon as the root closes. It owns the tree meanwhile, so bad trailing content
    // destroys it.
    std::unique_ptr<XmlElement> Finish(std::unique_ptr<XmlElement> root) {
        // Only comments, processing instructions and white space may follow the root.
        while (p_ < end_) {
            if (IsSpace(*p_)) {
                ++p_;
            } else if (StartsWith("<!--")) {
                if (!SkipPast("-->")) return Fail("unterminated comment");
            } else if (StartsWith("<?")) {
                if (!SkipPast("?>")) return Fail("unterminated processing instruction");
            } else {
                return Fail("content after the root element");
            }
        }
        return root;
    }

    // The length is compared first so that memcmp does not read past the end of the buffer.
    bool StartsWith(const char* s) const {
        const size_t n = std::strlen(s);
        return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    // Leaves the cursor behind the found text, or where it was when there is none.
    bool SkipPast(const char* s) {
        const size_t n = std::strlen(s);
        for (const char* q = p_; size_t(end_ - q) >= n; ++q) {
            if (std::memcmp(q, s, n) == 0) {
                p_ = q + n;
                return true;
            }
        }
        return false;
    }

    // <!DOCTYPE ...> with an optional [internal subset] that may contain quoted '>' characters.
    // General entities declared there are remembered for later references.
    bool SkipDeclaration() {
        p_ += 2;
        int bracket = 0;
        while (p_ < end_) {
            // Entities are looked for only inside the internal subset. ReadEntity may stop early,
            // and the loop then skips the rest of that declaration like other content.
            if (bracket > 0 && StartsWith("<!ENTITY")) {
                p_ += 8;
                ReadEntity();
                continue;
            }
            const char c = *p_++;
            // Quoted strings are skipped whole, so a '>' or ']' inside one neither ends the
            // declaration nor changes the bracket count.
            if (c == '"' || c == '\'') {
                while (p_ < end_ && *p_ != c) ++p_;
                if (p_ >= end_) return false;
                ++p_;
            } else if (c == '[') {
                ++bracket;
            } else if (c == ']') {
                // Within the brackets a '>' closes just an inner declaration; the one after the
                // last ']' ends the DOCTYPE.
                --bracket;
            } else if (c == '>' && bracket <= 0) {
                return true;
            }
        }
        return false;
    }

    // After "<!ENTITY": name and quoted value; parameter and external entities are skipped.
    void ReadEntity() {
        while (p_ < end_ && IsSpace(*p_)) ++p_;
        if (p_ < end_ && *p_ == '%') return;
        const char* nameStart = p_;
        while (p_ < end_ && IsNameChar(*p_)) ++p_;
        std::string name(nameStart, size_t(p_ - nameStart));
        while (p_ < end_ && IsSpace(*p_)) ++p_;
        // An external entity has a keyword such as SYSTEM where the quote is expected, so it ends
        // here and nothing is loaded.
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'') || name.empty()) return;
        const char quote = *p_++;
        const char* valueStart = p_;
        SkipTo(quote);
        // With no closing quote the cursor is at the end, so the caller's loop stops and reports
        // an unterminated declaration.
        if (p_ >= end_) return;
        // The value is kept as written; references inside it are not decoded.
        std::string value(valueStart, size_t(p_ - valueStart));
        ++p_;
        for (const auto& e : entities_)
            if (e.first == name) return;  // The first declaration wins.
        entities_.emplace_back(std::move(name), std::move(value));
    }

    // Expects the cursor just behind '<' and on success leaves it behind the closing '>'.
    bool ReadStartTag(XmlElement* element, bool* selfClosing) {
        const char* start = p_;
        while (p_ < end_ && IsNameChar(*p_)) ++p_;
        if (p_ == start) return false;
        element->name.assign(start, size_t(p_ - start));
        for (;;) {
            while (p_ < end_ && IsSpace(*p_)) ++p_;
            if (p_ >= end_) return false;
            if (*p_ == '>') {
                ++p_;
                return true;
            }
            if (*p_ == '/') {
                // A '/' is accepted only directly before '>'.
                if (end_ - p_ < 2 || p_[1] != '>') return false;
                p_ += 2;
                *selfClosing = true;
                return true;
            }
            const char* nameStart = p_;
            while (p_ < end_ && IsNameChar(*p_)) ++p_;
            // An empty name means a stray character such as '=' or a quote where an attribute
            // should start.
            if (p_ == nameStart) return false;
            std::string name(nameStart, size_t(p_ - nameStart));
            while (p_ < end_ && IsSpace(*p_)) ++p_;
            if (p_ >= end_ || *p_ != '=') return false;
            ++p_;
            while (p_ < end_ && IsSpace(*p_)) ++p_;
            if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return false;
            const char quote = *p_++;
            const char* valueStart = p_;
            SkipTo(quote);
            if (p_ >= end_) return false;
            std::string value;
            // Decoded before the check for a repeated attribute, so a value that is then dropped
            // still uses up budget.
            if (!DecodeXmlText(valueStart, size_t(p_ - valueStart), &value, &entities_, &budget_))
                return false;
            ++p_;
            // A repeated attribute keeps its first value.
            if (!element->Attribute(name.c_str()))
                element->attributes.emplace_back(std::move(name), std::move(value));
        }
    }

    // Moves to the next `c`, or to the end (memchr scans many bytes at a time).
    void SkipTo(char c) {
        const void* found = std::memchr(p_, c, size_t(end_ - p_));
        p_ = found ? static_cast<const char*>(found) : end_;
    }

    const char* p_;
    const char* end_;
    XmlLimits limits_;
    std::string* error_;
    size_t elementCount_ = 0;
    XmlEntities entities_;
    // Bytes that entity replacements may still add, shared by all text and attribute values of the
    // document.
    size_t budget_;
};

}  // namespace

// Appends to `out` rather than replacing it, so an element's text adds up across comments and
// child elements. On failure, `out` may hold the part decoded so far.
bool DecodeXmlText(const char* text, size_t size, std::string* out, const XmlEntities* entities,
                   size_t* budget) {
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        if (!amp) {
            out->append(p, size_t(end - p));
            break;
        }
        out->append(p, size_t(amp - p));
        const char* semi = static_cast<const char*>(std::memchr(amp, ';', size_t(end - amp)));
        // Each '&' needs a ';' within 256 bytes, so a bare one as in "a & b" fails the decode.
        if (!semi || semi - amp > 256) return false;
        const std::string ref(amp + 1, size_t(semi - amp - 1));
        if (ref == "lt")
            out->push_back('<');
        else if (ref == "gt")
            out->push_back('>');
        else if (ref == "amp")
            out->push_back('&');
        else if (ref == "quot")
            out->push_back('"');
        else if (ref == "apos")
            out->push_back('\'');
        else if (ref.size() >= 2 && ref[0] == '#') {
            // Example: "&#x41;" gives ref "#x41", so digits start at index 2 and 4 * 16 + 1 = 65,
            // the letter A. "&#65;" starts at index 1 and gives the same.
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const size_t first = hex ? 2 : 1;
            if (first >= ref.size()) return false;
            uint32_t cp = 0;
            for (size_t i = first; i < ref.size(); ++i) {
                const char c = ref[i];
                uint32_t digit;
                if (c >= '0' && c <= '9')
                    digit = uint32_t(c - '0');
                else if (hex && c >= 'a' && c <= 'f')
                    digit = uint32_t(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F')
                    digit = uint32_t(c - 'A' + 10);
                else
                    return false;
                cp = cp * (hex ? 16 : 10) + digit;
                // Checked after each digit: from at most 0x10FFFF, one more step still fits 32
                // bits, so a long run of digits cannot wrap around to a valid value.
                if (cp > 0x10FFFF) return false;
            }
            // Zero and the surrogate range are not characters in XML.
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            AppendUtf8(cp, out);
        } else {
            const std::string* replacement = nullptr;
            if (entities)
                for (const auto& e : *entities)
                    if (e.first == ref) replacement = &e.second;
            if (replacement) {
                // Each use is charged by its size: with 100 bytes left, a 60-byte entity expands
                // once and fails the second time. Without a budget, known entities fail too.
                if (!budget || *budget < replacement->size()) return false;
                *budget -= replacement->size();
                // The replacement is not scanned again, so an entity that names itself or another
                // cannot multiply, and markup inside it stays plain text.
                out->append(*replacement);
            } else {
                // An entity we know nothing about: keep the text as written.
                out->append(amp, size_t(semi + 1 - amp));
            }
        }
        p = semi + 1;
    }
    return true;
}

std::unique_ptr<XmlElement> ParseXml(const char* data, size_t size, const XmlLimits& limits,
                                     std::string* error) {
    // Building the tree allocates throughout; running out of memory becomes an ordinary failure
    // here, and unwinding frees what was built.
    try {
        return Reader(data, size, limits, error).Parse();
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
        return nullptr;
    }
}

}  // namespace svg

/*
 * Reads a byte range into a tree of elements in one forward pass. ParseXml runs a Reader, whose
 * Parse moves the single cursor p_ and keeps the open elements on a stack; the reading helpers
 * advance the same cursor. Declarations met on the way fill entities_, and DecodeXmlText resolves
 * later text and attribute values against it, so a reference sees only what was declared before
 * it. Once a start tag is complete, IndexAttributes drops its repeated names and sorts a long
 * list, and XmlElement::Attribute relies on that order for its binary search.
 */
#include "Xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>

namespace svg {

// The pointer returned leads into `attributes` and dangles once that vector reallocates or is
// destroyed.
const std::string* XmlElement::Attribute(const char* key) const {
    if (attributesByName.empty()) {
        for (const auto& a : attributes)
            if (a.first == key) return &a.second;
        return nullptr;
    }
    // The index holds positions, so the comparison looks up the name behind each one. The search
    // stops at the first name not less than `key`, which may be a different name or the end; hence
    // both tests before the value is used.
    const auto at = std::lower_bound(
        attributesByName.begin(), attributesByName.end(), key,
        [this](uint32_t i, const char* k) { return attributes[i].first.compare(k) < 0; });
    if (at == attributesByName.end() || attributes[*at].first != key) return nullptr;
    return &attributes[*at].second;
}

namespace {

// Writes one code point as one to four bytes. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 |
// 0x02 and 0x80 | 0x2C give E2 82 AC. The range is not checked here; DecodeXmlText has already
// turned away zero, surrogates and values above 0x10FFFF.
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

// Just the four characters XML counts as white space, whatever the locale, unlike isspace.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Broader than the XML rule for names: it excludes only the delimiters the reader needs to see, so
// colons and the bytes of UTF-8 sequences pass.
bool IsNameChar(char c) {
    return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

// Drops repeated attributes (the first written stays) and orders the indices of many attributes
// by name. A few are compared with each other; many are sorted, so that a tag of a hundred
// thousand attributes costs a sort instead of comparing each with every earlier one.
void IndexAttributes(XmlElement* e) {
    auto& list = e->attributes;
    if (list.size() <= XmlElement::kFewAttributes) {
        // `i` stays put after an erase, because the next attribute has moved into its place.
        for (size_t i = 1; i < list.size();) {
            bool repeated = false;
            for (size_t j = 0; j < i && !repeated; ++j) repeated = list[j].first == list[i].first;
            if (repeated)
                list.erase(list.begin() + std::ptrdiff_t(i));
            else
                ++i;
        }
        return;
    }
    // As a short illustration, the names b, a, b, c give the order 1, 0, 2, 3 and mark position 2
    // as repeated. The moved positions are then 0, 1, 2, 2, three attributes are kept, and
    // attributesByName becomes 1, 0, 2, which reads a, b, c.
    std::vector<uint32_t> order(list.size());
    std::iota(order.begin(), order.end(), 0u);
    // Equal names in the order written, so the first of each run is the one that stays.
    std::sort(order.begin(), order.end(), [&list](uint32_t a, uint32_t b) {
        const int c = list[a].first.compare(list[b].first);
        return c < 0 || (c == 0 && a < b);
    });
    // The repeats are all found before anything is moved, since a moved-from name could no longer
    // be compared.
    std::vector<bool> repeated(list.size(), false);
    for (size_t k = 1; k < order.size(); ++k)
        repeated[order[k]] = list[order[k]].first == list[order[k - 1]].first;
    // Close the gaps and renumber the ordered indices to match.
    std::vector<uint32_t> moved(list.size());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.size(); ++i) {
        moved[i] = kept;
        if (!repeated[i]) {
            // An attribute that keeps its place is not moved onto itself, which could lose its
            // strings.
            if (kept != i) list[kept] = std::move(list[i]);
            ++kept;
        }
    }
    list.resize(kept);
    e->attributesByName.reserve(kept);
    for (uint32_t i : order)
        if (!repeated[i]) e->attributesByName.push_back(moved[i]);
}

// Good for one document: cursor, budget and entity table are not reset. The input must outlive the
// reader, because the entity table holds views into it.
class Reader {
public:
    Reader(const char* data, size_t size, const XmlLimits& limits, std::string* error)
        : p_(data),
          end_(data + size),
          limits_(limits),
          error_(error),
          budget_(limits.maxEntityExpansion) {}

    // `root` owns the tree, while `stack` merely points at the open elements; these stay at their
    // heap addresses as the vectors of children grow. A return through Fail destroys `root` and
    // with it whatever was built.
    std::unique_ptr<XmlElement> Parse() {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        std::unique_ptr<XmlElement> root;
        std::vector<XmlElement*> stack;
        while (p_ < end_) {
            if (*p_ != '<') {
                const char* start = p_;
                SkipTo('<');
                // With no element open there is nowhere to put the text, so it is skipped
                // undecoded.
                if (!stack.empty() && !Decode(start, size_t(p_ - start), &stack.back()->text))
                    return Fail(failure_);
                continue;
            }
            // The longer openings must be tested before "<!", which would match comments and CDATA
            // as well.
            if (StartsWith("<!--")) {
                if (!SkipPast("-->")) return Fail("unterminated comment");
            } else if (StartsWith("<![CDATA[")) {
                p_ += 9;
                const char* start = p_;
                if (!SkipPast("]]>")) return Fail("unterminated CDATA");
                // The cursor is already past "]]>", hence the 3 taken off. The bytes go in
                // undecoded, so "&lt;" inside CDATA stays four characters.
                if (!stack.empty()) stack.back()->text.append(start, size_t(p_ - 3 - start));
            } else if (StartsWith("<?")) {
                if (!SkipPast("?>")) return Fail("unterminated processing instruction");
            } else if (StartsWith("<!")) {
                if (!SkipDeclaration())
                    return Fail(failure_.empty() ? "unterminated declaration" : failure_);
            } else if (StartsWith("</")) {
                p_ += 2;
                const char* start = p_;
                while (p_ < end_ && IsNameChar(*p_)) ++p_;
                std::string name(start, size_t(p_ - start));
                while (p_ < end_ && IsSpace(*p_)) ++p_;
                if (p_ >= end_ || *p_ != '>') return Fail("bad end tag");
                ++p_;
                // The name must equal the innermost open element's, prefix included; an end tag
                // before the root has nothing to match.
                if (stack.empty() || stack.back()->name != name) return Fail("mismatched end tag");
                stack.pop_back();
                if (stack.empty()) return Finish(std::move(root));
            } else {
                ++p_;
                auto element = std::make_unique<XmlElement>();
                bool selfClosing = false;
                if (!ReadStartTag(element.get(), &selfClosing))
                    return Fail(failure_.empty() ? "bad start tag" : failure_);
                // Counted before the comparison, so exactly maxElements elements are accepted.
                if (++elementCount_ > limits_.maxElements) return Fail("too many elements");
                XmlElement* raw = element.get();
                if (stack.empty()) {
                    if (root) return Fail("more than one root element");
                    root = std::move(element);
                } else {
                    // The stack holds the ancestors, so with maxDepth 2 a root and its child pass
                    // and a grandchild fails, self-closing or not. The limit also bounds the
                    // recursion when the tree is destroyed, which goes one call deeper for each
                    // level.
                    if (stack.size() >= limits_.maxDepth) return Fail("elements nested too deeply");
                    raw->parent = stack.back();
                    // The size before the push is the position the child is about to take.
                    raw->indexInParent = stack.back()->children.size();
                    stack.back()->children.push_back(std::move(element));
                }
                if (!selfClosing)
                    stack.push_back(raw);
                else if (stack.empty())
                    return Finish(std::move(root));
            }
        }
        return Fail(root ? "unclosed element" : "no root element");
    }

private:
    std::unique_ptr<XmlElement> Fail(const std::string& why) {
        if (error_) *error_ = "XML: " + why;
        return nullptr;
    }

    // DecodeXmlText with the document's entities and budget; on failure the reason is kept in
    // failure_.
    bool Decode(const char* text, size_t size, std::string* out) {
        // The budget is passed by address, so what one value uses up is gone for the rest of the
        // document.
        switch (DecodeXmlText(text, size, out, &entities_, &budget_)) {
            case XmlDecode::kDecoded: return true;
            case XmlDecode::kBadReference: failure_ = "bad character reference"; break;
            case XmlDecode::kOverBudget:
                failure_ = "entity references expand to more than " +
                           std::to_string(limits_.maxEntityExpansion) + " bytes";
                break;
        }
        return false;
    }

    // Called as soon as the root closes, with the cursor just after it. A second element, an end
    // tag or stray text here fails the whole parse.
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

    bool StartsWith(const char* s) const {
        const size_t n = std::strlen(s);
        return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    // Leaves the cursor just past the first `s`, or where it was when there is none.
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
        // In <!DOCTYPE svg [<!ENTITY a "x>y">]> the '[' raises `bracket` to 1, ReadEntity consumes
        // the quoted value, and the '>' closing the entity is ignored at depth 1. The ']' brings
        // the depth back to 0, so the last '>' ends the declaration.
        p_ += 2;
        int bracket = 0;
        while (p_ < end_) {
            if (bracket > 0 && StartsWith("<!ENTITY")) {
                p_ += 8;
                if (!ReadEntity()) return false;
                continue;
            }
            const char c = *p_++;
            if (c == '"' || c == '\'') {
                while (p_ < end_ && *p_ != c) ++p_;
                if (p_ >= end_) return false;
                ++p_;
            } else if (c == '[') {
                ++bracket;
            } else if (c == ']') {
                --bracket;
            } else if (c == '>' && bracket <= 0) {
                return true;
            }
        }
        return false;
    }

    // After "<!ENTITY": name and quoted value; parameter and external entities are skipped.
    // False (the reason in failure_) past the limit of entities.
    bool ReadEntity() {
        while (p_ < end_ && IsSpace(*p_)) ++p_;
        // Returning true without consuming the rest is enough: the caller's loop goes on from here
        // and steps over the quoted strings itself.
        if (p_ < end_ && *p_ == '%') return true;
        const char* nameStart = p_;
        while (p_ < end_ && IsNameChar(*p_)) ++p_;
        const std::string_view name(nameStart, size_t(p_ - nameStart));
        while (p_ < end_ && IsSpace(*p_)) ++p_;
        // An external entity has a keyword such as SYSTEM here instead of a quote, so it is never
        // entered in the table.
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'') || name.empty()) return true;
        const char quote = *p_++;
        const char* valueStart = p_;
        SkipTo(quote);
        // An unclosed value is not reported here. The cursor is at the end, so the caller's loop
        // stops and SkipDeclaration fails with no reason set, which Parse words as "unterminated
        // declaration".
        if (p_ >= end_) return true;
        const std::string_view value(valueStart, size_t(p_ - valueStart));
        ++p_;
        entities_.try_emplace(name, value);  // The first declaration wins.
        if (entities_.size() <= limits_.maxEntities) return true;
        failure_ = "more than " + std::to_string(limits_.maxEntities) + " entities declared";
        return false;
    }

    // Starts just after '<' and ends just past '>' or "/>". A false return with failure_ empty is
    // a syntax error that Parse names "bad start tag"; a failed value leaves its own reason.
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
                IndexAttributes(element);
                return true;
            }
            if (*p_ == '/') {
                // The length is tested first, because the input has no terminator and p_[1] might
                // lie past its end.
                if (end_ - p_ < 2 || p_[1] != '>') return false;
                p_ += 2;
                *selfClosing = true;
                IndexAttributes(element);
                return true;
            }
            const char* nameStart = p_;
            while (p_ < end_ && IsNameChar(*p_)) ++p_;
            // Without this test, ="x" would be taken as an attribute with an empty name.
            if (p_ == nameStart) return false;
            std::string name(nameStart, size_t(p_ - nameStart));
            while (p_ < end_ && IsSpace(*p_)) ++p_;
            if (p_ >= end_ || *p_ != '=') return false;
            ++p_;
            while (p_ < end_ && IsSpace(*p_)) ++p_;
            if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return false;
            const char quote = *p_++;
            const char* valueStart = p_;
            // Only the quote that opened the value closes it, so the other kind and '>' may appear
            // inside.
            SkipTo(quote);
            if (p_ >= end_) return false;
            std::string value;
            if (!Decode(valueStart, size_t(p_ - valueStart), &value)) return false;
            ++p_;
            if (element->attributes.size() == UINT32_MAX) return false;  // Indexed in 32 bits.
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
    // Bytes that declared entities may still add; DecodeXmlText counts it down.
    size_t budget_;
    std::string failure_;  // Why a step failed, when its failure has a reason of its own.
};

}  // namespace

// Copies the runs between references whole and handles one reference per turn of the loop. The
// five predefined names are tested before the table, so a declaration of "lt" or "amp" has no
// effect and they cost no budget.
XmlDecode DecodeXmlText(const char* text, size_t size, std::string* out,
                        const XmlEntities* entities, size_t* budget) {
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
        // A bare '&' is an error, not text, and so is a reference whose ';' comes more than 256
        // bytes after its '&'.
        if (!semi || semi - amp > 256) return XmlDecode::kBadReference;
        const std::string_view ref(amp + 1, size_t(semi - amp - 1));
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
            // For "&#x41;" `ref` is "#x41", so the digits start at index 2 and 4 * 16 + 1 = 65
            // appends 'A'. "&#65;" starts at index 1 and gives the same.
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const size_t first = hex ? 2 : 1;
            if (first >= ref.size()) return XmlDecode::kBadReference;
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
                    return XmlDecode::kBadReference;
                // Checking after each digit keeps the sum from wrapping: at most 0x10FFFF goes in,
                // and 0x10FFFF * 16 + 15 still fits 32 bits.
                cp = cp * (hex ? 16 : 10) + digit;
                if (cp > 0x10FFFF) return XmlDecode::kBadReference;
            }
            // Surrogate halves are not characters and have no valid UTF-8 form.
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return XmlDecode::kBadReference;
            AppendUtf8(cp, out);
        } else {
            const std::string_view* replacement = nullptr;
            if (entities) {
                const auto found = entities->find(ref);
                if (found != entities->end()) replacement = &found->second;
            }
            if (replacement) {
                // Compared before subtracting, since the unsigned budget would wrap. Without a
                // budget, a declared entity counts as over it.
                if (!budget || *budget < replacement->size()) return XmlDecode::kOverBudget;
                *budget -= replacement->size();
                out->append(*replacement);
            } else {
                // An entity we know nothing about: keep the text as written.
                out->append(amp, size_t(semi + 1 - amp));
            }
        }
        p = semi + 1;
    }
    return XmlDecode::kDecoded;
}

// Running out of memory becomes an ordinary failure: unwinding frees the partial tree and the
// entity table before the handler runs. `error` may be null, and is left untouched on success.
std::unique_ptr<XmlElement> ParseXml(const char* data, size_t size, const XmlLimits& limits,
                                     std::string* error) {
    try {
        return Reader(data, size, limits, error).Parse();
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
        return nullptr;
    }
}

}  // namespace svg

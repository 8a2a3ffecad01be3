/*
 * Serves styles and transforms from maps keyed by element address, so the element tree must stay
 * alive and unchanged while the cache is used. Style and InDocument compute through Compute, which
 * adds to the same byte count as Transform; remembered results add nothing. Past the limit, new
 * results degrade to inherited properties or identity without an error, so callers need to check
 * Exhausted().
 */
#include "StyleCache.h"

#include "Values.h"

namespace svg {

ComputedStyle StyleCache::Compute(const XmlElement& e, const ComputedStyle& parent, size_t* read) {
    // Tested before the work, so the element that crosses the limit is still styled in full; after
    // that *read stays 0 and Style remembers nothing new.
    if (Exhausted()) {
        ComputedStyle inherited = parent;
        inherited.ResetNonInherited();
        return inherited;
    }
    ComputedStyle style = ComputeStyle(e, parent, sheet_, read);
    bytes_ += *read;
    return style;
}

ComputedStyle StyleCache::Style(const XmlElement& e, const ComputedStyle& parent) {
    const auto it = styles_.find(&e);
    if (it != styles_.end() && SameStyle(it->second.parent, parent)) return it->second.style;
    size_t read = 0;
    ComputedStyle style = Compute(e, parent, &read);
    if (read >= kMinRememberedBytes) {
        // The first heavy styling only enters styledOnce_, the second creates the entry, and a
        // later one under a different parent replaces it.
        if (it != styles_.end())
            it->second = Remembered{parent, style};
        else if (!styledOnce_.insert(&e).second)
            styles_.emplace(&e, Remembered{parent, style});
    }
    return style;
}

ComputedStyle StyleCache::InDocument(const XmlElement& e) {
    const auto it = inDocument_.find(&e);
    if (it != inDocument_.end()) return it->second;
    // The recursion is as deep as the element tree, which the reader limits.
    const ComputedStyle parent = e.parent ? InDocument(*e.parent) : ComputedStyle{};
    size_t read = 0;
    const ComputedStyle style = Compute(e, parent, &read);
    inDocument_.emplace(&e, style);
    return style;
}

Matrix StyleCache::Transform(const XmlElement& e) {
    const std::string* text = e.Attribute("transform");
    if (!text) return Matrix{};
    const bool remember = text->size() >= kMinRememberedBytes;
    if (remember) {
        const auto it = transforms_.find(&e);
        if (it != transforms_.end()) return it->second;
    }
    Matrix m;
    bytes_ += text->size();
    // The text is already charged here, so the transform that crosses the limit itself becomes
    // identity.
    if (Exhausted() || !ParseTransform(*text, &m)) m = Matrix{};
    if (remember) transforms_.emplace(&e, m);
    return m;
}

std::string StyleCache::ExhaustedReason() {
    return "styling reads more than " + std::to_string(kMaxStyleBytes >> 20) +
           " MiB of declarations and transforms";
}

}  // namespace svg

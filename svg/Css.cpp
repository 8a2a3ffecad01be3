#include "Css.h"

#include <algorithm>
#include <cctype>

namespace svg {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Removes /* comments */.
std::string StripComments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) break;
            i = end + 2;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string LocalName(const XmlElement& e) {
    if (e.name.compare(0, 4, "svg:") == 0) return e.name.substr(4);
    return e.name;
}

void ParseDeclarations(const std::string& input, std::vector<CssDeclaration>* out) {
    const std::string text = StripComments(input);
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(';', i);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(i, end - i);
        i = end + 1;
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        CssDeclaration d;
        d.name = Lower(Trim(item.substr(0, colon)));
        d.value = Trim(item.substr(colon + 1));
        const size_t bang = d.value.find('!');
        if (bang != std::string::npos) {
            d.important = Lower(Trim(d.value.substr(bang + 1))) == "important";
            d.value = Trim(d.value.substr(0, bang));
        }
        if (!d.name.empty()) out->push_back(std::move(d));
    }
}

bool StyleSheet::ParseSelector(const std::string& text, Selector* out) {
    size_t i = 0;
    int ids = 0, classes = 0, types = 0;
    char pending = 0;
    while (i < text.size()) {
        if (IsSpace(text[i]) || text[i] == '>') {
            if (text[i] == '>') pending = '>';
            else if (pending == 0) pending = ' ';
            ++i;
            continue;
        }
        if (!out->compounds.empty()) {
            if (pending == 0) return false;
            out->combinators.push_back(pending);
        }
        pending = 0;
        Compound c;
        bool any = false;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') {
            const char ch = text[i];
            auto ident = [&](size_t from) {
                size_t j = from;
                while (j < text.size() && IsIdentChar(text[j])) ++j;
                return j;
            };
            if (ch == '*') {
                ++i;
                any = true;
            } else if (ch == '.' || ch == '#') {
                const size_t j = ident(i + 1);
                if (j == i + 1) return false;
                if (ch == '.') {
                    c.classes.push_back(text.substr(i + 1, j - i - 1));
                    ++classes;
                } else {
                    c.id = text.substr(i + 1, j - i - 1);
                    ++ids;
                }
                i = j;
                any = true;
            } else if (ch == '[') {
                const size_t close = text.find(']', i);
                if (close == std::string::npos) return false;
                const std::string inner = text.substr(i + 1, close - i - 1);
                AttributeTest t;
                const size_t eq = inner.find('=');
                if (eq == std::string::npos) {
                    t.name = Trim(inner);
                } else {
                    size_t nameEnd = eq;
                    if (eq > 0 && std::string("~^$*|").find(inner[eq - 1]) != std::string::npos) {
                        t.op = inner[eq - 1];
                        nameEnd = eq - 1;
                    } else {
                        t.op = '=';
                    }
                    t.name = Trim(inner.substr(0, nameEnd));
                    t.value = Trim(inner.substr(eq + 1));
                    if (t.value.size() >= 2 && (t.value[0] == '"' || t.value[0] == '\''))
                        t.value = t.value.substr(1, t.value.size() - 2);
                }
                c.attributes.push_back(t);
                ++classes;
                i = close + 1;
                any = true;
            } else if (ch == ':') {
                const size_t j = ident(i + 1);
                const std::string name = text.substr(i + 1, j - i - 1);
                static const char* const kSupported[] = {"first-child", "last-child", "only-child", "root",
                                                         "empty", "first-of-type", "last-of-type", "only-of-type"};
                bool known = false;
                for (const char* k : kSupported) known = known || name == k;
                if (!known) return false;
                c.pseudoClasses.push_back(name);
                ++classes;
                i = j;
                any = true;
            } else if (IsIdentChar(ch)) {
                const size_t j = ident(i);
                c.tag = text.substr(i, j - i);
                ++types;
                i = j;
                any = true;
            } else {
                return false;  // "+", "~" and anything else we do not support.
            }
        }
        if (!any) return false;
        out->compounds.push_back(std::move(c));
    }
    if (out->compounds.empty() || pending == '>') return false;
    out->specificity = ids * 10000 + classes * 100 + types;
    return true;
}

void StyleSheet::Parse(const std::string& input) {
    const std::string text = StripComments(input);
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size()) break;
        if (text[i] == '@') {
            // At-rules: skip a statement or a whole block.
            const size_t semi = text.find(';', i), brace = text.find('{', i);
            if (brace == std::string::npos || (semi != std::string::npos && semi < brace)) {
                if (semi == std::string::npos) break;
                i = semi + 1;
                continue;
            }
            int depth = 0;
            size_t j = brace;
            for (; j < text.size(); ++j) {
                if (text[j] == '{') ++depth;
                else if (text[j] == '}' && --depth == 0) break;
            }
            i = j + 1;
            continue;
        }
        const size_t open = text.find('{', i);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        const std::string selectors = text.substr(i, open - i);
        std::vector<CssDeclaration> declarations;
        ParseDeclarations(text.substr(open + 1, close - open - 1), &declarations);
        size_t start = 0;
        while (start <= selectors.size()) {
            size_t comma = selectors.find(',', start);
            if (comma == std::string::npos) comma = selectors.size();
            Rule rule;
            if (ParseSelector(Trim(selectors.substr(start, comma - start)), &rule.selector)) {
                rule.declarations = declarations;
                rule.order = rules_.size();
                rules_.push_back(std::move(rule));
                IndexRule(rules_.size() - 1);
            }
            start = comma + 1;
        }
        i = close + 1;
    }
}

bool StyleSheet::MatchCompound(const Compound& c, const XmlElement& e) {
    if (!c.tag.empty() && c.tag != LocalName(e)) return false;
    if (!c.id.empty()) {
        const std::string* id = e.Attribute("id");
        if (!id || *id != c.id) return false;
    }
    if (!c.classes.empty()) {
        const std::string* cls = e.Attribute("class");
        if (!cls) return false;
        for (const std::string& want : c.classes) {
            bool found = false;
            size_t i = 0;
            while (i < cls->size() && !found) {
                while (i < cls->size() && IsSpace((*cls)[i])) ++i;
                size_t j = i;
                while (j < cls->size() && !IsSpace((*cls)[j])) ++j;
                found = cls->compare(i, j - i, want) == 0 && j > i;
                i = j;
            }
            if (!found) return false;
        }
    }
    for (const AttributeTest& t : c.attributes) {
        const std::string* v = e.Attribute(t.name.c_str());
        if (!v) return false;
        switch (t.op) {
            case 0: break;
            case '=': if (*v != t.value) return false; break;
            case '^': if (v->compare(0, t.value.size(), t.value) != 0) return false; break;
            case '$':
                if (v->size() < t.value.size() || v->compare(v->size() - t.value.size(), t.value.size(), t.value) != 0)
                    return false;
                break;
            case '*': if (v->find(t.value) == std::string::npos) return false; break;
            case '|':
                if (*v != t.value && v->compare(0, t.value.size() + 1, t.value + "-") != 0) return false;
                break;
            case '~': {
                bool found = false;
                size_t i = 0;
                while (i < v->size() && !found) {
                    while (i < v->size() && IsSpace((*v)[i])) ++i;
                    size_t j = i;
                    while (j < v->size() && !IsSpace((*v)[j])) ++j;
                    found = j > i && v->compare(i, j - i, t.value) == 0;
                    i = j;
                }
                if (!found) return false;
                break;
            }
        }
    }
    for (const std::string& pseudo : c.pseudoClasses) {
        if (pseudo == "root") {
            if (e.parent) return false;
            continue;
        }
        if (pseudo == "empty") {
            if (!e.children.empty() || !e.text.empty()) return false;
            continue;
        }
        if (!e.parent) return false;
        const auto& siblings = e.parent->children;
        const bool ofType = pseudo.find("of-type") != std::string::npos;
        const std::string type = LocalName(e);
        size_t before = 0, after = 0;
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (ofType && LocalName(*siblings[i]) != type) continue;
            if (i < e.indexInParent) ++before;
            else if (i > e.indexInParent) ++after;
        }
        const bool first = before == 0, last = after == 0;
        if (pseudo.compare(0, 5, "first") == 0 && !first) return false;
        if (pseudo.compare(0, 4, "last") == 0 && !last) return false;
        if (pseudo.compare(0, 4, "only") == 0 && !(first && last)) return false;
    }
    return true;
}

bool StyleSheet::MatchFrom(const Selector& s, size_t index, const XmlElement& e) {
    if (!MatchCompound(s.compounds[index], e)) return false;
    if (index == 0) return true;
    const char combinator = s.combinators[index - 1];
    for (const XmlElement* p = e.parent; p; p = p->parent) {
        if (MatchFrom(s, index - 1, *p)) return true;
        if (combinator == '>') return false;
    }
    return false;
}

void StyleSheet::IndexRule(size_t index) {
    const Compound& last = rules_[index].selector.compounds.back();
    if (!last.id.empty()) byId_[last.id].push_back(index);
    else if (!last.classes.empty()) byClass_[last.classes[0]].push_back(index);
    else if (!last.tag.empty()) byTag_[last.tag].push_back(index);
    else universal_.push_back(index);
}

void StyleSheet::Match(const XmlElement& element, std::vector<const CssDeclaration*>* out) const {
    std::vector<size_t> candidates = universal_;
    auto add = [&](const std::unordered_map<std::string, std::vector<size_t>>& map, const std::string& key) {
        auto it = map.find(key);
        if (it != map.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    if (const std::string* id = element.Attribute("id")) add(byId_, *id);
    if (const std::string* cls = element.Attribute("class")) {
        size_t i = 0;
        while (i < cls->size()) {
            while (i < cls->size() && IsSpace((*cls)[i])) ++i;
            size_t j = i;
            while (j < cls->size() && !IsSpace((*cls)[j])) ++j;
            if (j > i) add(byClass_, cls->substr(i, j - i));
            i = j;
        }
    }
    add(byTag_, LocalName(element));
    if (candidates.empty()) return;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<const Rule*> matched;
    for (size_t index : candidates) {
        const Rule& r = rules_[index];
        if (MatchFrom(r.selector, r.selector.compounds.size() - 1, element)) matched.push_back(&r);
    }
    // Candidates are in source order; a stable sort by specificity keeps it among equals.
    std::stable_sort(matched.begin(), matched.end(), [](const Rule* a, const Rule* b) {
        return a->selector.specificity < b->selector.specificity;
    });
    for (const Rule* r : matched)
        for (const auto& d : r->declarations) out->push_back(&d);
}

}  // namespace svg

/*
 * Resolves one label and value pair, both typed as text, against the plug-in's parameter table.
 * The key is looked up first, as a label and then as an index; the parameter's type then decides
 * whether the value is kept as text, matched to an element name, read as a boolean word or parsed
 * as a number. Mistakes stop with an error that lists the valid choices, while numbers the plug-in
 * did not declare go through with a warning.
 */
#include "host/cli/Settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ffgl/FFGLTypes.h"
#include "host/cli/InfoReport.h"

namespace host::cli {

using host::ParameterDescription;

bool ParseNumber(const std::string& text, float* value) {
    // strtof skips leading white space by itself, so it has to be refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    float number = std::strtof(text.c_str(), &end);
    // The whole text must be consumed: "1.5x" stops after three of four characters and fails. The
    // finite test refuses "nan", "inf" and overflowing input such as "1e99".
    if (end != text.c_str() + text.size() || !std::isfinite(number)) return false;
    *value = number;
    return true;
}

namespace {

// ASCII only: labels in other scripts must be typed as listed, since case rules beyond ASCII
// depend on the language.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

enum class Match { None, Found, Ambiguous };

// The name spelt exactly as `key`, else the only one that differs from it in case alone.
Match FindName(const std::vector<std::string>& names, const std::string& key, size_t* found) {
    // The exact pass comes first so that labels differing only in case stay reachable: with "Mix"
    // and "mix", the key "mix" finds the second, while "MIX" is ambiguous. Of two identical names
    // the first wins.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == key) {
            *found = i;
            return Match::Found;
        }
    }
    Match match = Match::None;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!SameIgnoringCase(names[i], key)) continue;
        // The index already stored is then only the first candidate; callers must not use it.
        if (match == Match::Found) return Match::Ambiguous;
        match = Match::Found;
        *found = i;
    }
    return match;
}

std::string QuotedList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

// Keeps the table's order, so an index found among the labels is also an index into the table.
std::vector<std::string> Labels(const std::vector<ParameterDescription>& table) {
    std::vector<std::string> labels;
    for (const ParameterDescription& p : table) labels.push_back(p.label);
    return labels;
}

// Keeps the order of the elements, which lets ResolveSetting use the found index on them directly.
std::vector<std::string> ElementNames(const ParameterDescription& p) {
    std::vector<std::string> names;
    for (const auto& element : p.elements) names.push_back(element.name);
    return names;
}

std::string ElementList(const ParameterDescription& p) {
    std::string text;
    for (const auto& element : p.elements) {
        text += (text.empty() ? "\"" : ", \"") + element.name + "\"=" + FormatFloat(element.value);
    }
    return text;
}

// Returns a pointer into the caller's table, valid only while that table is unchanged, or null
// with the error set.
const ParameterDescription* FindParameter(const std::vector<ParameterDescription>& table,
                                          const std::string& key, std::string* error) {
    const std::vector<std::string> labels = Labels(table);
    size_t found = 0;
    switch (FindName(labels, key, &found)) {
        case Match::Found: return &table[found];
        case Match::Ambiguous:
            *error = "parameter '" + key +
                     "' matches several labels that differ only in case; "
                     "type one exactly: " +
                     QuotedList(labels);
            return nullptr;
        case Match::None: break;
    }
    // Indices are tried only after labels, so a parameter labelled "2" is preferred to the one at
    // index 2. Nine digits at most keep the conversion within a 32-bit unsigned long.
    if (!key.empty() && key.size() <= 9 &&
        key.find_first_not_of("0123456789") == std::string::npos) {
        unsigned long index = std::strtoul(key.c_str(), nullptr, 10);
        if (index < table.size()) return &table[index];
    }
    *error = "unknown parameter '" + key + "'; the labels are " + QuotedList(labels) +
             (table.empty() ? "" : " (or an index 0 to " + std::to_string(table.size() - 1) + ")");
    return nullptr;
}

// Handles words only; "1" and "0" fail here and are read by ParseNumber afterwards.
bool ParseBoolean(const std::string& text, float* value) {
    for (const char* word : {"true", "on"}) {
        if (SameIgnoringCase(text, word)) {
            *value = 1.0f;
            return true;
        }
    }
    for (const char* word : {"false", "off"}) {
        if (SameIgnoringCase(text, word)) {
            *value = 0.0f;
            return true;
        }
    }
    return false;
}

// A host may send any number; the plug-in's declaration only says what it expects.
std::string Undeclared(const ParameterDescription& p, float number) {
    // An empty result means there is nothing to warn about.
    const std::string prefix = "value " + FormatFloat(number) + " for '" + p.label + "' ";
    const std::string suffix = "; passed on as it is";
    // An option with elements is judged by their values alone; its declared range is not
    // consulted.
    if (p.type == FF_TYPE_OPTION && !p.elements.empty()) {
        for (const auto& element : p.elements) {
            if (element.value == number) return "";
        }
        return prefix + "is no element's value (" + ElementList(p) + ")" + suffix;
    }
    if (p.range && (number < p.range->min || number > p.range->max)) {
        return prefix + "lies outside the declared range " + FormatFloat(p.range->min) + " .. " +
               FormatFloat(p.range->max) + suffix;
    }
    return "";
}

}  // namespace

// The result is built in a local and copied out only on success, so a failed call leaves the
// caller's record as it was.
bool ResolveSetting(const std::vector<ParameterDescription>& table, const std::string& key,
                    const std::string& value, ResolvedSetting* out, std::string* error) {
    const ParameterDescription* p = FindParameter(table, key, error);
    if (!p) return false;
    ResolvedSetting setting;
    setting.index = p->index;
    setting.label = p->label;
    if (p->textValued) {
        setting.isText = true;
        setting.isFile = p->type == FF_TYPE_FILE;
        // Text is taken as typed, even when empty, and without a warning.
        setting.text = value;
        *out = setting;
        return true;
    }
    if (p->type == FF_TYPE_OPTION) {
        size_t found = 0;
        // Element names come before numbers: if an element named "2" has the value 5, typing 2
        // sends 5. A name match needs no range check, as the value is the element's own.
        switch (FindName(ElementNames(*p), value, &found)) {
            case Match::Found:
                setting.number = p->elements[found].value;
                *out = setting;
                return true;
            case Match::Ambiguous:
                *error = "bad value '" + value + "' for '" + p->label +
                         "': it matches several elements that differ only in case; type one "
                         "exactly: " +
                         ElementList(*p);
                return false;
            case Match::None: break;
        }
    }
    // A boolean tries its words first and then any number, so "on" gives 1 and "0.5" is also
    // accepted.
    const bool parsed = (p->type == FF_TYPE_BOOLEAN && ParseBoolean(value, &setting.number)) ||
                        ParseNumber(value, &setting.number);
    if (!parsed) {
        *error = "bad value '" + value + "' for '" + p->label + "': ";
        if (p->type == FF_TYPE_OPTION && !p->elements.empty()) {
            *error += "expected an element label or a number; the elements are " + ElementList(*p);
        } else if (p->type == FF_TYPE_BOOLEAN) {
            *error += "expected a number, true, false, on or off";
        } else {
            *error += "expected a number";
        }
        return false;
    }
    // An option number that belongs to no element gets this far and still succeeds, with the
    // warning filled in.
    setting.warning = Undeclared(*p, setting.number);
    *out = setting;
    return true;
}

}  // namespace host::cli

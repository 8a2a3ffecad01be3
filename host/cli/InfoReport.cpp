/*
 * Formats a plug-in's identity and parameters as plain text. The identity is a list of aligned
 * name and value lines, with extra lines when extended information is present. The table is built
 * in two passes: all cells are turned into text first, then column widths are measured and the
 * rows printed, with element and extension lines beneath the rows that have them. Numbers in the
 * table go through one float formatter, which other code can use as well.
 */
#include "host/cli/InfoReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace host::cli {

using host::ParameterDescription;

std::string FormatFloat(float value) {
    char buffer[32];
    // Whole numbers as hosts show them, without an exponent (100, not 1e+02).
    if (std::fabs(value) < 1e9f && std::nearbyint(value) == value) {
        std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(value));
        return buffer;
    }
    // Tries more digits until the text reads back unchanged: 0.25 fails as "0.2" and stops at
    // "0.25". Nine significant digits are enough for any finite float. NaN never compares equal,
    // so it runs through all nine rounds and is returned as printed last.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return buffer;
}

namespace {

std::string TypeName(uint32_t type) {
    switch (type) {
        case FF_EFFECT: return "effect";
        case FF_SOURCE: return "source";
        case FF_MIXER: return "mixer";
        default: return "type " + std::to_string(type);
    }
}

// Fixed-size, not NUL-terminated fields of the info record.
std::string FixedText(const char* text, size_t size) {
    // Stops at the first NUL or at the field's end, so a name that fills its field is not read
    // past.
    size_t length = 0;
    while (length < size && text[length] != '\0') ++length;
    return std::string(text, length);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string DefaultText(const ParameterDescription& p) {
    if (p.textValued) return Quoted(p.defaultText);
    std::string text = FormatFloat(p.defaultNumber);
    for (const auto& element : p.elements) {
        // Names the first element whose value equals the default exactly, giving text such as "1
        // (Linear)"; without a match the bare number stands.
        if (element.value == p.defaultNumber) return text + " (" + element.name + ")";
    }
    return text;
}

// An option takes its elements' values, listed on the line below; the range FFGL makes it
// declare says nothing about them.
std::string RangeText(const ParameterDescription& p) {
    // An option without elements falls through and shows its range like a number.
    if (p.type == FF_TYPE_OPTION && !p.elements.empty()) {
        return std::to_string(p.elements.size()) + " elements";
    }
    if (!p.range) return "-";
    return FormatFloat(p.range->min) + " .. " + FormatFloat(p.range->max);
}

}  // namespace

std::string FormatIdentity(const PluginInfoStruct& info,
                           const std::optional<host::ExtendedInfo>& extended) {
    std::string text;
    // Pads so that values start in the same column: "id" gets 15 spaces after its colon, "plug-in
    // version" gets 2. Names of 17 or more characters still get one space.
    auto field = [&text](const std::string& name, const std::string& value) {
        text +=
            name + ":" + std::string(name.size() < 17 ? 17 - name.size() : 1, ' ') + value + "\n";
    };
    field("id", FixedText(info.PluginUniqueID, sizeof info.PluginUniqueID));
    field("name", FixedText(info.PluginName, sizeof info.PluginName));
    field("API version",
          std::to_string(info.APIMajorVersion) + "." + std::to_string(info.APIMinorVersion));
    if (extended) {
        field("plug-in version", std::to_string(extended->majorVersion) + "." +
                                     std::to_string(extended->minorVersion));
    }
    field("type", TypeName(info.PluginType));
    if (extended) {
        field("description", extended->description);
        field("about", extended->about);
    }
    return text;
}

std::string FormatParameterTable(const std::vector<ParameterDescription>& table) {
    const std::vector<std::string> header = {"index", "label", "type",   "default",
                                             "range", "group", "visible"};
    std::vector<std::vector<std::string>> rows;
    for (const ParameterDescription& p : table) {
        // The cells follow the order of the header and must match it in number, since the width
        // pass reads one cell per header column.
        rows.push_back({std::to_string(p.index), p.label, host::ParameterTypeName(p.type),
                        DefaultText(p), RangeText(p), p.group.empty() ? "-" : p.group,
                        p.visible ? "yes" : "no"});
    }
    std::vector<size_t> widths(header.size());
    for (size_t c = 0; c < header.size(); ++c) {
        widths[c] = header[c].size();
        for (const auto& row : rows) widths[c] = std::max(widths[c], row[c].size());
    }
    auto line = [&widths](const std::vector<std::string>& cells) {
        std::string text;
        for (size_t c = 0; c < cells.size(); ++c) {
            text += cells[c];
            // The last column is not padded, so lines carry no trailing spaces. Widths are at
            // least each cell's size, which keeps this subtraction from wrapping.
            if (c + 1 < cells.size()) text += std::string(widths[c] - cells[c].size() + 2, ' ');
        }
        return text + "\n";
    };

    std::string text = "parameters: " + std::to_string(table.size()) + "\n" + line(header);
    // Lines up with the label column: the index column's width plus its gap of two.
    const std::string indent(widths[0] + 2, ' ');
    for (size_t r = 0; r < rows.size(); ++r) {
        text += line(rows[r]);
        // Rows were built one per table entry in the same order, so r addresses the same parameter
        // in both.
        const ParameterDescription& p = table[r];
        if (!p.elements.empty()) {
            text += indent + "elements:";
            for (const auto& element : p.elements)
                text += " " + Quoted(element.name) + "=" + FormatFloat(element.value);
            text += "\n";
        }
        if (!p.fileExtensions.empty()) {
            text += indent + "extensions:";
            for (const auto& extension : p.fileExtensions) text += " " + extension;
            text += "\n";
        }
    }
    return text;
}

}  // namespace host::cli

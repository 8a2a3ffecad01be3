/*
 * Builds a host-side table of what a loaded plug-in declares about its parameters. One pass asks
 * the plug-in for its parameter count, then queries each index in turn, and the parameter's type
 * decides which further queries are made. Unanswered queries become empty text or zero, so one bad
 * answer does not stop the listing.
 */
#include "host/DeclaredParameters.h"

#include "host/Plugin.h"

namespace host {
namespace {

// A broken plug-in may answer any count; a host lists no more than this.
constexpr uint32_t kMaxListed = 4096;

// A failure answer is tested before the cap, so it lists nothing instead of being taken for a
// count: 12 stays 12, 5000 becomes 4096.
uint32_t ListedCount(uint32_t answered) {
    return answered == FF_FAIL ? 0 : (answered < kMaxListed ? answered : kMaxListed);
}

}  // namespace

std::string ParameterTypeName(uint32_t type) {
    switch (type) {
        case FF_TYPE_BOOLEAN: return "boolean";
        case FF_TYPE_EVENT: return "event";
        case FF_TYPE_RED: return "red";
        case FF_TYPE_GREEN: return "green";
        case FF_TYPE_BLUE: return "blue";
        case FF_TYPE_XPOS: return "x position";
        case FF_TYPE_YPOS: return "y position";
        case FF_TYPE_STANDARD: return "standard";
        case FF_TYPE_OPTION: return "option";
        case FF_TYPE_BUFFER: return "buffer";
        case FF_TYPE_INTEGER: return "integer";
        case FF_TYPE_FILE: return "file";
        case FF_TYPE_TEXT: return "text";
        case FF_TYPE_HUE: return "hue";
        case FF_TYPE_SATURATION: return "saturation";
        case FF_TYPE_BRIGHTNESS: return "brightness";
        case FF_TYPE_ALPHA: return "alpha";
        // An unknown type keeps its number in the text, so two unknown types stay distinguishable.
        default: return "type " + std::to_string(type);
    }
}

std::vector<ParameterDescription> DescribeParameters(const Plugin& plugin) {
    std::vector<ParameterDescription> table;
    uint32_t count = ListedCount(plugin.NumParameters());
    for (uint32_t i = 0; i < count; ++i) {
        ParameterDescription p;
        p.index = i;
        // A parameter without a name still gets its row, which keeps table[i] equal to parameter
        // i.
        p.label = plugin.ParameterName(i).value_or("");
        p.type = plugin.ParameterType(i);
        p.textValued = Plugin::IsTextType(p.type);
        if (p.textValued) {
            p.defaultText = plugin.ParameterDefaultText(i).value_or("");
        } else {
            p.defaultNumber = plugin.ParameterDefaultFloat(i).value_or(0.0f);
            p.range = plugin.ParameterRange(i);
        }
        p.group = plugin.ParameterGroup(i).value_or("");
        if (p.type == FF_TYPE_OPTION) {
            uint32_t elements = ListedCount(plugin.NumParameterElements(i));
            for (uint32_t e = 0; e < elements; ++e) {
                // Elements with a missing name or value are kept too, so positions match the
                // plug-in's element indices.
                p.elements.push_back({plugin.ParameterElementName(i, e).value_or(""),
                                      plugin.ParameterElementValue(i, e).value_or(0.0f)});
            }
        }
        if (p.type == FF_TYPE_FILE) {
            uint32_t extensions = ListedCount(plugin.NumFileExtensions(i));
            for (uint32_t e = 0; e < extensions; ++e) {
                p.fileExtensions.push_back(plugin.FileExtension(i, e).value_or(""));
            }
        }
        // Only an answer of exactly 1 counts as visible; any other value lists the parameter as
        // hidden.
        p.visible = plugin.ParameterVisibility(i) == 1;
        table.push_back(std::move(p));
    }
    return table;
}

}  // namespace host

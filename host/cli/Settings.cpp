#include "host/cli/Settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ffgl/FFGLTypes.h"

namespace velcora::render_cli {

using velcora::host::ParameterDescription;

bool ParseNumber(const std::string& text, float* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    float number = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(number)) return false;
    *value = number;
    return true;
}

namespace {

const ParameterDescription* FindParameter(const std::vector<ParameterDescription>& table,
                                          const std::string& key) {
    for (const ParameterDescription& p : table) {
        if (p.label == key) return &p;
    }
    if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    unsigned long index = std::strtoul(key.c_str(), nullptr, 10);
    return index < table.size() ? &table[index] : nullptr;
}

bool ParseBoolean(const std::string& text, float* value) {
    if (text == "true" || text == "on") {
        *value = 1.0f;
        return true;
    }
    if (text == "false" || text == "off") {
        *value = 0.0f;
        return true;
    }
    return false;
}

}  // namespace

bool ResolveSetting(const std::vector<ParameterDescription>& table, const std::string& key,
                    const std::string& value, ResolvedSetting* out, std::string* error) {
    const ParameterDescription* p = FindParameter(table, key);
    if (!p) {
        *error = "unknown parameter '" + key + "' (see --info for labels)";
        return false;
    }
    ResolvedSetting setting;
    setting.index = p->index;
    if (p->textValued) {
        setting.isText = true;
        setting.text = value;
        *out = setting;
        return true;
    }
    if (p->type == FF_TYPE_OPTION) {
        for (const auto& element : p->elements) {
            if (element.name == value) {
                setting.number = element.value;
                *out = setting;
                return true;
            }
        }
    }
    if (p->type == FF_TYPE_BOOLEAN && ParseBoolean(value, &setting.number)) {
        *out = setting;
        return true;
    }
    if (!ParseNumber(value, &setting.number)) {
        *error = "bad value '" + value + "' for '" + p->label + "': " +
                 (p->type == FF_TYPE_OPTION ? "expected an element label or a number"
                                            : "expected a number");
        return false;
    }
    *out = setting;
    return true;
}

}  // namespace velcora::render_cli

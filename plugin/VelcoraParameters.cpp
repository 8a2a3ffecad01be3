// The parameters as the host reaches them: declaring the table, the four access hooks and the
// visibility rules.
#include <string>
#include <vector>

#include "ParamRead.h"
#include "ParameterTable.h"
#include "Velcora.h"

namespace plugin {

// Must run before UpdateVisibility, which reads the defaults stored here. Each id serves as table
// row, host index and value slot at once.
void Velcora::DeclareParameters() {
    for (uint32_t id = 0; id < ParamCount; ++id) {
        const ParameterDeclaration& p = kParameters[id];
        if (p.type == FF_TYPE_FILE) {
            SetFileParamInfo(id, p.label,
                             std::vector<std::string>(p.extensions.items,
                                                      p.extensions.items + p.extensions.count),
                             "");
        } else if (p.type == FF_TYPE_OPTION) {
            // The element count is declared first, then each element is filled in by its position;
            // the value, not the position, is what the default refers to.
            SetOptionParamInfo(id, p.label, p.elements.count, p.defaultValue);
            for (uint32_t element = 0; element < p.elements.count; ++element)
                SetParamElementInfo(id, element, p.elements.items[element].label,
                                    p.elements.items[element].value);
        } else {
            SetParamInfo(id, p.label, p.type, p.defaultValue);
            if (p.type == FF_TYPE_STANDARD) SetParamRange(id, p.min, p.max);
        }
        if (p.group[0] != '\0') SetParamGroup(id, p.group);
        params[id].store(p.defaultValue, std::memory_order_relaxed);
    }
}

// The three inputs are read once, before the loop, so that one pass judges all rows by the same
// values. The constructor passes false, a later parameter change true.
void Velcora::UpdateVisibility(bool notifyHost) {
    const int32_t mode = OptionIndex(Param(Mode));
    const int32_t shape = OptionIndex(Param(Shape));
    const bool fitted = IsOn(Param(FitToFrame));
    for (uint32_t id = 0; id < ParamCount; ++id) {
        const Shown rule = kParameters[id].shown;
        // The record starts out shown, and these never change.
        if (rule == Shown::Always) continue;
        SetParamVisibility(id, IsShown(rule, mode, shape, fitted), notifyHost);
    }
}

uint32_t Velcora::SetFloatParameter(uint32_t index, float value) {
    if (index >= ParamCount || index == MaskFile) return FF_FAIL;
    // The new value is stored before UpdateVisibility reads it back through Param. It is kept as
    // sent, without clamping to the declared range.
    const float previous = params[index].exchange(value, std::memory_order_relaxed);
    // IEEE inequality: NaN on either side always counts as a change.
    if (value != previous && DrivesVisibility(index)) UpdateVisibility(true);
    return FF_SUCCESS;
}

// A refused index reads as 0, the same as a stored 0.
float Velcora::GetFloatParameter(uint32_t index) {
    if (index >= ParamCount || index == MaskFile) return 0.0f;
    return Param(static_cast<ParamId>(index));
}

// The path lives in fileMask, not in params, and no visibility rule reads it, so no update
// follows.
uint32_t Velcora::SetTextParameter(uint32_t index, const char* text) {
    if (index != MaskFile) return FF_FAIL;
    return fileMask.SetPath(text) ? FF_SUCCESS : FF_FAIL;
}

const char* Velcora::GetTextParameter(uint32_t index) {
    if (index != MaskFile) return nullptr;
    return fileMask.Path();
}

}  // namespace plugin

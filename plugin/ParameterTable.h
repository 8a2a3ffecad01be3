// The declaration of every parameter, in one table indexed by ParamId: what the host is told
// (label, type, default, range, group, option elements, file extensions), when the parameter is
// shown, and the mask program's uniform that takes its value. A new parameter is a row here, a
// uniform in render/MaskUniforms.h used by the shader, and a term in the tests' model.
#pragma once

#include <cstdint>

#include "MaskUniforms.h"

namespace plugin {

// The parameter indices: the number a host addresses each parameter by, its row below and its
// slot in the value array. Hosts save values by label and address them by index, so neither
// order nor labels may change.
enum ParamId : uint32_t {
    Mode,
    Soft,
    Offset,
    Smooth,
    Invert,
    Red,
    Green,
    Blue,
    Opacity,
    Shape,
    FitToFrame,
    Width,
    Height,
    CornerRadius,
    PosX,
    PosY,
    Rotation,
    MaskFile,
    MaskSource,
    FileFit,
    Blur,
    ParamCount
};

struct OptionElement {
    const char* label;
    float value;
};

// A list of constant entries, as the table holds option elements and file extensions.
template <typename T>
struct TableList {
    const T* items = nullptr;
    uint32_t count = 0;
};

template <typename T, uint32_t N>
constexpr TableList<T> ListOf(const T (&items)[N]) {
    return TableList<T>{items, N};
}

// When a parameter is shown; the rules read "Position", "Form" and "An Bildgroesse anpassen".
enum class Shown : uint8_t {
    Always,
    OutsideFileMode,
    InShapeMode,
    ForFreeShapeSize,     // in shape mode, not fitted to the frame
    ForRoundedRectangle,  // in shape mode with the rectangle
    InFileMode,
};

constexpr render::MaskUniform kNoUniform = render::MaskUniformCount;

struct ParameterDeclaration {
    const char* label;
    uint32_t type;       // FF_TYPE_*
    float defaultValue;  // options: the element value; booleans 0 or 1
    float min, max;      // the range, declared for FF_TYPE_STANDARD only
    const char* group;   // "" for none
    TableList<OptionElement> elements;
    TableList<const char*> extensions;  // FF_TYPE_FILE only
    Shown shown;
    // The mask program's uniform for the value (render/MaskUniforms.h), kNoUniform for
    // parameters the program does not take. Options arrive as their rounded index, booleans as 0
    // or 1 (an int uniform), every other value as a float.
    render::MaskUniform uniform;
};

extern const ParameterDeclaration kParameters[ParamCount];

// Whether a parameter with the given rule is shown for these values of "Position" and "Form"
// (rounded indices) and "An Bildgroesse anpassen".
bool IsShown(Shown rule, int32_t mode, int32_t shape, bool fitted);

// True for the parameters the rules read: a change of their value may change what is shown.
bool DrivesVisibility(uint32_t index);

}  // namespace plugin

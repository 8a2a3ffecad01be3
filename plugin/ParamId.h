// The parameter indices: the number a host addresses each parameter by and its slot in `params`.
// Hosts save values by label and address them by index, so neither order nor labels may change.
#pragma once

#include <cstdint>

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


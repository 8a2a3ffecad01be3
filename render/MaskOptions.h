// The values of the option parameters, by name. This is the one place they are numbered: the
// parameter table and the frame, the coverage library (its sources and fits, coverage/Coverage.h)
// and the tests include it, and the build hands every enumerator below to the mask program as a
// #define of the same name (EmbedShader.cmake takes each line of the form "    Name = value,"), so
// the GLSL compares with these names too. Values are what hosts store, so none may change.
#pragma once

#include <cstdint>

namespace render {

// "Position": where the mask lies.
enum ModeOption : int32_t {
    ModeBottom = 0,
    ModeTop = 1,
    ModeLeft = 2,
    ModeRight = 3,
    ModeFrame = 4,
    ModeShape = 5,
    ModeFile = 6,
};

// "Form".
enum ShapeOption : int32_t {
    ShapeRectangle = 0,
    ShapeEllipse = 1,
};

// "Groesse": how the file's picture is laid on the viewport.
enum FitOption : int32_t {
    FitStretch = 0,
    FitContain = 1,
};

// "Maske aus": which part of the file's picture is the coverage.
enum SourceOption : int32_t {
    SourceAutomatic = 0,
    SourceTransparency = 1,
    SourceBrightness = 2,
};

}  // namespace render

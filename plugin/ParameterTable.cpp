/*
 * Holds the constant table with one row for each ParamId, and the rule that decides which rows are
 * shown. The rows are matched to the indices by position alone, so a row must move together with
 * its enumerator. Small constexpr helpers, one for each kind of row, fill in what that kind does
 * not choose itself, such as empty lists or the 0 to 1 range. A row carries its visibility as a
 * Shown value, which IsShown works out from the mode, the shape and the fit switch;
 * DrivesVisibility names the parameters behind those three.
 */
#include "ParameterTable.h"

#include "FFGLTypes.h"
#include "MaskOptions.h"

namespace plugin {

namespace {

// Each entry ties a label to the number the code compares with: IsShown tests the mode against the
// values behind "Form" and "Datei". No value may be -1, which OptionIndex returns for input that
// matches no element.
constexpr OptionElement kModeElements[] = {
    {"Unten", render::ModeBottom}, {"Oben", render::ModeTop},     {"Links", render::ModeLeft},
    {"Rechts", render::ModeRight}, {"Rahmen", render::ModeFrame}, {"Form", render::ModeShape},
    {"Datei", render::ModeFile}};
constexpr OptionElement kShapeElements[] = {{"Rechteck", render::ShapeRectangle},
                                            {"Kreis", render::ShapeEllipse}};
// The chosen value reaches FileMaskState as `source` and is one of its two map keys, where -1 is
// reserved for a map that must be built.
constexpr OptionElement kMaskSourceElements[] = {{"Automatisch", render::SourceAutomatic},
                                                 {"Transparenz", render::SourceTransparency},
                                                 {"Helligkeit", render::SourceBrightness}};
constexpr OptionElement kFileFitElements[] = {{"Strecken", render::FitStretch},
                                              {"Einpassen", render::FitContain}};
// Listing an extension here does not make it decodable. FileMaskState::Load sends a path that
// HasSvgExtension accepts to the SVG rasteriser and every other path to DecodeRasterFile.
constexpr const char* kMaskFileExtensions[] = {"png", "jpg", "jpeg", "tif", "tiff",
                                               "psd", "svg", "bmp",  "tga"};

constexpr TableList<OptionElement> kNoElements{};
constexpr TableList<const char*> kNoExtensions{};

// Rows by kind; the range of a row that declares none is the host's 0..1.
constexpr ParameterDeclaration Option(const char* label, const char* group,
                                      TableList<OptionElement> elements, Shown shown,
                                      render::MaskUniform uniform) {
    // The fields are filled by position, here and in the helpers below. Value, minimum and maximum
    // are neighbouring floats, so swapping two of them would still compile.
    return {label, FF_TYPE_OPTION, 0.0f,          0.0f,  1.0f,
            group, elements,       kNoExtensions, shown, uniform};
}
// The one helper whose rows choose their own range, as "Versatz px" does with -23 between -20000
// and 20000. The range does not limit what is stored: readers can still meet numbers outside it,
// or NaN.
constexpr ParameterDeclaration Value(const char* label, const char* group, float value, float min,
                                     float max, Shown shown, render::MaskUniform uniform) {
    return {label, FF_TYPE_STANDARD, value,         min,   max,
            group, kNoElements,      kNoExtensions, shown, uniform};
}
constexpr ParameterDeclaration Boolean(const char* label, const char* group, bool value,
                                       Shown shown, render::MaskUniform uniform) {
    // 1 and 0 lie on either side of the one half that IsOn tests against, so both read back as
    // declared.
    return {label, FF_TYPE_BOOLEAN, value ? 1.0f : 0.0f, 0.0f,  1.0f,
            group, kNoElements,     kNoExtensions,       shown, uniform};
}
// The type is an argument because red, green, blue and alpha each have their own; the group and
// the visibility are the same for all four.
constexpr ParameterDeclaration Colour(const char* label, uint32_t type, float value,
                                      render::MaskUniform uniform) {
    return {label,   type,        value,         0.0f,          1.0f,
            "Farbe", kNoElements, kNoExtensions, Shown::Always, uniform};
}
constexpr ParameterDeclaration File(const char* label, const char* group,
                                    TableList<const char*> extensions, Shown shown) {
    // The 0 is only a filler, since a file row's content is text. With no uniform either, the path
    // does not reach the shader as a number.
    return {label, FF_TYPE_FILE, 0.0f,       0.0f,  1.0f,
            group, kNoElements,  extensions, shown, kNoUniform};
}

}  // namespace

// clang-format off
const ParameterDeclaration kParameters[ParamCount] = {
    /* Mode */         Option("Position", "", ListOf(kModeElements), Shown::Always, render::UniformMode),
    /* Soft */         Value("Weiche Kante px", "", 100.0f, 0.0f, 20000.0f, Shown::OutsideFileMode, render::UniformSoft),
    /* Offset */       Value("Versatz px", "", -23.0f, -20000.0f, 20000.0f, Shown::OutsideFileMode, render::UniformOffset),
    /* Smooth */       Boolean("Sanfter Verlauf", "", true, Shown::OutsideFileMode, render::UniformSmooth),
    /* Invert */       Boolean("Umkehren", "", false, Shown::Always, render::UniformInvert),
    /* Red */          Colour("Farbe Rot", FF_TYPE_RED, 0.0f, render::UniformRed),
    /* Green */        Colour("Farbe Gruen", FF_TYPE_GREEN, 0.0f, render::UniformGreen),
    /* Blue */         Colour("Farbe Blau", FF_TYPE_BLUE, 0.0f, render::UniformBlue),
    /* Opacity */      Colour("Deckkraft", FF_TYPE_ALPHA, 1.0f, render::UniformOpacity),
    /* Shape */        Option("Form", "Form", ListOf(kShapeElements), Shown::InShapeMode, render::UniformShape),
    /* FitToFrame */   Boolean("An Bildgroesse anpassen", "Form", true, Shown::InShapeMode, render::UniformFitToFrame),
    /* Width */        Value("Breite px", "Form", 1000.0f, 1.0f, 20000.0f, Shown::ForFreeShapeSize, render::UniformWidth),
    /* Height */       Value("Hoehe px", "Form", 1000.0f, 1.0f, 20000.0f, Shown::ForFreeShapeSize, render::UniformHeight),
    /* CornerRadius */ Value("Eckenradius px", "Form", 100.0f, 0.0f, 10000.0f, Shown::ForRoundedRectangle, render::UniformCornerRadius),
    /* PosX */         Value("Position X px", "Form", 0.0f, -20000.0f, 20000.0f, Shown::InShapeMode, render::UniformPosX),
    /* PosY */         Value("Position Y px", "Form", 0.0f, -20000.0f, 20000.0f, Shown::InShapeMode, render::UniformPosY),
    /* Rotation */     Value("Drehung", "Form", 0.0f, -180.0f, 180.0f, Shown::InShapeMode, render::UniformRotation),
    /* MaskFile */     File("Maskendatei", "Datei", ListOf(kMaskFileExtensions), Shown::InFileMode),
    /* MaskSource */   Option("Maske aus", "Datei", ListOf(kMaskSourceElements), Shown::InFileMode, kNoUniform),
    /* FileFit */      Option("Groesse", "Datei", ListOf(kFileFitElements), Shown::InFileMode, render::UniformFileFit),
    /* Blur */         Value("Weichzeichnen px", "Datei", 0.0f, 0.0f, 1000.0f, Shown::InFileMode, kNoUniform),
};
// clang-format on

bool IsShown(Shown rule, int32_t mode, int32_t shape, bool fitted) {
    // A mode of -1 equals neither the shape nor the file mode, so the rows for OutsideFileMode
    // show while those of the "Form" and "Datei" groups stay hidden.
    const bool shapeMode = mode == render::ModeShape;
    switch (rule) {
        case Shown::Always: return true;
        case Shown::OutsideFileMode: return mode != render::ModeFile;
        case Shown::InShapeMode: return shapeMode;
        case Shown::ForFreeShapeSize: return shapeMode && !fitted;
        // The fit switch plays no part here: a fitted rectangle hides its width and height but
        // keeps the corner radius, while a free ellipse shows the sizes and hides the radius.
        case Shown::ForRoundedRectangle: return shapeMode && shape == render::ShapeRectangle;
        case Shown::InFileMode: return mode == render::ModeFile;
    }
    // Reached only by a rule that no case names. Leaving out a default lets compilers that check
    // enum switches report such a rule, and its row is shown rather than lost.
    return true;
}

// Must agree with the inputs of IsShown: a rule that came to depend on another parameter would
// need its index here too. Changing Blur, for example, gives false because no rule reads it.
bool DrivesVisibility(uint32_t index) {
    return index == Mode || index == Shape || index == FitToFrame;
}

}  // namespace plugin

// The 21 parameters: declarations, the four access hooks and the visibility rules.
#include <iterator>

#include "ParamRead.h"
#include "Velcora.h"

namespace {

struct OptionElement {
    const char* label;
    float value;
};

constexpr OptionElement kModeElements[] = {{"Unten", 0},  {"Oben", 1},  {"Links", 2}, {"Rechts", 3},
                                           {"Rahmen", 4}, {"Form", 5}, {"Datei", 6}};
constexpr OptionElement kShapeElements[] = {{"Rechteck", 0}, {"Kreis", 1}};
constexpr OptionElement kMaskSourceElements[] = {
    {"Automatisch", 0}, {"Transparenz", 1}, {"Helligkeit", 2}};
constexpr OptionElement kFileFitElements[] = {{"Strecken", 0}, {"Einpassen", 1}};

}  // namespace

void Velcora::DeclareParameters() {
    const auto declareOption = [this](ParamId id, const char* label, const auto& elements) {
        const uint32_t count = static_cast<uint32_t>(std::size(elements));
        SetOptionParamInfo(id, label, count, 0.0f);
        for (uint32_t element = 0; element < count; ++element)
            SetParamElementInfo(id, element, elements[element].label, elements[element].value);
    };
    const auto declareValue = [this](ParamId id, const char* label, float value, float min,
                                     float max) {
        params[id].store(value, std::memory_order_relaxed);
        SetParamInfo(id, label, FF_TYPE_STANDARD, value);
        SetParamRange(id, min, max);
    };
    const auto declareBoolean = [this](ParamId id, const char* label, bool value) {
        params[id].store(value ? 1.0f : 0.0f, std::memory_order_relaxed);
        SetParamInfo(id, label, FF_TYPE_BOOLEAN, value);
    };

    declareOption(Mode, "Position", kModeElements);
    declareValue(Soft, "Weiche Kante px", 100.0f, 0.0f, 20000.0f);
    declareValue(Offset, "Versatz px", -23.0f, -20000.0f, 20000.0f);
    declareBoolean(Smooth, "Sanfter Verlauf", true);
    declareBoolean(Invert, "Umkehren", false);
    params[Opacity].store(1.0f, std::memory_order_relaxed);
    SetParamInfo(Red, "Farbe Rot", FF_TYPE_RED, 0.0f);
    SetParamInfo(Green, "Farbe Gruen", FF_TYPE_GREEN, 0.0f);
    SetParamInfo(Blue, "Farbe Blau", FF_TYPE_BLUE, 0.0f);
    SetParamInfo(Opacity, "Deckkraft", FF_TYPE_ALPHA, 1.0f);
    for (ParamId id : {Red, Green, Blue, Opacity}) SetParamGroup(id, "Farbe");

    declareOption(Shape, "Form", kShapeElements);
    declareBoolean(FitToFrame, "An Bildgroesse anpassen", true);
    declareValue(Width, "Breite px", 1000.0f, 1.0f, 20000.0f);
    declareValue(Height, "Hoehe px", 1000.0f, 1.0f, 20000.0f);
    declareValue(CornerRadius, "Eckenradius px", 100.0f, 0.0f, 10000.0f);
    declareValue(PosX, "Position X px", 0.0f, -20000.0f, 20000.0f);
    declareValue(PosY, "Position Y px", 0.0f, -20000.0f, 20000.0f);
    declareValue(Rotation, "Drehung", 0.0f, -180.0f, 180.0f);
    for (uint32_t id = Shape; id <= Rotation; ++id) SetParamGroup(id, "Form");

    SetFileParamInfo(MaskFile, "Maskendatei",
                     {"png", "jpg", "jpeg", "tif", "tiff", "psd", "svg", "bmp", "tga"}, "");
    declareOption(MaskSource, "Maske aus", kMaskSourceElements);
    declareOption(FileFit, "Groesse", kFileFitElements);
    declareValue(Blur, "Weichzeichnen px", 0.0f, 0.0f, 1000.0f);
    for (ParamId id : {MaskFile, MaskSource, FileFit, Blur}) SetParamGroup(id, "Datei");
}

void Velcora::UpdateVisibility(bool notifyHost) {
    const int32_t mode = OptionIndex(Param(Mode));
    const int32_t shape = OptionIndex(Param(Shape));
    const bool fitted = IsOn(Param(FitToFrame));
    const bool fileMode = mode == ModeFile;
    const bool shapeMode = mode == ModeShape;

    for (ParamId id : {Soft, Offset, Smooth}) SetParamVisibility(id, !fileMode, notifyHost);
    for (ParamId id : {Shape, FitToFrame}) SetParamVisibility(id, shapeMode, notifyHost);
    for (ParamId id : {Width, Height}) SetParamVisibility(id, shapeMode && !fitted, notifyHost);
    SetParamVisibility(CornerRadius, shapeMode && shape == 0, notifyHost);
    for (ParamId id : {PosX, PosY, Rotation}) SetParamVisibility(id, shapeMode, notifyHost);
    for (ParamId id : {MaskFile, MaskSource, FileFit, Blur})
        SetParamVisibility(id, fileMode, notifyHost);
}

uint32_t Velcora::SetFloatParameter(uint32_t index, float value) {
    if (index >= ParamCount || index == MaskFile) return FF_FAIL;
    const float previous = params[index].exchange(value, std::memory_order_relaxed);
    // IEEE inequality: NaN on either side always counts as a change.
    if (value != previous && (index == Mode || index == Shape || index == FitToFrame))
        UpdateVisibility(true);
    return FF_SUCCESS;
}

float Velcora::GetFloatParameter(uint32_t index) {
    if (index >= ParamCount || index == MaskFile) return 0.0f;
    return Param(static_cast<ParamId>(index));
}

uint32_t Velcora::SetTextParameter(uint32_t index, const char* text) {
    if (index != MaskFile) return FF_FAIL;
    try {
        std::string copy = text != nullptr ? text : "";
        std::lock_guard<std::mutex> lock(pathMutex);
        if (copy == pendingPath) return FF_SUCCESS;
        pendingPath.swap(copy);
        pathChanged = true;
        return FF_SUCCESS;
    } catch (...) {
        // Without memory for the copy the old path and flag stay as they were.
        return FF_FAIL;
    }
}

const char* Velcora::GetTextParameter(uint32_t index) {
    if (index != MaskFile) return nullptr;
    try {
        std::lock_guard<std::mutex> lock(pathMutex);
        if (returnedPath != pendingPath) returnedPath = pendingPath;
        return returnedPath.c_str();
    } catch (...) {
        return nullptr;
    }
}

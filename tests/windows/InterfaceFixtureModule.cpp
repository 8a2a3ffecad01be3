// A module with the faults the interface check must report: an export beyond the two entry
// points, and an import of a DLL that Windows does not ship.
#include "ffgl/FFGLTypes.h"

extern "C" __declspec(dllimport) int FixtureDependencyValue();

FFGL_EXPORT FFMixed plugMain(uint32_t, FFMixed input, void*) {
    return input;
}
FFGL_EXPORT void SetLogCallback(FFGLLogCallbackFn) {}
FFGL_EXPORT int FixtureHelper() {
    return FixtureDependencyValue();
}

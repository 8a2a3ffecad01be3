// Identity, factory, construction and destruction.
#include "FFGLPluginInfo.h"
#include "ThumbnailPixels.h"
#include "Velcora.h"

namespace {

uint32_t CreateInstance(CFFGLPlugin** instance) {
    if (instance == nullptr) return FF_FAIL;
    *instance = nullptr;
    try {
        *instance = new Velcora();
    } catch (...) {
        return FF_FAIL;
    }
    return FF_SUCCESS;
}

const FFGLThumbnail thumbnail{kThumbnailWidth, kThumbnailHeight, kThumbnailRgba};

const CFFGLPluginInfo pluginInfo(CreateInstance, "VLCR", "Velcora", 2, 1, 2, 5, FF_SOURCE,
                                 "Weiche Maske auf durchsichtigem Hintergrund", "Korvath", 0,
                                 nullptr, nullptr, nullptr, &thumbnail);

}  // namespace

Velcora::Velcora() : CFFGLPlugin(false) {
    SetMinInputs(0);
    SetMaxInputs(0);
    for (auto& value : params) value.store(0.0f, std::memory_order_relaxed);
    DeclareParameters();
    UpdateVisibility(false);
}

// GL objects are released by DeInitGL on the host's context; the destructor makes no GL call.
Velcora::~Velcora() = default;

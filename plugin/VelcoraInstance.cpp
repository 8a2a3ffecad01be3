// Identity, factory, construction and destruction.
#include "FFGLPluginInfo.h"
#include "ThumbnailPixels.h"
#include "Velcora.h"
#include "VelcoraVersion.h"

namespace plugin {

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

// API 2.3, not 2.1: hosts that follow the 2.3 rule take a source's output as premultiplied, as
// ours is; for a source below 2.3 they premultiply once more, and a coloured soft edge would come
// out as colour times alpha squared.
const CFFGLPluginInfo pluginInfo(CreateInstance, "VLCR", "Velcora", 2, 3, VELCORA_VERSION_MAJOR,
                                 VELCORA_VERSION_MINOR, FF_SOURCE,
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

}  // namespace plugin

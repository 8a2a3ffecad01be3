#include "FFGLLog.h"

#include <atomic>

#include "FFGLTypes.h"

namespace {
std::atomic<FFGLLogCallbackFn> hostLogCallback{nullptr};
}

FFGL_EXPORT void SetLogCallback(FFGLLogCallbackFn log) {
    hostLogCallback.store(log, std::memory_order_release);
}

namespace ffgl {

void ForwardLogText(const char* text) {
    FFGLLogCallbackFn callback = hostLogCallback.load(std::memory_order_acquire);
    if (callback == nullptr || text == nullptr) return;
    // The callback takes a mutable pointer by the standard's signature; hosts only read it.
    callback(const_cast<char*>(text));
}

}  // namespace ffgl

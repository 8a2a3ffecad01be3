// Forwarding of log text to the host's callback. The host registers one function for the whole
// module through the exported SetLogCallback; it may replace or clear it from any thread at any
// time, so the pointer is read atomically at each line.
#pragma once

namespace ffgl {

// Hands `text` to the host's callback, or drops it when none is registered.
void ForwardLogText(const char* text);

}  // namespace ffgl

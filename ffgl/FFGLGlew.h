// GL entry points beyond GL 1.1 come through GLEW, loaded once per module on the host's context.
#pragma once

namespace ffgl {

// Loads the entry points the first time it succeeds; later calls return true at once. Needs the
// host's GL context current. A failure is not remembered, so the next instantiation tries again.
bool InitialiseGlewOnce();

}  // namespace ffgl

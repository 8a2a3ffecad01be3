#include "SimdPath.h"

namespace maskfile::detail {

bool HasAvx2Path() {
#ifdef MASKFILE_AVX2
    static const bool has = [] {
        __builtin_cpu_init();
        // Also false where the system does not save the 256-bit registers (the check reads XCR0).
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace maskfile::detail

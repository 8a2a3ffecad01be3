#include "HostileFileCase.h"

namespace tests::hostile {

std::vector<FileCase> LinkCases() {
    return {};
}

}  // namespace tests::hostile

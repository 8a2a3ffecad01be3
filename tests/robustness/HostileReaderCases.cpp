#include "HostileFileCase.h"

namespace tests::hostile {

std::vector<FileCase> ReaderCases() {
    return {};
}

}  // namespace tests::hostile

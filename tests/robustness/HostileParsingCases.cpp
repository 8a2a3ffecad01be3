#include "HostileFileCase.h"

namespace tests::hostile {

std::vector<FileCase> ParsingCases() {
    return {};
}

}  // namespace tests::hostile

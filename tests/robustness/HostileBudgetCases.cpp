#include "HostileFileCase.h"

namespace tests::hostile {

std::vector<FileCase> BudgetCases() {
    return {};
}

}  // namespace tests::hostile

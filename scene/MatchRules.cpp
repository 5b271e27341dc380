#include "MatchRules.h"

namespace Scene {

const int32_t requiredWins[8] = {0, 1, 2, 3, 5, 10, 15, 30};

int32_t RequiredWinsFor(int32_t winIndex) {
    return winIndex >= 0 && winIndex < 8 ? requiredWins[winIndex] : 0;
}

}  // namespace Scene

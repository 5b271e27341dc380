/*
 * Looks up how many wins end a match for a Win setting index, returning 0 for an index the setting
 * does not know.
 */
#include "MatchRules.h"

#include "framework/Settings.h"

namespace Scene {

const int32_t requiredWins[8] = {0, 1, 2, 3, 5, 10, 15, 30};

int32_t RequiredWinsFor(int32_t winIndex) {
    // For example, index 4 gives 5 wins, and index 0 gives 0, which means free battle.
    return Framework::Known(Framework::SettingId::Win, winIndex) ? requiredWins[winIndex] : 0;
}

}  // namespace Scene

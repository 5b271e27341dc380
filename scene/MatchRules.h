#pragma once
// How many wins end a match. The rules screen sets the Win setting; the select screen announces
// the number, the bout ends the match on it and its verdict names the champion.

#include <cstdint>

namespace Scene {

/// Wins that end a match, by the Win setting index (0 = free battle, no end).
extern const int32_t requiredWins[8];
/// requiredWins for a Win index; an index the game does not know (a hand-edited Game.ini) plays
/// as free battle.
int32_t RequiredWinsFor(int32_t winIndex);

}  // namespace Scene

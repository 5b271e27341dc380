// The people in the ring, typed as letter art: the sheet of wrestlers and the referee.
#pragma once

#include "Canvas.h"

/// The wrestler of player-sheet cell `cell` (0 to 31): 16 x 16, facing right, without the
/// light edge the sheet gives it to stand out from the crowd.
Canvas Wrestler(int cell);
/// The 32 wrestlers, 8 to a row, each in a 16 x 16 cell: 128 x 64. Each one's edge is lit so
/// that it stands out from the crowd behind it in a bout.
Canvas PlayerSheet();
/// The referee: 16 x 16.
Canvas Referee();

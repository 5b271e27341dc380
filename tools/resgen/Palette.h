// Letter-drawn pixel art and the palette table that colours it: the figures are typed as rows
// of letters, so a colour changes in one table row instead of in the drawing.
#pragma once

#include <map>

#include "Canvas.h"

/// Each letter of a figure's art and the colour it stands for. A letter the table does not
/// list ('.' by convention) stays transparent.
using Palette = std::map<char, RGB>;

/// Side of the square art that Paint takes, in pixels.
constexpr int kArtSize = 16;

/// The 16 x 16 picture typed in `rows` (16 strings of 16 letters), each letter in its colour
/// from `palette`. Aborts on a mistyped row, so a typo never ships.
Canvas Paint(const char* const rows[kArtSize], const Palette& palette);

// Writes the game's one tune, the background music that the title screen starts.
#pragma once

#include <string>

/// Writes amepato.mid into `folder` (which must exist); false when it cannot be written.
bool WriteTune(const std::string& folder);

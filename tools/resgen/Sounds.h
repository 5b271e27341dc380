// Writes every sound effect of the game; the tune is Tune.h's.
#pragma once

#include <string>

/// Writes hit16.wav, hit30.wav and fall00.wav into `folder` (which must exist). False as soon
/// as one cannot be written.
bool WriteSounds(const std::string& folder);

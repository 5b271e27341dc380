// The WAV writer for the sound effects: SDL reads WAV files but cannot write them.
#pragma once

#include <string>
#include <vector>

/// Writes `samples` (-1 to 1; beyond is clipped) as mono 16-bit PCM at `rate` samples a second.
/// False when the file cannot be opened or closed.
bool SaveWav(const std::vector<double>& samples, int rate, const std::string& path);

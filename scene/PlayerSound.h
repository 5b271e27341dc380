#pragma once
// Each player's actions sound alike wherever they happen, so that both hear whose it was.

namespace Scene {

/// Player k's own sound (0: hit16, 1: hit30): strikes, confirmations, picks on the select screen.
void PlayPlayerSound(int k);

}  // namespace Scene

#pragma once
// Drawing helpers the bout and the menus share.

#include "platform/Platform.h"

namespace Scene::Hud {

inline const Platform::Color kWhite = Platform::MakeColor(255, 255, 255);
inline const Platform::Color kBlack = Platform::MakeColor(0, 0, 0);
inline const Platform::Color kRed = Platform::MakeColor(255, 0, 0);
inline const Platform::Color kGreen = Platform::MakeColor(0, 255, 0);
inline const Platform::Color kYellow = Platform::MakeColor(255, 255, 0);
inline const Platform::Color kPlayerColors[2] = {kRed, kGreen};

/// The win tally on a translucent bar from y to y + 16: "WIN" in the middle, player 1's count
/// in red on the left, player 2's in green on the right.
inline void DrawTally(int W, int y, Platform::Color bar, int wins1, int wins2) {
    Platform::SetBlendMode(Platform::Blend::Alpha, 64);
    Platform::DrawBox(0, y, W, y + 16, bar, true);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawText((W - 24) / 2, y, kWhite, "WIN");
    Platform::DrawText(W / 2 - 80, y, kRed, "%02d", wins1);
    Platform::DrawText(W / 2 + 64, y, kGreen, "%02d", wins2);
}

}  // namespace Scene::Hud

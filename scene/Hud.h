#pragma once
// Drawing helpers the bout and the menus share.

#include <cstring>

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

/// A line of help that must read on whatever is behind it: white text centred on cx with its
/// top at y, on a black band at three quarters of `opacity` (0..255, text and band fading
/// together). At full opacity even a white background is darkened to 64 under the band, and
/// white text on it reads at better than 10:1.
inline void DrawHelpLine(int cx, int y, const char* text, int opacity) {
    const int width = Platform::TextWidth(text, int(std::strlen(text)));
    Platform::SetBlendMode(Platform::Blend::Alpha, opacity * 3 / 4);
    Platform::DrawBox(cx - width / 2 - 4, y, cx - width / 2 + width + 4, y + 16, kBlack, true);
    Platform::SetBlendMode(Platform::Blend::Alpha, opacity);
    Platform::DrawText(cx - width / 2, y, kWhite, "%s", text);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
}

}  // namespace Scene::Hud

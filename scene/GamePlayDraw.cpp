// The bout as the players see it: sprites on the bodies, then the heads-up display.
#include <box2d/box2d.h>

#include "BoutTuning.h"
#include "GamePlay.h"
#include "Hud.h"
#include "MatchRules.h"
#include "Select.h"
#include "framework/Application.h"
#include "framework/Text.h"
#include "framework/rc/Resources.h"

namespace Scene {

using Framework::Application;
using Framework::Text;
using Framework::TextId;
using namespace Framework::Rc;
using namespace Hud;
using namespace Bout;

namespace {

void DrawOnBody(const b2Body* body, double scale, int handle, bool mirror, bool turned = true) {
    const b2Vec2 p = body->GetPosition();
    Platform::DrawImage(Pixels(p.x), Pixels(p.y), scale, turned ? body->GetAngle() : 0.0, handle,
                        true, mirror);
}

// A translucent band across the middle of the screen, 32 px high.
void CentreBand(int W, int H, int opacity, Platform::Color color) {
    Platform::SetBlendMode(Platform::Blend::Alpha, opacity);
    Platform::DrawBox(0, (H - 32) / 2, W, (H - 32) / 2 + 32, color, true);
}

// The heads-up display, a function for each element, for a W x H pixel screen; DrawHud lays
// them over one another in order. Text on the centre band starts at y = (H - 16) / 2.

// "３", "２", "１" on the band in the last three seconds of t updates before the fight; nothing
// before.
void DrawCountdown(int W, int H, int t) {
    const char* digit = t >= 180 ? nullptr
                                 : Text(t >= 120  ? TextId::Count3
                                        : t >= 60 ? TextId::Count2
                                                  : TextId::Count1);
    if (digit) {
        CentreBand(W, H, 192, kBlack);
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        Platform::DrawText((W - 16) / 2, (H - 16) / 2, kWhite, "%s", digit);
    }
}

// "F I G H T !" and its band at the opacity fade (256 opaque).
void DrawFightBanner(int W, int H, int fade) {
    CentreBand(W, H, fade * 192 / 256, kBlack);
    Platform::SetBlendMode(Platform::Blend::Alpha, fade);
    Platform::DrawText((W - 80) / 2, (H - 16) / 2, kYellow, "F I G H T !");
}

// The bout's result (or the match's, once a player has the wins it needs) and, blinking every
// 32 frames n, the prompt to go on.
void DrawVerdict(int W, int H, int n, int32_t winner, bool matchWon) {
    const int textY = (H - 16) / 2;
    if (matchWon) {
        CentreBand(W, H, 192, winner == 0 ? kRed : kGreen);
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        Platform::DrawText((W - 144) / 2, textY, kWhite, "%s",
                           Text(winner == 0 ? TextId::MatchWon1 : TextId::MatchWon2));
    } else {
        CentreBand(W, H, 192, kBlack);
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        if (winner == 0)
            Platform::DrawText((W - 144) / 2, textY, kRed, "%s", Text(TextId::BoutWon1));
        else if (winner == 1)
            Platform::DrawText((W - 144) / 2, textY, kGreen, "%s", Text(TextId::BoutWon2));
        else
            Platform::DrawText((W - 144) / 2, textY, kWhite, "%s", Text(TextId::BoutDraw));
    }
    if ((n / 32) % 2 == 1) {
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        Platform::DrawText((W - 320) / 2, textY + 32, kWhite, "%s", Text(TextId::PressButton2));
    }
}

// The win tally along the bottom, tinted for the leader.
void DrawScoreBar(int W, int H, const int32_t (&wins)[2]) {
    const Platform::Color bar = wins[0] > wins[1]   ? Platform::MakeColor(175, 0, 0)
                                : wins[1] > wins[0] ? Platform::MakeColor(0, 175, 0)
                                                    : kWhite;
    DrawTally(W, H - 17, bar, wins[0], wins[1]);
}

// Each player's strike gauge under the score bar: green over red, 128 px for a full gauge.
void DrawGauges(int W, int H, const int32_t (&gauges)[2]) {
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    for (int k = 0; k < 2; ++k) {
        const int x = k == 0 ? 4 : W - 132, g = gauges[k];
        Platform::DrawBox(x - 1, H - 9, x + 129, H - 3, kBlack, true);
        Platform::DrawBox(x, H - 8, x + 128, H - 4, kRed, true);
        Platform::DrawBox(x, H - 8, x + g * 128 / kGaugeFull, H - 4, kGreen, true);
    }
}

// The fight's time at the top: minutes, seconds and hundredths of elapsed updates.
void DrawClock(int W, int32_t elapsedFrames) {
    Platform::SetBlendMode(Platform::Blend::Alpha, 64);
    Platform::DrawBox(0, 1, W, 17, kWhite, true);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    const int e = elapsedFrames;
    Platform::DrawText((W - 64) / 2, 1, kWhite, "%02d:%02d'%02d'", (e / 3600) % 100, (e / 60) % 60,
                       (e % 60) * 100 / 60);
}

}  // namespace

void GamePlay::Draw() {
    DrawSprites();
    DrawHud();
    FadeFightBanner();
}

void GamePlay::DrawUnseen() {
    FadeFightBanner();
}

void GamePlay::FadeFightBanner() {
    if (fightStarted && fightBannerFade > 0) fightBannerFade -= 2;
}

void GamePlay::DrawSprites() {
    const int n = frameCount;
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    // The crowd scrolls up 4 px a frame; four 2x copies always cover the screen.
    const int w = back1[0].width, h = back1[0].height, s = (4 * n) % (2 * h);
    Platform::DrawImage(0, h - s, 2.0, 0.0, back1[0].handle, false, false);
    Platform::DrawImage(2 * w, h - s, 2.0, 0.0, back1[0].handle, false, false);
    Platform::DrawImage(0, 3 * h - s, 2.0, 0.0, back1[0].handle, false, false);
    Platform::DrawImage(2 * w, 3 * h - s, 2.0, 0.0, back1[0].handle, false, false);

    DrawOnBody(stageBody, 4.0, stage[0].handle, false);
    for (int k = 0; k < kCushionSlots; ++k) {
        if (!cushionBodies[k]) continue;
        const int age = cushionAges[k];
        if (age >= 600 && (age / 8) % 2 == 0) continue;  // blinks before it goes
        const int frame = ((n + 10 * k) / 4) % 4 + (k == kCushionSlots - 1 ? 4 : 0);
        DrawOnBody(cushionBodies[k], 2.0, cushion[frame].handle, false, false);
    }
    DrawOnBody(refereeBody, 2.0, referee[0].handle, false);
    // Each wrestler faces the other; the pictures face right.
    const bool firstMirrored = playerBodies[1]->GetPosition().x < playerBodies[0]->GetPosition().x;
    for (int k = 0; k < 2; ++k)
        DrawOnBody(playerBodies[k], 2.0,
                   player[Select::Cell(spriteColumns[k], spriteRows[k])].handle,
                   k == 0 ? firstMirrored : !firstMirrored);
    for (int k = 0; k < 2; ++k) DrawOnBody(tasselBodies[k], 4.0, rooftassel[k].handle, false);
    DrawOnBody(roofBody, 4.0, roof[0].handle, false);
}

void GamePlay::DrawHud() {
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth, H = app.screenHeight;
    if (!fightStarted) {
        DrawCountdown(W, H, countdown);
    } else if (fightBannerFade > 0) {
        DrawFightBanner(W, H, fightBannerFade);
    }
    if (boutDecided) {
        const int32_t required = RequiredWinsFor(app.win);
        const bool matchWon = required > 0 && (wins[0] >= required || wins[1] >= required);
        DrawVerdict(W, H, frameCount, winner, matchWon);
    }
    DrawScoreBar(W, H, wins);
    DrawGauges(W, H, gauges);
    DrawClock(W, elapsedFrames);
    // The computer's side, named with its level at its end of the clock's band, where nothing
    // else is written.
    if (const Framework::Autoplayer* cpu = app.computerPlayer; cpu && cpu->player() >= 0)
        Platform::DrawText(cpu->player() == 0 ? 4 : W - 60, 1, kPlayerColors[cpu->player()],
                           "CPU Lv%d", cpu->level());
}

}  // namespace Scene

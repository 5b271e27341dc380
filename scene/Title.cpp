#include "Title.h"

#include <algorithm>
#include <cstring>

#include "Config.h"
#include "GameSetting.h"
#include "Hud.h"
#include "OptionList.h"
#include "Select.h"
#include "Slide.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/Text.h"
#include "framework/rc/Resources.h"

namespace Scene {

using Framework::Application;
using namespace Framework::Rc;

namespace {

const char* const kItems[3] = {"PLAY GAME", "CONFIGURATION", "EXIT"};
constexpr double kTurn = 6.283184;  // one full turn, as the spin steps were laid out
constexpr int32_t kBarSlide = 8;    // px per update

// Springs an offset toward 0: it swings about 8.5 px either side with a 66-frame period.
void Bob(int32_t& offset, int32_t& speed) {
    if (offset < 0) speed += 16;
    if (offset > 0) speed -= 16;
    offset += speed;
}

// Advances a fixed-point scroll whose whole pixels wrap at `period`.
void Scroll(int32_t& scroll, int32_t speed, int32_t period) {
    const int32_t s = scroll + speed;
    scroll = ((s >> 8) % period) * 256 + s % 256;
}

}  // namespace

Title::Title() {
    // A computer a person alone called in played until the way back here; the next match
    // offers it again if nobody else comes.
    Application::GetInstance().DismissSummonedComputer();
    Framework::PlayBgm(&amepato);
}

Framework::SceneBase* Title::Update() {
    Application& app = Application::GetInstance();
    Framework::SceneBase* next = this;
    idleFrames = Platform::AnyInputDown() ? 0 : idleFrames + 1;
    if (Slide(barOffset, cursor * 32, kBarSlide)) {
        StepCursor(cursor, 3);
        if (app.inputs[0].IsPressed(Framework::Button1) ||
            app.inputs[1].IsPressed(Framework::Button1)) {
            if (cursor == 0) next = new GameSetting();
            if (cursor == 1) next = new Config();
            if (cursor == 2) {
                app.running = false;
                next = nullptr;
            }
            PlayConfirmSound();
        }
    }
    if (frameCount % 16 == 0) SpawnFaller();
    for (FallingSprite& f : fallers) {
        if (!f.active) continue;
        f.vy += 16;
        f.y += f.vy;
        f.angle += 0.3;
        if ((f.y >> 8) - 16 > 480) f.active = 0;
    }
    return next;
}

void Title::SpawnFaller() {
    FallingSprite* f = std::find_if(std::begin(fallers), std::end(fallers),
                                    [](const FallingSprite& s) { return !s.active; });
    if (f == std::end(fallers)) return;
    f->x = Platform::Random(640) * 256;
    f->y = -(32 + Platform::Random(256)) * 256;
    f->vy = 0;
    f->column = Platform::Random(Select::kColumns - 1);
    f->row = Platform::Random(Select::kRows) % Select::kRows;  // row 0 comes up twice as often
    f->active = 1;
    f->angle = Platform::Random(16) * kTurn * 0.0625;
}

// The crowd's drift and the logo's bob move on with each drawn frame, seen or not: the drift
// draws from the game's randomness, which two machines playing together must draw alike.
void Title::Drift() {
    const int A = 4 * back1[0].width, B = 4 * back1[0].height;
    scrollSpeedX = std::clamp(scrollSpeedX + Platform::Random(64) - 32, 128, 2048);
    scrollSpeedY = std::clamp(scrollSpeedY + Platform::Random(64) - 32, 128, 2048);
    Scroll(scrollX, scrollSpeedX, A);
    Scroll(scrollY, scrollSpeedY, B);
    Bob(title2Bob, title2BobSpeed);
    Bob(title1Bob, title1BobSpeed);
}

void Title::DrawUnseen() {
    Drift();
}

void Title::Draw() {
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth, H = app.screenHeight, n = frameCount;
    const int A = 4 * back1[0].width, B = 4 * back1[0].height;

    Drift();
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    const int sx = scrollX >> 8, sy = scrollY >> 8;
    Platform::DrawImage(A / 2 - sx, B / 2 + sy, 4.0, 0.0, back1[0].handle, false, false);
    Platform::DrawImage(A / 2 - sx + A, B / 2 + sy, 4.0, 0.0, back1[0].handle, false, false);
    Platform::DrawImage(A / 2 - sx, B / 2 + sy - B, 4.0, 0.0, back1[0].handle, false, false);
    Platform::DrawImage(A / 2 - sx + A, B / 2 + sy - B, 4.0, 0.0, back1[0].handle, false, false);

    for (const FallingSprite& f : fallers)
        if (f.active)
            Platform::DrawImage(f.x >> 8, f.y >> 8, 2.0, f.angle,
                                player[Select::Cell(f.column, f.row)].handle, true, false);

    const double spin = n >= 512 && n % 512 < 32 ? (n % 32) * kTurn * 0.03125 : 0.0;
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawImage(W / 2 + 160, 160 + (title2Bob >> 8), 1.0, spin, title2[0].handle, true,
                        false);
    Platform::DrawImage(W / 2 - 64, 160 + (title1Bob >> 8), 1.0, 0.0, title1[0].handle, true,
                        false);
    Platform::DrawText(0, H - 16, Hud::kWhite, "Ver %d.%d.%d", app.versionMajor, app.versionMinor,
                       app.versionPatch);

    Platform::SetBlendMode(Platform::Blend::Add, 255);
    Platform::DrawImage(W / 2, H / 2, 1.0, 0.0, title3[0].handle, false, false);
    Platform::DrawImage(W - title3[1].width / 2, H - title3[1].height / 2, 1.0, 0.0,
                        title3[1].handle, false, false);

    Platform::SetBlendMode(Platform::Blend::Alpha, MenuPulse(n));
    const int top = (H - 16) / 2 + 128;
    Platform::DrawBox(0, top + barOffset, W, top + 16 + barOffset, Hud::kYellow, true);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    for (int i = 0; i < 3; ++i) {
        // Half transparent while the bar moves; the chosen item opaque once it rests.
        if (i == cursor && barOffset == cursor * 32)
            Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        else
            Platform::SetBlendMode(Platform::Blend::Alpha, 128);
        const int width = Platform::TextWidth(kItems[i], int(std::strlen(kItems[i])));
        Platform::DrawText((W - width) / 2, top + 32 * i, Hud::kWhite, "%s", kItems[i]);
    }

    // Someone who has not found the keys after a while is told them, between the menu and the
    // version line; any key puts the title back as it was.
    if (idleFrames > kLegendIdleFrames)
        Hud::DrawHelpLine(
            W / 2, top + 32 * 2 + 20, Framework::Text(Framework::TextId::KeyLegend),
            std::min(255, (idleFrames - kLegendIdleFrames) * 256 / kLegendFadeFrames));
}

}  // namespace Scene

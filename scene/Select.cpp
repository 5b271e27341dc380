/*
 * Runs the wrestler select screen. Each update slides both cursors toward their chosen cells and
 * takes a player's input only once that cursor has arrived; button 1 picks and button 2 takes the
 * pick back. When both are ready, startDelay runs down and Update returns a new GamePlay with both
 * picks and the tally, while holding button 2 long enough returns a new Title instead. A side
 * waiting for a joypad can be handed to the computer with the other side's button 3. Draw only
 * reads these fields.
 */
#include "Select.h"

#include <type_traits>

#include "GamePlay.h"
#include "Hud.h"
#include "MatchRules.h"
#include "PlayerSound.h"
#include "Slide.h"
#include "Title.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/Text.h"
#include "framework/rc/Resources.h"

namespace Scene {

using Framework::Application;
using namespace Framework::Rc;
using namespace Hud;

// Cell() of row 3, column 7 is 31, so the grid must hold exactly as many cells as Rc::player has
// pictures for every cell index to be valid.
static_assert(Select::kColumns * Select::kRows == int32_t(std::extent_v<decltype(player)>),
              "one cell for each wrestler picture");

// The cursors start exactly on their cells, so both sides are at rest and take input from the
// first update.
Select::Select(int32_t column1, int32_t row1, int32_t wins1, int32_t column2, int32_t row2,
               int32_t wins2)
    : spriteColumns{column1, column2},
      spriteRows{row1, row2},
      cursorX{column1 * kPitch, column2 * kPitch},
      cursorY{row1 * kPitch, row2 * kPitch},
      wins{wins1, wins2} {
    // It falls by 4 per update once both are ready, so the bout starts 64 updates later.
    startDelay = 256;
}

Select::~Select() {
    Framework::RestoreDefaultInput();
}

void Select::OnEnter() {
    Framework::ApplyInputDevice();
}

// This turns true only once Slide has landed both coordinates; while the cursor slides, the chosen
// cell has already changed.
bool Select::AtRest(int k) const {
    return cursorX[k] == spriteColumns[k] * kPitch && cursorY[k] == spriteRows[k] * kPitch;
}

SelectView Select::View() const {
    SelectView v;
    for (int k = 0; k < 2; ++k) {
        v.spriteColumns[k] = spriteColumns[k];
        v.spriteRows[k] = spriteRows[k];
        v.atRest[k] = AtRest(k);
        v.ready[k] = ready[k] != 0;
        v.wins[k] = wins[k];
    }
    v.frameCount = frameCount;
    return v;
}

void Select::MoveCursor(int k) {
    const Framework::InputControl& in = Application::GetInstance().inputs[k];
    const int o = 1 - k;
    const bool moved = in.IsPressed(Framework::Up) || in.IsPressed(Framework::Down) ||
                       in.IsPressed(Framework::Left) || in.IsPressed(Framework::Right);
    if (!moved) return;
    // Repeated while on the other player's cell, so a move onto it jumps over it.
    do {
        // A vertical press and a horizontal press in the same update both apply, moving
        // diagonally; Up wins over Down and Left over Right.
        if (in.IsPressed(Framework::Up))
            --spriteRows[k];
        else if (in.IsPressed(Framework::Down))
            ++spriteRows[k];
        if (in.IsPressed(Framework::Left))
            --spriteColumns[k];
        else if (in.IsPressed(Framework::Right))
            ++spriteColumns[k];
        // Adding the count before % wraps -1 to the last row instead of giving a negative index:
        // (-1 + 4) % 4 = 3.
        spriteRows[k] = (spriteRows[k] + kRows) % kRows;
        // Column 8 wraps to 0: at column 6 with the other player on column 7 of the same row,
        // Right lands on 7, repeats, and stops on column 0.
        spriteColumns[k] = (spriteColumns[k] + kColumns) % kColumns;
    } while (spriteRows[k] == spriteRows[o] && spriteColumns[k] == spriteColumns[o]);
}

bool Select::OffersComputer(int k) const {
    // One computer at most: with one already playing the other side, C could call nobody.
    return !starting && !Application::GetInstance().computerPlayer &&
           Framework::WaitsForGamepad(k) && !Framework::WaitsForGamepad(1 - k);
}

// Looks at each side in turn and stops after the first computer that is summoned; a refused summon
// lets the other side be tried.
void Select::CallComputerIn() {
    Application& app = Application::GetInstance();
    for (int k = 0; k < 2; ++k) {
        // Button 3 (C on the keyboard) is free on this screen: the person at the other side's
        // controls asks for the computer with it.
        if (!OffersComputer(k) || !app.inputs[1 - k].IsPressed(Framework::Button3)) continue;
        if (!app.SummonComputer(k)) continue;
        // The computer on player 1 plays through another joypad than the person's.
        Framework::ApplyInputDevice();
        // The sound is side k's, the side the computer now plays.
        PlayPlayerSound(k);
        return;
    }
}

// Returns this to stay on the screen, or a newly created scene to go to next.
Framework::SceneBase* Select::Update() {
    Application& app = Application::GetInstance();
    for (int k = 0; k < 2; ++k) {
        // Y slides first, and until it lands X does not move and no input is read, so a cursor
        // travels up or down before it travels across. With kSlide 16 and kPitch 56, one cell
        // takes 4 updates: 16, 32, 48, then 56.
        if (!Slide(cursorY[k], spriteRows[k] * kPitch, kSlide)) continue;
        if (!Slide(cursorX[k], spriteColumns[k] * kPitch, kSlide)) continue;
        const Framework::InputControl& in = app.inputs[k];
        // Picking waits until frameCount reaches kPauseFrames, and a ready player no longer moves.
        if (ready[k] == 0 && frameCount >= kPauseFrames) {
            MoveCursor(k);
            if (in.IsPressed(Framework::Button1)) {
                ready[k] = 1;
                PlayPlayerSound(k);
            }
        } else if (!starting && in.IsPressed(Framework::Button2)) {
            // Button 2 clears the pick whenever the player is ready or the pause is still running,
            // but never after the start began, which keeps both players ready through the
            // countdown.
            ready[k] = 0;
            PlayPlayerSound(k);
        }
    }
    CallComputerIn();
    // Checked every update, so once both are ready startDelay keeps falling by 4 each update.
    if (ready[0] == 1 && ready[1] == 1) {
        startDelay -= 4;
        starting = true;
    }
    if (starting) {
        // Returns this for the rest of the countdown, which skips the back-to-title check.
        if (startDelay > 0) return this;
        // The picks reach GamePlay in the constructor's order: column, row and wins of player 1,
        // then of player 2.
        return new GamePlay(spriteColumns[0], spriteRows[0], wins[0], spriteColumns[1],
                            spriteRows[1], wins[1]);
    }
    // Both players hold button 2; a person alone (the other side the computer, or a joypad
    // nobody plugged in) holds it for both. The computer's own hold never stands for a person's.
    const auto computer = [&](int k) {
        return app.computerPlayer && app.computerPlayer->player() == k;
    };
    const auto holds = [&](int k) {
        // Strictly more than kBackHoldFrames: 181 held frames is the first count that leaves the
        // screen.
        return app.inputs[k].buttons[Framework::Button2].heldFrames > kBackHoldFrames;
    };
    const auto alone = [&](int k) {
        return holds(k) && !computer(k) && (computer(1 - k) || Framework::WaitsForGamepad(1 - k));
    };
    if ((holds(0) && holds(1)) || alone(0) || alone(1)) {
        Framework::StopBgm();  // the new title starts the tune from its beginning
        Framework::PlaySe(&fall00);
        return new Title();
    }
    return this;
}

void Select::Draw() {
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth, H = app.screenHeight;
    // On a 640-pixel-wide screen, (640 - 8 * 56) / 2 = 96, which centres the 448-pixel grid.
    const int x0 = (W - kColumns * kPitch) / 2;  // the cursors' left edge on column 0

    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawImage(W / 2, H / 2, 8.0, 0.0, back2[0].handle, false, false);
    Platform::DrawText((W - 96) / 2, 32, kWhite, "%s",
                       Framework::Text(Framework::TextId::SelectTitle));
    Platform::SetBlendMode(Platform::Blend::Alpha, 128);
    Platform::DrawBox(0, 60, W, 196, kBlack, true);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);

    for (int k = 0; k < 2; ++k) {
        // The large picture waits until the cursor has arrived, so it never shows a cell the
        // cursor is only passing.
        if (!AtRest(k)) continue;
        Platform::DrawImage(k == 0 ? 160 : W - 160, 128, 8.0, 0.0,
                            player[Cell(spriteColumns[k], spriteRows[k])].handle, true, k == 1);
        if (ready[k])
            Platform::DrawText(k == 0 ? W / 2 - 72 : W / 2 + 32, 160, kPlayerColors[k], "%dP OK",
                               k + 1);
    }

    // The filled cursor boxes go down translucently first, and the pictures are drawn over them.
    Platform::SetBlendMode(Platform::Blend::Alpha, 64);
    for (int k = 0; k < 2; ++k)
        Platform::DrawBox(x0 + cursorX[k], H / 2 + cursorY[k] - kPitch / 2,
                          x0 + cursorX[k] + kPitch, H / 2 + cursorY[k] + kPitch / 2,
                          kPlayerColors[k], true);

    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            bool lit = false;
            for (int k = 0; k < 2; ++k)
                lit = lit || (spriteColumns[k] == column && spriteRows[k] == row && AtRest(k));
            // Lit cells are drawn opaque and larger (3.0 against 2.0), and the pictures in columns
            // 4 to 7 are mirrored.
            Platform::SetBlendMode(Platform::Blend::Alpha, lit ? 256 : 128);
            Platform::DrawImage(x0 + kPitch / 2 + kPitch * column, H / 2 + kPitch * row,
                                lit ? 3.0 : 2.0, 0.0, player[Cell(column, row)].handle, true,
                                column >= kColumns / 2);
        }
    }

    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    for (int k = 0; k < 2; ++k) {
        // The labels and outlines come last, at full opacity, so they show over the pictures.
        Platform::DrawText(x0 + cursorX[k] + 1, H / 2 + cursorY[k] - kPitch / 2 + 1,
                           kPlayerColors[k], "%dP", k + 1);
        Platform::DrawBox(x0 + cursorX[k], H / 2 + cursorY[k] - kPitch / 2,
                          x0 + cursorX[k] + kPitch, H / 2 + cursorY[k] + kPitch / 2,
                          kPlayerColors[k], false);
    }

    // A side nobody can play says why, under its own panel, and how to go on alone; the keys
    // are named at the foot of the screen meanwhile.
    bool offered = false;
    // Both sides may be offered at once; the key legend is still drawn only once.
    for (int k = 0; k < 2; ++k)
        if (OffersComputer(k)) {
            DrawHelpLine(k == 0 ? 160 : W - 160, 196,
                         Framework::Text(Framework::TextId::MissingGamepad), 255);
            offered = true;
        }
    if (offered) DrawHelpLine(W / 2, H - 16, Framework::Text(Framework::TextId::KeyLegend), 255);

    // The computer's side, named with its level above its wrestler, clear of the title.
    if (const Framework::Autoplayer* cpu = app.computerPlayer; cpu && cpu->player() >= 0)
        Platform::DrawText((cpu->player() == 0 ? 160 : W - 160) - 28, 32,
                           kPlayerColors[cpu->player()], "CPU Lv%d", cpu->level());

    // A positive count shows the rule; otherwise the running tally is shown, its bar red while
    // player 1 leads, green while player 2 leads and yellow when level.
    const int32_t required = RequiredWinsFor(app.win);
    if (required > 0) {
        Platform::SetBlendMode(Platform::Blend::Alpha, 64);
        Platform::DrawBox(0, H - 32, W, H - 16, kYellow, true);
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        Platform::DrawText((W - 80) / 2, H - 32, kWhite,
                           Framework::Text(Framework::TextId::SelectRule), required);
    } else {
        const Platform::Color bar = wins[0] > wins[1] ? kRed : wins[0] < wins[1] ? kGreen : kYellow;
        DrawTally(W, H - 32, bar, wins[0], wins[1]);
    }
}

}  // namespace Scene

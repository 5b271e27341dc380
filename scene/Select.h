#pragma once
// Both players pick their wrestler's picture on a grid of them, then the bout starts.

#include "framework/SceneBase.h"

namespace Scene {

/// What the players can see of the select screen, copied out of it: an observer holding one
/// has no way into the scene.
struct SelectView {
    int32_t spriteColumns[2] = {0, 0};  ///< each player's chosen cell
    int32_t spriteRows[2] = {0, 0};
    bool atRest[2] = {true, true};  ///< the cursor has arrived on its cell (input is taken)
    bool ready[2] = {false, false};
    int32_t wins[2] = {0, 0};  ///< the match's tally so far (none: a new match)
    int32_t frameCount = 0;    ///< updates since the screen was entered
};

class Select : public Framework::SceneBase {
  public:
    /// Sprite column, sprite row and wins of player 1, then of player 2. The two cells differ.
    Select(int32_t column1, int32_t row1, int32_t wins1, int32_t column2, int32_t row2,
           int32_t wins2);
    /// The select screen a match starts on: player 1 top left, player 2 top right, no wins.
    static Select* NewMatch() { return new Select(0, 0, 0, kColumns - 1, 0, 0); }
    /// Restores the default input.
    ~Select() override;
    /// Assigns keyboard and joypads from the Input/Device setting.
    void OnEnter() override;
    Framework::SceneBase* Update() override;
    void Draw() override;
    /// Everything of this screen that decides what comes next (scene/StateDigest.cpp).
    void AddToDigest(Framework::Digest& digest) const override;
    /// Player k's cursor has arrived on its chosen cell (input is only taken then).
    bool AtRest(int k) const;
    /// A copy of what the players see now; changes nothing.
    SelectView View() const;

    static constexpr int32_t kColumns = 8;  ///< cells across; wrap around
    static constexpr int32_t kRows = 4;     ///< cells down; wrap around
    static constexpr int32_t kPitch = 56;   ///< px between cells, both ways
    /// The wrestler picture (index into Rc::player) of a cell: row by row.
    static constexpr int32_t Cell(int32_t column, int32_t row) { return row * kColumns + column; }
    static constexpr int32_t kSlide = 16;  ///< px per update
    static constexpr int32_t kBackHoldFrames = 180;

    int32_t spriteColumns[2];
    int32_t spriteRows[2];
    int32_t cursorX[2];  ///< px from column 0
    int32_t cursorY[2];  ///< px from row 0
    int32_t ready[2] = {0, 0};
    int32_t wins[2];

    /// Side k waits for a joypad nobody plugged in while a person plays the other side, and the
    /// match is not starting: the screen offers the computer for it.
    bool OffersComputer(int k) const;

  private:
    void MoveCursor(int k);
    /// The person's button 3 calls the computer in for the side OffersComputer() names.
    void CallComputerIn();
};

}  // namespace Scene

#pragma once
// Both players pick their wrestler's picture on an 8 x 4 grid, then the bout starts.

#include "framework/SceneBase.h"

namespace Scene {

class Select : public Framework::SceneBase {
  public:
    /// Sprite column, sprite row and wins of player 1, then of player 2. The two cells differ.
    Select(int32_t column1, int32_t row1, int32_t wins1, int32_t column2, int32_t row2,
           int32_t wins2);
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

    static constexpr int32_t kPitch = 56;       ///< px between cells
    static constexpr int32_t kSlide = 16;       ///< px per update
    static constexpr int32_t kPauseFrames = 9;  ///< input ignored after entering
    static constexpr int32_t kBackHoldFrames = 180;

    int32_t spriteColumns[2];
    int32_t spriteRows[2];
    int32_t cursorX[2];  ///< px from column 0
    int32_t cursorY[2];  ///< px from row 0
    int32_t ready[2] = {0, 0};
    int32_t wins[2];

  private:
    void MoveCursor(int k);
};

}  // namespace Scene

#pragma once
// The look and feel the menus share: the pulsing highlight bar, the move and confirm sounds,
// and the option list (a column of labelled rows, some with values that Left and Right step
// through, some actions) that the configuration and game-rules screens are made of.

#include <cstdint>

#include "framework/SceneBase.h"
#include "framework/Text.h"

namespace Scene {

/// Opacity of the highlight bar in frame n: 96 down to 32 and back, period 64.
int32_t MenuPulse(int32_t n);
/// hit30: the cursor moved or a value changed.
void PlayMoveSound();
/// hit16: an entry was chosen or a screen cancelled.
void PlayConfirmSound();
/// Player 1's Up (or else Down) moves the cursor, with the move sound, wrapping over count.
void StepCursor(int32_t& cursor, int32_t count);

constexpr int kMaxChoices = 8;

/// One row of an option list. An action row has no choices.
struct OptionRow {
    int32_t line;             ///< texts at y = (line + 1) * 32; the bar rests at line * 32
    Framework::TextId label;  ///< or None
    Framework::TextId choices[kMaxChoices];  ///< value texts by value; None slots are empty
};

/// Where the right-hand arrow stands: after the current choice text, or after choice 0.
enum class ArrowAnchor { CurrentChoice, FirstChoice };

/// A screen made of an option list. The owning scene runs UpdateList() in its Update() and acts
/// on its action rows only when the bar rests; DrawList() draws the whole screen.
class OptionListScene : public Framework::SceneBase {
  public:
    int32_t cursor = 0;                ///< current row
    int32_t barOffset = 0;             ///< px; at rest it is the current row's line * 32
    int32_t values[kMaxChoices] = {};  ///< per row, its choice; 0 for action rows

  protected:
    /// rows: rowCount rows in line order, each with choiceSlots slots (at most kMaxChoices).
    OptionListScene(const OptionRow* rows, int32_t rowCount, int32_t choiceSlots,
                    ArrowAnchor anchor);
    /// Moves the bar; while it rests, moves the cursor and steps the value. true when at rest.
    bool UpdateList();
    void DrawList();
    /// Button 2 leaves for a new title in every frame, even while the bar moves, and takes the
    /// place of a successor chosen in the same frame (whose saved settings stay saved).
    Framework::SceneBase* CancelOr(Framework::SceneBase* next);
    /// Drawn after each row's texts (the configuration screen's key-layout block).
    virtual void DrawAfterRow(int32_t /*row*/) {}
    /// The text of choice v of row r, or null (empty slot or v out of range).
    const char* Choice(int32_t r, int32_t v) const;
    bool BarRestsOn(int32_t r) const { return barOffset == rows_[r].line * 32; }

    const OptionRow* rows_;
    int32_t rowCount_;
    int32_t choiceSlots_;
    ArrowAnchor anchor_;
};

}  // namespace Scene

#pragma once
// One player's input: the bits of a joypad with the keys mapped onto it, turned once per frame
// into per-button states with edge detection and hold counters.

#include <cstdint>

#include "platform/Platform.h"

namespace Framework {

enum ButtonId : int32_t {
    Up,
    Down,
    Left,
    Right,
    Button1,
    Button2,
    Button3,
    Button4,
    Button5,
    Button6,
    Button7,
    Button8,
    Button9,
    Button10,
    ButtonCount
};

enum ButtonPhase : int32_t {
    Idle = 0,      ///< up, and up in the previous frame
    Pressed = 1,   ///< down, and up in the previous frame
    Held = 2,      ///< down in both frames
    Released = 3,  ///< up, and down in the previous frame
};

struct ButtonState {
    bool down = false;
    int32_t state = Idle;
    int32_t heldFrames = 0;      ///< consecutive frames down, this one included; 0 while up
    int32_t releasedFrames = 0;  ///< consecutive frames up, this one included; 0 while down
};

/// Added to a joypad number in padType: the keys mapped onto that pad count too. It makes no
/// difference when reading (every read merges the keys) and is taken off for assigning keys.
constexpr int32_t kKeyboardBit = 0x1000;
/// The padType of player 1 and player 2 outside bouts: keyboard plus joypad 1, and plus joypad 2.
constexpr int32_t kKeyboardPad1 = kKeyboardBit | 1;
constexpr int32_t kKeyboardPad2 = kKeyboardBit | 2;
/// The input bit (Platform's joypad bits) each ButtonId follows.
constexpr int32_t kInputBits[ButtonCount] = {
    Platform::kPadUp,       Platform::kPadDown,     Platform::kPadLeft,     Platform::kPadRight,
    Platform::PadButton(1), Platform::PadButton(2), Platform::PadButton(3), Platform::PadButton(4),
    Platform::PadButton(5), Platform::PadButton(6), Platform::PadButton(7), Platform::PadButton(8),
    Platform::PadButton(9), Platform::PadButton(10)};

class InputControl {
  public:
    virtual ~InputControl();
    /// Reads the joypad padType (keys merged) into rawBits and updates the 14 states; with
    /// `external`, takes rawBits as they were set instead of reading.
    void SampleInput();
    bool IsPressed(ButtonId id) const { return buttons[id].state == Pressed; }

    int32_t padType = kKeyboardPad1;  ///< joypad 1 or 2, with or without kKeyboardBit
    int32_t rawBits = 0;
    ButtonState buttons[ButtonCount];
    /// Net play sets rawBits each frame to the input both machines agreed on.
    bool external = false;
};

/// Keys for Up, Down, Left, Right by lever row; Platform::Key::None for none.
extern const int32_t leverLayouts[8][4];
/// Keys for buttons 1 to 10 by button row.
extern const int32_t buttonLayouts[6][10];

/// Maps a lever row and a button row onto the joypad the control reads. A row out of range
/// counts as row 0 (no keys).
void AssignKeyLayout(int32_t leverRow, int32_t buttonRow, InputControl& control);
/// The default keys (arrows and keypad, Z X C A S D Q W Escape Space) on the control's joypad.
void AssignDefaultKeys(InputControl& control);
/// Outside bouts: player 1 on joypad 1 with the default keys, player 2 on joypad 2, no keys.
void RestoreDefaultInput();
/// Assigns joypads and keys to both players from the Input/Device setting (0..3; any other
/// value leaves the setup unchanged). With the computer on player 1, the setting is passed over:
/// player 2 gets the default keys and joypad 1, the computer joypad 2 without keys.
void ApplyInputDevice();
/// Player k (0 player 1, 1 player 2) is to play on a joypad that is not there: the joypad
/// their input reads has no keys mapped onto it and no device is plugged in as that number,
/// and no computer plays them. Nobody can play that side until a pad is plugged in. Always
/// false while a loop driver (net play, a replay, a watcher) brings the inputs from elsewhere.
bool WaitsForGamepad(int k);

}  // namespace Framework

/*
 * Maps keyboard keys onto the platform's joypads and turns each joypad's bits into per-button
 * phases once per frame. A player's InputControl names a joypad in padType. The Assign functions
 * put keys on that joypad through Platform::SetPadKeys, and SampleInput reads it back each frame.
 * RestoreDefaultInput sets up the inputs outside bouts, and ApplyInputDevice replaces that setup
 * from the Device setting or the computer player's side. WaitsForGamepad reports whether a side
 * has nothing to play with, and all the functions that reach the players through
 * Application::inputs do nothing while it is null.
 */
#include "InputControl.h"

#include "Application.h"
#include "Settings.h"
#include "platform/Platform.h"

namespace Framework {

namespace {

namespace Key = Platform::Key;

// Key assignment works on the bare joypad number, so the keyboard bit is removed: kKeyboardPad2
// gives 2.
int32_t PadOf(const InputControl& c) {
    return c.padType & ~kKeyboardBit;
}

}  // namespace

// Row 0 maps no keys; every other row lists Up, Down, Left and Right in that order.
const int32_t leverLayouts[8][4] = {
    {Key::None, Key::None, Key::None, Key::None},
    {Key::Up, Key::Down, Key::Left, Key::Right},
    {Key::W, Key::S, Key::A, Key::D},
    {Key::E, Key::D, Key::S, Key::F},
    {Key::E, Key::X, Key::S, Key::D},
    {Key::I, Key::K, Key::J, Key::L},
    {Key::K, Key::J, Key::H, Key::L},
    {Key::Keypad8, Key::Keypad2, Key::Keypad4, Key::Keypad6},
};

// Each row fills buttons 1 to 6 only; buttons 7 to 10 get no key in any row.
const int32_t buttonLayouts[6][10] = {
    {Key::None, Key::None, Key::None, Key::None, Key::None, Key::None, Key::None, Key::None,
     Key::None, Key::None},
    {Key::Z, Key::X, Key::C, Key::V, Key::A, Key::S, Key::None, Key::None, Key::None, Key::None},
    {Key::Z, Key::X, Key::C, Key::A, Key::S, Key::D, Key::None, Key::None, Key::None, Key::None},
    {Key::N, Key::M, Key::Comma, Key::Period, Key::H, Key::J, Key::None, Key::None, Key::None,
     Key::None},
    {Key::M, Key::Comma, Key::Period, Key::J, Key::K, Key::L, Key::None, Key::None, Key::None,
     Key::None},
    {Key::Keypad1, Key::Keypad2, Key::Keypad3, Key::Keypad4, Key::Keypad5, Key::Keypad6, Key::None,
     Key::None, Key::None, Key::None},
};

InputControl::~InputControl() = default;

void InputControl::SampleInput() {
    if (!external) {
        rawBits = 0;
        rawBits = Platform::ReadPad(PadOf(*this));
    }
    // Example: a button that is down for two frames and then up reads Pressed (heldFrames 1), Held
    // (2), Released (releasedFrames 1), then Idle (2). A button already down in the first sampled
    // frame reads Pressed, because down starts false.
    for (int i = 0; i < ButtonCount; ++i) {
        ButtonState& b = buttons[i];
        bool was = b.down;
        b.down = (rawBits & kInputBits[i]) != 0;
        if (b.down) {
            ++b.heldFrames;
            b.releasedFrames = 0;
        } else {
            ++b.releasedFrames;
            b.heldFrames = 0;
        }
        b.state = was ? (b.down ? Held : Released) : (b.down ? Pressed : Idle);
    }
}

void AssignKeyLayout(int32_t leverRow, int32_t buttonRow, InputControl& control) {
    int32_t pad = PadOf(control);
    // A row out of range falls back to row 0, which keeps the index inside the tables and leaves
    // the joypad with no keys.
    if (leverRow < 0 || leverRow > 7) leverRow = 0;
    if (buttonRow < 0 || buttonRow > 5) buttonRow = 0;
    // Each call passes one key and None for the other three slots.
    for (int d = 0; d < 4; ++d)
        Platform::SetPadKeys(pad, kInputBits[d], leverLayouts[leverRow][d], Key::None, Key::None,
                             Key::None);
    for (int b = 0; b < 10; ++b)
        Platform::SetPadKeys(pad, kInputBits[Button1 + b], buttonLayouts[buttonRow][b], Key::None,
                             Key::None, Key::None);
}

void AssignDefaultKeys(InputControl& control) {
    static const int32_t directions[4][2] = {{Key::Up, Key::Keypad8},
                                             {Key::Down, Key::Keypad2},
                                             {Key::Left, Key::Keypad4},
                                             {Key::Right, Key::Keypad6}};
    static const int32_t buttons[10] = {Key::Z, Key::X, Key::C, Key::A,      Key::S,
                                        Key::D, Key::Q, Key::W, Key::Escape, Key::Space};
    int32_t pad = PadOf(control);
    // Each direction gets two keys, the arrow and the keypad digit; each button gets one key.
    for (int d = 0; d < 4; ++d)
        Platform::SetPadKeys(pad, kInputBits[d], directions[d][0], directions[d][1], Key::None,
                             Key::None);
    for (int b = 0; b < 10; ++b)
        Platform::SetPadKeys(pad, kInputBits[Button1 + b], buttons[b], Key::None, Key::None,
                             Key::None);
}

void RestoreDefaultInput() {
    InputControl* inputs = Application::GetInstance().inputs;
    if (!inputs) return;
    inputs[0].padType = kKeyboardPad1;
    inputs[1].padType = kKeyboardPad2;
    AssignDefaultKeys(inputs[0]);
    // Row 0 maps None onto joypad 2, so player 2 has only a plugged-in joypad until
    // ApplyInputDevice gives them keys.
    AssignKeyLayout(0, 0, inputs[1]);
}

void ApplyInputDevice() {
    Application& app = Application::GetInstance();
    if (!app.inputs) return;
    struct Row {
        int32_t pad1, pad2, lever1, button1, lever2, button2;
    };
    static const Row rows[4] = {
        {0, 0, 0, 0, 0, 0},  // 0: unchanged
        {2, 1, 1, 2, 0, 0},
        {1, 2, 0, 0, 1, 2},
        {1, 2, 2, 2, 1, 4},
    };
    // The computer on player 1 plays through joypad 2, and the person plays player 2 with
    // player 1's usual keys and first joypad, whatever the setting says; for this run only.
    if (app.computerPlayer && app.computerPlayer->player() == 0) {
        // The joypads are swapped so that the person keeps the default keys, which are put on
        // joypad 1, the one player 2 now reads.
        app.inputs[0].padType = kKeyboardPad2;
        app.inputs[1].padType = kKeyboardPad1;
        AssignDefaultKeys(app.inputs[1]);
        AssignKeyLayout(0, 0, app.inputs[0]);
        return;
    }
    // Both players on joypads is the setup RestoreDefaultInput() left, and so is a device value
    // the game does not know: neither changes it.
    constexpr int32_t kBothOnJoypads = 0;
    const int32_t device = app.inputDevice;
    // Known checks 0..3 against the settings table, which keeps rows[device] in range. Device 0
    // also returns here, so row 0 of the table is never read.
    if (device == kBothOnJoypads || !Known(SettingId::Device, device)) return;
    const Row& r = rows[device];
    // Example: device 1 puts player 1 on joypad 2 with the arrows and Z X C A S D, and player 2 on
    // joypad 1 with no keys. These padTypes carry no keyboard bit.
    app.inputs[0].padType = r.pad1;
    app.inputs[1].padType = r.pad2;
    AssignKeyLayout(r.lever1, r.button1, app.inputs[0]);
    AssignKeyLayout(r.lever2, r.button2, app.inputs[1]);
}

bool WaitsForGamepad(int k) {
    const Application& app = Application::GetInstance();
    // A side whose input comes from elsewhere never waits.
    if (!app.inputs || app.netPlay || app.inputs[k].external) return false;
    if (app.computerPlayer && app.computerPlayer->player() == k) return false;
    const int32_t pad = PadOf(app.inputs[k]);
    // True only when the joypad has neither keys nor a device. With device 1, player 2 waits until
    // a joypad 1 is plugged in.
    return !Platform::PadHasKeys(pad) && !Platform::IsPadConnected(pad);
}

}  // namespace Framework

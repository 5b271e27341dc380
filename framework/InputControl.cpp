#include "InputControl.h"

#include "Application.h"
#include "Settings.h"
#include "platform/Platform.h"

namespace Framework {

namespace {

int32_t PadOf(const InputControl& c) {
    return c.padType & ~kKeyboardBit;
}

}  // namespace

const int32_t leverLayouts[8][4] = {
    {-1, -1, -1, -1}, {200, 208, 203, 205}, {17, 31, 30, 32}, {18, 32, 31, 33},
    {18, 45, 31, 32}, {23, 37, 36, 38},     {37, 36, 35, 38}, {72, 80, 75, 77},
};

const int32_t buttonLayouts[6][10] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {44, 45, 46, 47, 30, 31, -1, -1, -1, -1},
    {44, 45, 46, 30, 31, 32, -1, -1, -1, -1}, {49, 50, 51, 52, 35, 36, -1, -1, -1, -1},
    {50, 51, 52, 36, 37, 38, -1, -1, -1, -1}, {79, 80, 81, 75, 76, 77, -1, -1, -1, -1},
};

InputControl::~InputControl() = default;

void InputControl::SampleInput() {
    if (!external) {
        rawBits = 0;
        rawBits = Platform::ReadPad(PadOf(*this));
    }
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
    if (leverRow < 0 || leverRow > 7) leverRow = 0;
    if (buttonRow < 0 || buttonRow > 5) buttonRow = 0;
    for (int d = 0; d < 4; ++d)
        Platform::SetPadKeys(pad, kInputBits[d], leverLayouts[leverRow][d], -1, -1, -1);
    for (int b = 0; b < 10; ++b)
        Platform::SetPadKeys(pad, kInputBits[Button1 + b], buttonLayouts[buttonRow][b], -1, -1, -1);
}

void AssignDefaultKeys(InputControl& control) {
    static const int32_t directions[4][2] = {{200, 72}, {208, 80}, {203, 75}, {205, 77}};
    static const int32_t buttons[10] = {44, 45, 46, 30, 31, 32, 16, 17, 1, 57};
    int32_t pad = PadOf(control);
    for (int d = 0; d < 4; ++d)
        Platform::SetPadKeys(pad, kInputBits[d], directions[d][0], directions[d][1], -1, -1);
    for (int b = 0; b < 10; ++b)
        Platform::SetPadKeys(pad, kInputBits[Button1 + b], buttons[b], -1, -1, -1);
}

void RestoreDefaultInput() {
    InputControl* inputs = Application::GetInstance().inputs;
    if (!inputs) return;
    inputs[0].padType = 0x1001;
    inputs[1].padType = 0x1002;
    AssignDefaultKeys(inputs[0]);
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
    // Both players on joypads is the setup RestoreDefaultInput() left, and so is a device value
    // the game does not know: neither changes it.
    constexpr int32_t kBothOnJoypads = 0;
    const int32_t device = app.inputDevice;
    if (device == kBothOnJoypads || !Known(SettingId::Device, device)) return;
    const Row& r = rows[device];
    app.inputs[0].padType = r.pad1;
    app.inputs[1].padType = r.pad2;
    AssignKeyLayout(r.lever1, r.button1, app.inputs[0]);
    AssignKeyLayout(r.lever2, r.button2, app.inputs[1]);
}

}  // namespace Framework

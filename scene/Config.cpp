/*
 * Settings screen with rows for input device, screen mode, sound effects and music, then Confirm
 * and Cancel, run by OptionListScene. The constructor loads the four values from the application,
 * and the list edits them in place. Only Confirm writes them back through the framework setters;
 * Confirm and Cancel both lead to the title screen. Beside the rows, the key layout of the chosen
 * device is shown for both players.
 */
#include "Config.h"

#include "Hud.h"
#include "Title.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/Settings.h"

namespace Scene {

using Framework::Application;

namespace {

// Row order is the index into values and kRowTable; kRows counts the rows and sizes the table.
enum Row { kDevice, kScreen, kSe, kBgm, kConfirm, kCancel, kRows };

using T = Framework::TextId;

const OptionRow kRowTable[kRows] = {
    {0, T::LabelDevice, {T::DeviceJoyJoy, T::DeviceKeyJoy, T::DeviceJoyKey, T::DeviceKeyKey}},
    {4, T::LabelScreen, {T::ScreenWindow, T::ScreenFull}},
    {6, T::LabelSe, {T::SeOff, T::SeOn}},
    {8, T::LabelBgm, {T::BgmOff, T::BgmOn}},
    {12, T::Confirm, {}},
    {13, T::Cancel, {}},
};

// What each player steers with and presses, by device value: directions, then buttons.
const T kKeyLayouts[4][4] = {
    {T::KeyStick, T::KeyButtons, T::KeyStick, T::KeyButtons},
    {T::KeyArrows, T::KeyZxcPadded, T::KeyStick, T::KeyButtons},
    {T::KeyStick, T::KeyButtons, T::KeyArrows, T::KeyZxc},
    {T::KeyWasd, T::KeyZxc, T::KeyArrows, T::KeyMComma},
};

}  // namespace

Config::Config() : OptionListScene(kRowTable, kRows, 4, ArrowAnchor::CurrentChoice) {
    const Application& app = Application::GetInstance();
    values[kDevice] = app.inputDevice;
    values[kScreen] = app.fullScreen;
    values[kSe] = app.se;
    values[kBgm] = app.bgm;
}

Framework::SceneBase* Config::Update() {
    Framework::SceneBase* next = this;
    const Framework::InputControl& in = Application::GetInstance().inputs[0];
    if (UpdateList()) {
        // A device value from a hand-edited file has no text; Left and Right bring it back
        // into the four known ones.
        if (cursor == kDevice && !Framework::Known(Framework::SettingId::Device, values[kDevice])) {
            if (in.IsPressed(Framework::Left) || in.IsPressed(Framework::Right)) {
                // From an unknown device value, Left jumps to the last known device and Right to
                // the first, 0.
                values[kDevice] = in.IsPressed(Framework::Left)
                                      ? Framework::LastKnown(Framework::SettingId::Device)
                                      : 0;
                PlayMoveSound();
            }
        }
        // Confirm and Cancel both go to the title screen; only Confirm applies the edited values,
        // so Cancel drops them.
        if ((cursor == kConfirm || cursor == kCancel) && in.IsPressed(Framework::Button1)) {
            if (cursor == kConfirm) {
                Framework::SetInputDevice(values[kDevice]);
                Framework::SetFullScreen(values[kScreen] != 0);
                Framework::SetSe(values[kSe] != 0);
                Framework::SetBgm(values[kBgm] != 0);
            }
            next = new Title();
            PlayConfirmSound();
        }
    }
    return CancelOr(next);
}

void Config::Draw() {
    DrawList();
}

void Config::DrawAfterRow(int32_t) {
    const int32_t device = values[kDevice];
    // kKeyLayouts has rows only for the four known devices, so an unknown value draws no layout
    // instead of indexing past the table.
    if (!Framework::Known(Framework::SettingId::Device, device)) return;
    const int W = Application::GetInstance().screenWidth;
    // A translucent black band under both layout lines marks the device row while it is selected;
    // blending goes back to opaque before the text.
    if (cursor == kDevice && barOffset == 0) {
        // Laid once per row, so six coats darken the band.
        Platform::SetBlendMode(Platform::Blend::Alpha, 32);
        Platform::DrawBox(0, 64, W, 112, Hud::kBlack, true);
    }
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    const T* t = kKeyLayouts[device];
    Platform::DrawText(288, 64, Hud::kWhite, "1P:%s", Framework::Text(t[0]));
    Platform::DrawText(288, 96, Hud::kWhite, "   %s", Framework::Text(t[1]));
    Platform::DrawText(480, 64, Hud::kWhite, "2P:%s", Framework::Text(t[2]));
    Platform::DrawText(480, 96, Hud::kWhite, "   %s", Framework::Text(t[3]));
}

}  // namespace Scene

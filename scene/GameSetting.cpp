/*
 * A rules screen: rows for wins needed, gallery and roof, each starting from the application's
 * current value, then Confirm and Back. Confirm stores the three values, opens the select screen
 * and starts the match's recording; Back returns to the title.
 */
#include "GameSetting.h"

#include "Journal.h"
#include "Select.h"
#include "Title.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/Settings.h"

namespace Scene {

using Framework::Application;

namespace {

enum Row { kWins, kGallery, kRoof, kConfirm, kBack, kRows };

using T = Framework::TextId;

// The first field is the row's line, scaled by 32 into the bar's offset; Confirm and Back have no
// choices.
const OptionRow kRowTable[kRows] = {
    {0,
     T::LabelWins,
     {T::WinsFree, T::Wins1, T::Wins2, T::Wins3, T::Wins5, T::Wins10, T::Wins15, T::Wins30}},
    {2,
     T::LabelGallery,
     {T::GalleryNone, T::Gallery3, T::Gallery5, T::Gallery10, T::Gallery20, T::Gallery30}},
    {4, T::LabelRoof, {T::RoofWeak, T::RoofNormal, T::RoofStrong, T::RoofFixed}},
    {12, T::Confirm, {}},
    {13, T::Back, {}},
};

}  // namespace

GameSetting::GameSetting() : OptionListScene(kRowTable, kRows, 8, ArrowAnchor::FirstChoice) {
    const Application& app = Application::GetInstance();
    cursor = kConfirm;
    barOffset = kRowTable[kConfirm].line * 32;
    values[kWins] = app.win;
    values[kGallery] = app.gallery;
    values[kRoof] = app.roof;
}

Framework::SceneBase* GameSetting::Update() {
    // Input is ignored until kPauseFrames frames have passed.
    if (frameCount < kPauseFrames) return this;
    Framework::SceneBase* next = this;
    const Framework::InputControl& in = Application::GetInstance().inputs[0];
    if (UpdateList() && in.IsPressed(Framework::Button1)) {
        if (cursor == kConfirm) {
            // BeginMatch records the application's rules into the replay, so the chosen values are
            // stored before it.
            Framework::SetWin(values[kWins]);
            Framework::SetGallery(values[kGallery]);
            Framework::SetRoof(values[kRoof]);
            next = Select::NewMatch();
            BeginMatch();
            PlayConfirmSound();
        } else if (cursor == kBack) {
            next = new Title();
            PlayConfirmSound();
        }
    }
    return CancelOr(next);
}

void GameSetting::Draw() {
    DrawList();
}

}  // namespace Scene

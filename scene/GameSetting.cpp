#include "GameSetting.h"

#include "Select.h"
#include "Title.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/Settings.h"

namespace Scene {

using Framework::Application;

namespace {

enum Row { kWins, kGallery, kRoof, kConfirm, kBack, kRows };

const OptionRow kRowTable[kRows] = {
    {0,
     "勝利数",
     {"フリーバトル", "１本先取", "２本先取", "３本先取", "５本先取", "１０本先取", "１５本先取",
      "３０本先取"}},
    {2, "ギャラリーアタック", {"なし    ", "３秒後", "５秒後", "１０秒後", "２０秒後", "３０秒後"}},
    {4, "屋根の強度", {"弱い    ", "ふつう", "強い", "超★強い"}},
    {12, "決定", {}},
    {13, "戻る", {}},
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
    if (frameCount < kPauseFrames) return this;
    Framework::SceneBase* next = this;
    const Framework::InputControl& in = Application::GetInstance().inputs[0];
    if (UpdateList() && in.IsPressed(Framework::Button1)) {
        if (cursor == kConfirm) {
            Framework::SetWin(values[kWins]);
            Framework::SetGallery(values[kGallery]);
            Framework::SetRoof(values[kRoof]);
            // Player 1 starts top left, player 2 top right.
            next = new Select(0, 0, 0, Select::kColumns - 1, 0, 0);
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

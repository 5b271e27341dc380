/*
 * Shared menu helpers and the option-list screen base. A scene calls UpdateList() each update: the
 * bar slides toward the current row, and only once it rests does input move the cursor or step
 * that row's value, skipping empty choice slots. DrawList() paints the background, the pulsing
 * bar, each row's label and value, and blinking arrows beside the value under a resting bar.
 * CancelOr() lets Button 2 replace whatever successor the scene picked with a fresh Title.
 */
#include "OptionList.h"

#include <cstdlib>
#include <cstring>

#include "Hud.h"
#include "Slide.h"
#include "Title.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/rc/Resources.h"

namespace Scene {

using Framework::Application;

namespace {
const Platform::Color kOrange = Platform::MakeColor(255, 79, 0);
}

// For n = 0 this gives 2*32+32 = 96, for n = 32 it gives 32, so opacity falls and rises once every
// 64 frames.
int32_t MenuPulse(int32_t n) {
    return 2 * std::abs(n % 64 - 32) + 32;
}
void PlayMoveSound() {
    Framework::PlaySe(&Framework::Rc::hit30);
}
void PlayConfirmSound() {
    Framework::PlaySe(&Framework::Rc::hit16);
}

void StepCursor(int32_t& cursor, int32_t count) {
    const Framework::InputControl& in = Application::GetInstance().inputs[0];
    if (in.IsPressed(Framework::Up)) {
        --cursor;
        PlayMoveSound();
    } else if (in.IsPressed(Framework::Down)) {
        ++cursor;
        PlayMoveSound();
    }
    // Wrap after the step, so Up on row 0 lands on count - 1 and Down on the last row lands on 0.
    if (cursor < 0) cursor = count - 1;
    if (cursor >= count) cursor = 0;
}

OptionListScene::OptionListScene(const OptionRow* rows, int32_t rowCount, int32_t choiceSlots,
                                 ArrowAnchor anchor)
    : rows_(rows), rowCount_(rowCount), choiceSlots_(choiceSlots), anchor_(anchor) {}

const char* OptionListScene::Choice(int32_t r, int32_t v) const {
    return v >= 0 && v < choiceSlots_ ? Framework::Text(rows_[r].choices[v]) : nullptr;
}

bool OptionListScene::UpdateList() {
    constexpr int32_t kBarSlide = 16;  // px per update
    // While the bar is still sliding, no input is read: cursor and values only change once it
    // rests.
    if (!Slide(barOffset, rows_[cursor].line * 32, kBarSlide)) return false;
    StepCursor(cursor, rowCount_);
    const Framework::InputControl& in = Application::GetInstance().inputs[0];

    // Left and Right cycle through the row's defined choices only; a value without a text
    // (an action row, or a value read from a hand-edited file) stays as it is.
    const int32_t before = values[cursor];
    // The loop below ends only because the starting value has a text; at worst it comes back round
    // to it.
    if (!Choice(cursor, before)) return true;
    int32_t v = before;
    // Skips empty slots in the pressed direction. With 3 slots, value 0 and slot 1 empty, Right
    // goes 1 (empty), then 2.
    do {
        if (in.IsPressed(Framework::Left))
            --v;
        else if (in.IsPressed(Framework::Right))
            ++v;
        if (v < 0) v += choiceSlots_;
        if (v >= choiceSlots_) v -= choiceSlots_;
    } while (!Choice(cursor, v));
    values[cursor] = v;
    if (v != before) PlayMoveSound();
    return true;
}

Framework::SceneBase* OptionListScene::CancelOr(Framework::SceneBase* next) {
    if (!Application::GetInstance().inputs[0].IsPressed(Framework::Button2)) return next;
    // The successor is dropped, unless it is this scene itself.
    if (next != this) delete next;
    PlayConfirmSound();
    return new Title();
}

void OptionListScene::DrawList() {
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth, H = app.screenHeight, n = frameCount;
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawImage(W / 2, H / 2, 8.0, 0.0, Framework::Rc::back2[0].handle, false, false);
    Platform::SetBlendMode(Platform::Blend::Alpha, MenuPulse(n));
    Platform::DrawBox(0, barOffset + 32, W, barOffset + 48, Hud::kYellow, true);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    for (int32_t r = 0; r < rowCount_; ++r) {
        const int y = (rows_[r].line + 1) * 32;
        if (const char* label = Framework::Text(rows_[r].label))
            Platform::DrawText(32, y, kOrange, "%s", label);
        if (const char* text = Choice(r, values[r])) {
            Platform::DrawText(256, y, Hud::kWhite, "%s", text);
            const int phase = (n / 8) % 4;
            // Phase 0 hides the arrows; phases 1 to 3 draw them 4 px further out each time, so
            // they blink and drift every 8 frames.
            if (r == cursor && BarRestsOn(r) && phase > 0) {
                const char* anchor = anchor_ == ArrowAnchor::CurrentChoice ? text : Choice(r, 0);
                const int w = Platform::TextWidth(anchor, int(std::strlen(anchor)));
                Platform::DrawText(240 - 4 * phase, y, Hud::kYellow, "＜");
                Platform::DrawText(256 + w + 4 * phase, y, Hud::kYellow, "＞");
            }
        }
        DrawAfterRow(r);
    }
}

}  // namespace Scene

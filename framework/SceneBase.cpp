/*
 * Steps the current scene once per frame and keeps track of the one background track that plays,
 * by handle and kind in two globals. PlayBgm, StopBgm and PlaySe first let the net play driver
 * defer the music or hold back an effect before anything reaches the platform.
 */
#include "SceneBase.h"

#include "Application.h"
#include "InputControl.h"
#include "platform/Platform.h"
#include "rc/Resources.h"

namespace Framework {

int32_t currentBgmHandle = -1;
int32_t currentBgmKind = Rc::kNoSound;

SceneBase::~SceneBase() = default;

SceneBase* SceneBase::Execute() {
    Application& app = Application::GetInstance();
    // The journal is called before and after both inputs are sampled, so it can act on them before
    // Update reads them.
    if (app.journal) app.journal->BeforeInputs(app);
    app.inputs[0].SampleInput();
    app.inputs[1].SampleInput();
    if (app.journal) app.journal->AfterInputs(app);
    SceneBase* next = Update();
    // The skip follows the application's frame counter, not this scene's.
    if (!app.halfDraw || app.frameCount % 2 == 0) {
        if (app.showFrames)
            Draw();
        else
            DrawUnseen();
    }
    ++frameCount;
    return next;
}

void SceneBase::OnEnter() {}
void SceneBase::Draw() {}
void SceneBase::DrawUnseen() {}
SceneBase* SceneBase::Update() {
    return this;
}

namespace {

bool Deferred(const Rc::Sound* track) {
    const Application& app = Application::GetInstance();
    return app.netPlay && app.netPlay->DeferMusic(track);
}

void StopTrack() {
    if (currentBgmHandle >= 0) {
        if (currentBgmKind == Rc::kSoundEffect) Platform::StopSound(currentBgmHandle);
        if (currentBgmKind == Rc::kMidiMusic) Platform::StopMusic(currentBgmHandle);
    }
    currentBgmHandle = -1;
    currentBgmKind = Rc::kNoSound;
}

}  // namespace

void StopBgm() {
    // Passing null asks the driver whether stopping is put off.
    if (!Deferred(nullptr)) StopTrack();
}

int32_t PlayBgm(const Rc::Sound* track) {
    if (Deferred(track)) return 0;
    // Asking for the track that already plays returns without restarting it.
    if (track && track->handle == currentBgmHandle && track->kind == currentBgmKind) return 0;
    StopTrack();
    // With music off, the old track is still stopped and the current track becomes none. A track
    // of the sound-effect kind is started with looping on.
    if (track && Application::GetInstance().bgm) {
        if (track->kind == Rc::kSoundEffect) Platform::PlaySound(track->handle, true);
        if (track->kind == Rc::kMidiMusic) Platform::PlayMusic(track->handle);
        currentBgmHandle = track->handle;
        currentBgmKind = track->kind;
    }
    return 0;
}

int32_t PlaySe(const Rc::Sound* sound) {
    const Application& app = Application::GetInstance();
    if (sound && app.se && (!app.netPlay || app.netPlay->HearSoundEffect(sound->handle)))
        Platform::PlaySound(sound->handle, false);
    return 0;
}

}  // namespace Framework

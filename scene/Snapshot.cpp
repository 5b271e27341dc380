#include "Snapshot.h"

#include "GamePlay.h"
#include "GameSetting.h"
#include "Select.h"
#include "StateDigest.h"
#include "Title.h"
#include "framework/Digest.h"
#include "physics/Arena.h"
#include "platform/Platform.h"

namespace Scene {

using Framework::Application;
using Framework::SceneBase;

namespace {

// A copy of the screens a net match shows, null for any other. A bout's copy shares its world.
SceneBase* CopyOf(const SceneBase* scene, bool ownsWorld) {
    if (auto* g = dynamic_cast<const GamePlay*>(scene)) {
        auto* copy = new GamePlay(*g);
        copy->ownsWorld = ownsWorld;
        return copy;
    }
    if (auto* s = dynamic_cast<const Select*>(scene)) return new Select(*s);
    if (auto* s = dynamic_cast<const GameSetting*>(scene)) return new GameSetting(*s);
    if (auto* s = dynamic_cast<const Title*>(scene)) return new Title(*s);
    return nullptr;
}

}  // namespace

Snapshot::Snapshot() = default;

Snapshot::~Snapshot() {
    delete scene_;
}

bool Snapshot::Take(const Application& app) {
    SceneBase* copy = CopyOf(app.scene, false);
    if (!copy) return false;
    delete scene_;
    scene_ = copy;
    Physics::BoutArena().Save(arena_);
    frameCount_ = app.frameCount;
    win_ = app.win;
    gallery_ = app.gallery;
    roof_ = app.roof;
    halfDraw_ = app.halfDraw;
    for (int k = 0; k < 2; ++k) {
        rawBits_[k] = app.inputs[k].rawBits;
        for (int b = 0; b < Framework::ButtonCount; ++b) buttons_[k][b] = app.inputs[k].buttons[b];
    }
    random_ = Platform::RandomState();
    return true;
}

void Snapshot::Restore(Application& app) const {
    // The screen in place goes first: a bout gives its world back to the arena, which is then
    // overwritten whole.
    delete app.scene;
    app.scene = nullptr;
    Physics::BoutArena().Restore(arena_);
    app.scene = CopyOf(scene_, true);
    app.frameCount = frameCount_;
    app.win = win_;
    app.gallery = gallery_;
    app.roof = roof_;
    app.halfDraw = halfDraw_;
    for (int k = 0; k < 2; ++k) {
        app.inputs[k].rawBits = rawBits_[k];
        for (int b = 0; b < Framework::ButtonCount; ++b) app.inputs[k].buttons[b] = buttons_[k][b];
    }
    Platform::SetRandomState(random_);
}

size_t Snapshot::bytes() const {
    return arena_.size() + sizeof(*this) + (scene_ ? sizeof(GamePlay) : 0);
}

}  // namespace Scene

#pragma once
// The base of every screen, and the music and sound-effect operations scenes share.

#include <cstdint>

namespace Framework {

namespace Rc {
struct Sound;
}
class Digest;

/// A scene is stepped once per frame by the main loop. Update() returns the scene to run next:
/// itself, a new heap-allocated scene (ownership passes to the application, which deletes this
/// one after the frame and then calls the new one's OnEnter()), or null to end the program.
class SceneBase {
  public:
    virtual ~SceneBase();
    /// One frame: samples both inputs, Update(), Draw() (skipped on odd frames with HalfDraw;
    /// DrawUnseen() in its place while the application shows no pictures), counts the frame.
    /// Returns what Update() returned. Not overridden.
    virtual SceneBase* Execute();
    /// Called once, when this scene has become the current one.
    virtual void OnEnter();
    virtual void Draw();
    /// A frame Draw() would draw that nobody will see (a replay played unthrottled): does to
    /// this screen's state exactly what Draw() does, and draws nothing. A screen whose drawing
    /// changes its own state (an animation counted in drawn frames) puts that change in one
    /// function that both call; this one changes nothing.
    virtual void DrawUnseen();
    virtual SceneBase* Update();
    /// Adds to `digest` what of this screen, beyond the fields below, decides what comes next:
    /// two machines playing together compare it (scene/StateDigest.h). Each screen with state
    /// of its own adds it, after a byte naming the screen; this one adds nothing.
    virtual void AddToDigest(Digest& digest) const { (void)digest; }

    /// Updates after entering a menu during which it ignores input, so that the press that
    /// left the screen before does not also act on this one.
    static constexpr int32_t kPauseFrames = 9;

    int32_t frameCount = 0;  ///< 0 during the first update and draw
    int32_t startDelay = 0;  ///< the select scene's countdown before a bout
    bool starting = false;   ///< the select scene: both players are ready
};

/// The music playing now: its handle (-1 none) and kind (Rc::kSoundEffect, Rc::kMidiMusic, or
/// Rc::kNoSound).
extern int32_t currentBgmHandle;
extern int32_t currentBgmKind;

/// Switches the background music to track (null: none). The track that already plays goes on
/// undisturbed; with music switched off nothing starts. Returns 0. Both this and StopBgm() may
/// be put off by the loop's driver (LoopDriver::DeferMusic()).
int32_t PlayBgm(const Rc::Sound* track);
/// Plays a sound effect once, from its start, when sound effects are on. Returns 0.
int32_t PlaySe(const Rc::Sound* sound);
/// Stops the music that plays and forgets it.
void StopBgm();

}  // namespace Framework

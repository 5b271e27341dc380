#pragma once
// The title menu: drifting crowd, bobbing logo, wrestlers raining down, and PLAY GAME,
// CONFIGURATION and EXIT under a pulsing bar. Starts the music.

#include "framework/SceneBase.h"

namespace Scene {

/// One wrestler sprite falling across the title. Positions in 1/256 px.
struct FallingSprite {
    int32_t x = 0;
    int32_t y = 0;
    int32_t vy = 0;  ///< 1/256 px per frame
    int32_t row = 0;
    int32_t column = 0;
    int32_t active = 0;
    double angle = 0.0;  ///< radians
};

class Title : public Framework::SceneBase {
  public:
    Title();
    Framework::SceneBase* Update() override;
    void Draw() override;
    void DrawUnseen() override;
    /// Everything of this screen that decides what comes next (scene/StateDigest.cpp).
    void AddToDigest(Framework::Digest& digest) const override;

    static constexpr int kFallerSlots = 64;
    /// Updates without a person touching the controls before the key legend starts to fade in
    /// (8 s), and the updates its fade takes.
    static constexpr int32_t kLegendIdleFrames = 480;
    static constexpr int32_t kLegendFadeFrames = 32;

    int32_t cursor = 0;
    int32_t barOffset = 0;  ///< px
    int32_t scrollX = 0;    ///< 1/256 px
    int32_t scrollY = 0;
    int32_t scrollSpeedX = 256;  ///< 1/256 px per drawn frame, 128..2048
    int32_t scrollSpeedY = 256;
    int32_t title2Bob = 0;  ///< 1/256 px
    int32_t title1Bob = 0;
    int32_t title2BobSpeed = 256;
    int32_t title1BobSpeed = -256;
    FallingSprite fallers[kFallerSlots];
    /// Updates since a person last touched a key or a joypad (Platform::AnyInputDown()). Only
    /// the legend reads it: what the menu does never depends on it.
    int32_t idleFrames = 0;

  private:
    void SpawnFaller();
    /// What a drawn frame does to this screen's state: the crowd's scroll and the logo's bob.
    void Drift();
};

}  // namespace Scene

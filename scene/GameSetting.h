#pragma once
// The rules of the next match: wins needed, gallery attack, roof strength. Opens on "決定".

#include "OptionList.h"

namespace Scene {

class GameSetting : public OptionListScene {
  public:
    GameSetting();
    Framework::SceneBase* Update() override;
    void Draw() override;
    /// Everything of this screen that decides what comes next (scene/StateDigest.cpp).
    void AddToDigest(Framework::Digest& digest) const override;
};

}  // namespace Scene

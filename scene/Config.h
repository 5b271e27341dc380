#pragma once
// Input devices, screen mode, sound effects and music, saved on "決定".

#include "OptionList.h"

namespace Scene {

class Config : public OptionListScene {
  public:
    Config();
    Framework::SceneBase* Update() override;
    void Draw() override;

  private:
    void DrawAfterRow(int32_t row) override;
};

}  // namespace Scene

#pragma once
// The first screen: loads the catalogue a row per table per frame and shows the progress.

#include "framework/SceneBase.h"

namespace Scene {

class LoadResource : public Framework::SceneBase {
  public:
    LoadResource();
    Framework::SceneBase* Update() override;
    void Draw() override;

    bool imagesDone = false;
    bool sesDone = false;
    bool bgmDone = false;
    int32_t progress = 0;  ///< shown percentage, rises by at most 4 per frame
};

}  // namespace Scene

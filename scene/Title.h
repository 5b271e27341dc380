#pragma once
#include "framework/SceneBase.h"

namespace Scene {

class Title : public Framework::SceneBase {
public:
    Title();
};

}  // namespace Scene

#pragma once
// The waiting screen of net play: the port and this machine's addresses while the host waits,
// the address while the guest connects. Button 2 gives up and goes to the title.

#include "framework/SceneBase.h"

namespace Scene {

class NetPlay;

class NetLobby : public Framework::SceneBase {
  public:
    /// `net` (the application's) outlives this screen.
    explicit NetLobby(NetPlay& net) : net_(net) {}
    Framework::SceneBase* Update() override;
    void Draw() override;

  private:
    NetPlay& net_;
};

}  // namespace Scene

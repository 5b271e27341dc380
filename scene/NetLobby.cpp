#include "NetLobby.h"

#include "Hud.h"
#include "NetPlay.h"
#include "OptionList.h"
#include "Title.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/Text.h"
#include "framework/rc/Resources.h"

namespace Scene {

using Framework::Application;

Framework::SceneBase* NetLobby::Update() {
    Application& app = Application::GetInstance();
    if (frameCount < kPauseFrames || !app.inputs[0].IsPressed(Framework::Button2)) return this;
    net_.Cancel();
    PlayConfirmSound();
    return new Title();
}

void NetLobby::Draw() {
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth, H = app.screenHeight;
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawImage(W / 2, H / 2, 8.0, 0.0, Framework::Rc::back2[0].handle, false, false);
    Platform::DrawText(32, 32, Hud::kYellow, "%s", Framework::Text(Framework::TextId::NetTitle));
    int y = 96;
    for (const std::string& line : net_.LobbyLines()) {
        Platform::DrawText(64, y, Hud::kWhite, "%s", line.c_str());
        y += 24;
    }
    Platform::DrawText(32, H - 48, Hud::kWhite, "%s", Framework::Text(Framework::TextId::NetQuit));
}

}  // namespace Scene

#include "NetLobby.h"

#include <algorithm>
#include <cctype>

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
using Framework::Text;
using T = Framework::TextId;

namespace {

// Longer than any code or address; what is pasted beyond is dropped.
constexpr size_t kFieldMax = 48;

// Button 2 goes back only from an empty field (see NetLobby.h).
bool BackPressed(const Framework::SceneBase& scene, const CodeField& field) {
    return scene.frameCount >= Framework::SceneBase::kPauseFrames && field.text().empty() &&
           Application::GetInstance().inputs[0].IsPressed(Framework::Button2);
}

void DrawBackground(T title) {
    const Application& app = Application::GetInstance();
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawImage(app.screenWidth / 2, app.screenHeight / 2, 8.0, 0.0,
                        Framework::Rc::back2[0].handle, false, false);
    Platform::DrawText(32, 32, Hud::kYellow, "%s", Text(title));
}

void DrawField(int y, const CodeField& field, bool blink) {
    Platform::DrawText(64, y, Hud::kYellow, "> %s%s", field.text().c_str(), blink ? "_" : "");
    if (!field.why.empty()) Platform::DrawText(64, y + 24, Hud::kWhite, "%s", field.why.c_str());
}

}  // namespace

bool CodeField::Edit() {
    const Platform::Typed& typed = Platform::TypedText();
    // Only what a code, a name or an address is written with: the key of button 2 on an empty
    // field is no letter of a code (see NetLobby.h), and a blank or a dash only separates.
    for (char c : typed.text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != ':')
            continue;
        if (text_.size() < kFieldMax) text_ += char(std::toupper(static_cast<unsigned char>(c)));
    }
    for (int k = 0; k < typed.erased && !text_.empty(); ++k) text_.pop_back();
    if (!typed.text.empty() || typed.erased > 0) why.clear();
    return typed.entered && !text_.empty();
}

NetLobby::NetLobby(NetPlay& net) : net_(net) {}
NetLobby::~NetLobby() {
    Platform::StopTextInput();
}

// Text entry is turned on by each pass of the screens that take it (the next screen's first
// pass comes after the last one's end, which turns it off).
Framework::SceneBase* NetLobby::Update() {
    Platform::StartTextInput();
    if (BackPressed(*this, reply_)) {
        net_.Cancel();
        PlayConfirmSound();
        return new Title();
    }
    // A guest's letters are for nobody: only the host types, its guest's reply code.
    const bool entered = reply_.Edit();
    if (!net_.TakesReply()) reply_.Clear();
    if (entered && net_.TakesReply() && net_.EnterCode(reply_.text(), reply_.why)) reply_.Clear();
    return this;
}

void NetLobby::Draw() {
    const Application& app = Application::GetInstance();
    DrawBackground(T::NetTitle);
    // Lines 24 px apart, closer when that is what it takes for all of them (what to do when
    // nothing came through is the longest) and the reply code's field, with room for why a
    // code was refused, to end above the keys' line.
    const std::vector<std::string> lines = net_.LobbyLines();
    const int below = net_.TakesReply() ? 3 : 0;
    const int room = app.screenHeight - 48 - 96 - below * 24;
    const int step = lines.empty() ? 24 : std::min(24, room / int(lines.size()));
    int y = 96;
    for (const std::string& line : lines) {
        Platform::DrawText(64, y, Hud::kWhite, "%s", line.c_str());
        y += step;
    }
    if (net_.TakesReply()) {
        Platform::DrawText(64, y, Hud::kWhite, "%s", Text(T::NetReplyPrompt));
        DrawField(y + 24, reply_, frameCount / 30 % 2 == 0);
    }
    Platform::DrawText(32, app.screenHeight - 48, Hud::kWhite, "%s", Text(T::NetQuit));
}

JoinScreen::JoinScreen(NetPlay& net) : net_(net) {}
JoinScreen::~JoinScreen() {
    Platform::StopTextInput();
}

Framework::SceneBase* JoinScreen::Update() {
    Platform::StartTextInput();
    if (BackPressed(*this, code_)) {
        net_.Cancel();
        PlayConfirmSound();
        return new Title();
    }
    if (code_.Edit() && net_.EnterCode(code_.text(), code_.why)) return new NetLobby(net_);
    return this;
}

void JoinScreen::Draw() {
    const Application& app = Application::GetInstance();
    DrawBackground(T::NetTitle);
    Platform::DrawText(64, 96, Hud::kWhite, "%s", Text(T::JoinPrompt));
    DrawField(144, code_, frameCount / 30 % 2 == 0);
    Platform::DrawText(32, app.screenHeight - 48, Hud::kWhite, "%s", Text(T::JoinKeys));
}

}  // namespace Scene

#pragma once
// The screens of net play before a session: the waiting screen (the port, this machine's
// addresses, the invite code and each step of finding the way while the host waits; the
// progress and, when needed, the reply code while the guest connects) and the join screen
// (--join alone), where the invite code is typed or pasted.
//
// Both take typed text where a code goes (the host's field for the guest's reply code, the
// join screen's for the invite): letters, digits and what addresses have, Backspace, Ctrl+V and
// Enter. Button 2 goes back, but only while the field is empty: its key types a letter too,
// and no code begins with that letter.

#include <string>

#include "framework/SceneBase.h"

namespace Scene {

class NetPlay;

/// A field a code is typed into, fed by what the keyboard typed in the last pump.
class CodeField {
  public:
    /// Takes this pass's typed text. true when Enter was pressed.
    bool Edit();
    const std::string& text() const { return text_; }
    void Clear() { text_.clear(); }
    /// Why the last code entered was refused; empty when none was.
    std::string why;

  private:
    std::string text_;
};

class NetLobby : public Framework::SceneBase {
  public:
    /// `net` (the application's) outlives this screen.
    explicit NetLobby(NetPlay& net);
    ~NetLobby() override;
    Framework::SceneBase* Update() override;
    void Draw() override;

  private:
    NetPlay& net_;
    CodeField reply_;
};

class JoinScreen : public Framework::SceneBase {
  public:
    explicit JoinScreen(NetPlay& net);
    ~JoinScreen() override;
    Framework::SceneBase* Update() override;
    void Draw() override;

  private:
    NetPlay& net_;
    CodeField code_;
};

}  // namespace Scene

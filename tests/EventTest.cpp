// The platform's event side, fed with real SDL events: keys, quit, Alt+Enter, joypads plugged
// in and out (SDL's virtual joysticks stand in for hardware), and taps too short for a frame.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "Harness.h"
#include "framework/InputControl.h"
#include "platform/Platform.h"

namespace {

class EventTest : public Harness::PlatformTest {
  protected:
    static void Key(SDL_Scancode code, bool down, bool repeat = false, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
    static SDL_Window* GameWindow() {
        for (Uint32 id = 1; id < 16; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
        return nullptr;
    }
};

/// Every key the game, its menus and its test scripts use: its name stands for the number a PC
/// keyboard sends for that key, and the key on the keyboard arrives under that name.
TEST_F(EventTest, KeysArriveUnderTheirScanCodes) {
    const struct {
        SDL_Scancode sdl;
        int name;  ///< as the game writes it
        int code;  ///< the number the keyboard sends
    } keys[] = {{SDL_SCANCODE_ESCAPE, Platform::Key::Escape, 1},
                {SDL_SCANCODE_RETURN, Platform::Key::Enter, 28},
                {SDL_SCANCODE_SPACE, Platform::Key::Space, 57},
                {SDL_SCANCODE_Q, Platform::Key::Q, 16},
                {SDL_SCANCODE_W, Platform::Key::W, 17},
                {SDL_SCANCODE_E, Platform::Key::E, 18},
                {SDL_SCANCODE_I, Platform::Key::I, 23},
                {SDL_SCANCODE_A, Platform::Key::A, 30},
                {SDL_SCANCODE_S, Platform::Key::S, 31},
                {SDL_SCANCODE_D, Platform::Key::D, 32},
                {SDL_SCANCODE_F, Platform::Key::F, 33},
                {SDL_SCANCODE_H, Platform::Key::H, 35},
                {SDL_SCANCODE_J, Platform::Key::J, 36},
                {SDL_SCANCODE_K, Platform::Key::K, 37},
                {SDL_SCANCODE_L, Platform::Key::L, 38},
                {SDL_SCANCODE_Z, Platform::Key::Z, 44},
                {SDL_SCANCODE_X, Platform::Key::X, 45},
                {SDL_SCANCODE_C, Platform::Key::C, 46},
                {SDL_SCANCODE_V, Platform::Key::V, 47},
                {SDL_SCANCODE_N, Platform::Key::N, 49},
                {SDL_SCANCODE_M, Platform::Key::M, 50},
                {SDL_SCANCODE_COMMA, Platform::Key::Comma, 51},
                {SDL_SCANCODE_PERIOD, Platform::Key::Period, 52},
                {SDL_SCANCODE_KP_1, Platform::Key::Keypad1, 79},
                {SDL_SCANCODE_KP_2, Platform::Key::Keypad2, 80},
                {SDL_SCANCODE_KP_3, Platform::Key::Keypad3, 81},
                {SDL_SCANCODE_KP_4, Platform::Key::Keypad4, 75},
                {SDL_SCANCODE_KP_5, Platform::Key::Keypad5, 76},
                {SDL_SCANCODE_KP_6, Platform::Key::Keypad6, 77},
                {SDL_SCANCODE_KP_8, Platform::Key::Keypad8, 72},
                {SDL_SCANCODE_UP, Platform::Key::Up, 200},
                {SDL_SCANCODE_LEFT, Platform::Key::Left, 203},
                {SDL_SCANCODE_RIGHT, Platform::Key::Right, 205},
                {SDL_SCANCODE_DOWN, Platform::Key::Down, 208}};
    for (const auto& k : keys) {
        EXPECT_EQ(k.name, k.code) << SDL_GetScancodeName(k.sdl);
        Key(k.sdl, true);
        ASSERT_TRUE(Platform::PumpEvents());
        EXPECT_TRUE(Platform::IsKeyDown(k.name)) << k.code;
        Key(k.sdl, false);
        ASSERT_TRUE(Platform::PumpEvents());
        EXPECT_FALSE(Platform::IsKeyDown(k.name)) << k.code;
    }
}

TEST_F(EventTest, RepeatsAreIgnoredAndQuitIsReported) {
    Key(SDL_SCANCODE_X, true, true);
    ASSERT_TRUE(Platform::PumpEvents());
    EXPECT_FALSE(Platform::IsKeyDown(Platform::Key::X)) << "a repeat is no press";
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(Platform::PumpEvents());
    EXPECT_TRUE(Platform::PumpEvents()) << "reported once";
}

TEST_F(EventTest, AltEnterTogglesFullScreen) {
    SDL_Window* w = GameWindow();
    ASSERT_NE(w, nullptr);
    const bool before = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    Key(SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
    ASSERT_TRUE(Platform::PumpEvents());
    EXPECT_NE(bool(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP), before);
    EXPECT_FALSE(Platform::IsKeyDown(Platform::Key::Enter))
        << "Alt+Enter is not the Enter key for the game";
    Key(SDL_SCANCODE_RETURN, false);
    Key(SDL_SCANCODE_RETURN, true, false, KMOD_RALT);
    ASSERT_TRUE(Platform::PumpEvents());
    EXPECT_EQ(bool(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP), before);
}

TEST_F(EventTest, JoypadsPlugInAndOutTakingTheLowestFreeNumber) {
    // SDL ignores pads while no window has the focus, and a headless window never gets it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    auto plug = [] {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        Platform::PumpEvents();
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    };
    SDL_Joystick* first = plug();
    SDL_Joystick* second = plug();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(second, SDL_CONTROLLER_AXIS_LEFTX, -32000);
    Platform::PumpEvents();
    EXPECT_EQ(Platform::ReadPad(2), 0x10 | 0x2) << "button 1 and left on joypad 2";
    EXPECT_EQ(Platform::ReadPad(1), 0);
    SDL_JoystickSetVirtualAxis(second, SDL_CONTROLLER_AXIS_LEFTX, -4000);  // inside the dead zone
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, 1);
    Platform::PumpEvents();
    EXPECT_EQ(Platform::ReadPad(2), 0x10 | 0x20);

    // Unplug the first; the next pad plugged in becomes joypad 1 again.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(first))
            SDL_JoystickDetachVirtual(i);
    Platform::PumpEvents();
    SDL_Joystick* third = plug();
    ASSERT_NE(third, nullptr);
    SDL_JoystickSetVirtualButton(third, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    Platform::PumpEvents();
    EXPECT_EQ(Platform::ReadPad(1), 0x8);
    EXPECT_EQ(Platform::ReadPad(2), 0x10 | 0x20) << "joypad 2 kept its number";
}

/// A press and its release both arriving between two samples of the input, as a light tap or
/// xdotool's `key` makes them: the sample after the events reads the input Pressed, the next
/// one Released, as if it had been down for exactly one frame.
TEST_F(EventTest, ShortTapsCountAsHeldForOneSample) {
    const std::string background = SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS) ?: "";
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Joypad 1 a game controller, joypad 2 a plain joystick with numbered buttons.
    const int controllerIndex =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(controllerIndex, 0) << SDL_GetError();
    Platform::PumpEvents();
    const int stickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 0);
    ASSERT_GE(stickIndex, 0) << SDL_GetError();
    ASSERT_FALSE(SDL_IsGameController(stickIndex));
    Platform::PumpEvents();
    SDL_Joystick* controller =
        SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(controllerIndex));
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(stickIndex));
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(stick, nullptr);

    Framework::InputControl players[2];
    players[0].padType = Framework::kKeyboardPad1;
    players[1].padType = Framework::kKeyboardPad2;
    Framework::AssignDefaultKeys(players[0]);  // Z is button 1, the up arrow Up

    auto keyTap = [](SDL_Scancode key) {
        Key(key, true);
        Key(key, false);
    };
    // SDL turns a virtual pad's change into events when it next polls the pad, as it does
    // for hardware: two polls queue the press and the release.
    auto padTap = [](SDL_Joystick* pad, int button) {
        SDL_JoystickSetVirtualButton(pad, button, 1);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(pad, button, 0);
        SDL_JoystickUpdate();
    };
    const struct {
        const char* name;
        std::function<void()> tap;
        int player;
        Framework::ButtonId button;
    } cases[] = {
        {"key Z", [&] { keyTap(SDL_SCANCODE_Z); }, 0, Framework::Button1},
        {"up arrow", [&] { keyTap(SDL_SCANCODE_UP); }, 0, Framework::Up},
        {"controller A", [&] { padTap(controller, SDL_CONTROLLER_BUTTON_A); }, 0,
         Framework::Button1},
        {"controller B", [&] { padTap(controller, SDL_CONTROLLER_BUTTON_B); }, 0,
         Framework::Button2},
        {"d-pad up", [&] { padTap(controller, SDL_CONTROLLER_BUTTON_DPAD_UP); }, 0, Framework::Up},
        {"joystick button 2", [&] { padTap(stick, 1); }, 1, Framework::Button2},
    };
    for (const auto& c : cases) {
        for (Framework::InputControl& p : players) p.SampleInput();
        c.tap();
        const struct {
            int state, heldFrames, releasedFrames;
        } expected[] = {
            {Framework::Pressed, 1, 0}, {Framework::Released, 0, 1}, {Framework::Idle, 0, 2}};
        for (const auto& e : expected) {
            ASSERT_TRUE(Platform::PumpEvents());
            for (Framework::InputControl& p : players) p.SampleInput();
            const Framework::ButtonState& b = players[c.player].buttons[c.button];
            EXPECT_EQ(b.state, e.state) << c.name;
            EXPECT_EQ(b.heldFrames, e.heldFrames) << c.name;
            EXPECT_EQ(b.releasedFrames, e.releasedFrames) << c.name;
            EXPECT_EQ(players[1 - c.player].rawBits, 0) << c.name << " reached the other player";
        }
    }
    SDL_JoystickDetachVirtual(stickIndex);
    SDL_JoystickDetachVirtual(controllerIndex);
    Platform::PumpEvents();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, background.c_str());
}

// Text entry: typed text, Ctrl+V's clipboard, Backspace and Enter arrive with the pump that
// saw them and are gone at the next; with text entry off, nothing typed is gathered.
TEST_F(EventTest, TypedTextPasteBackspaceAndEnterArriveWhileTextEntryIsOn) {
    auto typeText = [](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    };
    ASSERT_TRUE(Platform::SetClipboardText("27336-S02R6"));
    EXPECT_EQ(Platform::ClipboardText(), "27336-S02R6");
    Platform::StartTextInput();
    typeText("ab");
    Key(SDL_SCANCODE_V, true, false, KMOD_LCTRL);
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, true, true);  // held: it repeats
    Key(SDL_SCANCODE_RETURN, true);
    ASSERT_TRUE(Platform::PumpEvents());
    EXPECT_EQ(Platform::TypedText().text, "ab27336-S02R6");
    EXPECT_EQ(Platform::TypedText().erased, 2);
    EXPECT_TRUE(Platform::TypedText().entered);
    ASSERT_TRUE(Platform::PumpEvents());
    EXPECT_EQ(Platform::TypedText().text, "");
    EXPECT_EQ(Platform::TypedText().erased, 0);
    EXPECT_FALSE(Platform::TypedText().entered);
    Platform::StopTextInput();
    typeText("cd");
    Key(SDL_SCANCODE_V, true, false, KMOD_LCTRL);
    Key(SDL_SCANCODE_RETURN, true);
    ASSERT_TRUE(Platform::PumpEvents());
    EXPECT_EQ(Platform::TypedText().text, "");
    EXPECT_FALSE(Platform::TypedText().entered);
    Platform::ReleaseAllInput();
}

/// The same through the game: a tap of Escape too short for any frame still ends it.
class TapTest : public Harness::GameTest {};

TEST_F(TapTest, ShortEscapeTapEndsTheGame) {
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(Frame());
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        SDL_PushEvent(&e);
    }
    EXPECT_FALSE(Frame()) << "the frame that pumped the tap ends the loop";
}

}  // namespace

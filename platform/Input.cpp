// Keyboard state by scan code, joypads with hot-plug, and the per-pad key tables that merge
// keys into a pad's input bits.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "Internal.h"

namespace Platform {

namespace {

// Key codes index the keys and tapped arrays directly, so every code in kKeyTable has to stay
// below this; IsKeyDown and SetKey ignore codes outside 1 to 255.
constexpr int kKeyCount = 256;
// Pads are numbered 1 to 16. The pads array holds one more entry so that a pad number is its
// index; entry 0 is never attached, so its device bits stay 0.
constexpr int kPads = 16;
// One key-table row per bit of the int that ReadPad returns. Bit 31 is built as 1u << 31 and cast,
// so it makes the result negative.
constexpr int kBits = 32;
// A quarter of the stick's travel: small drift never reads as a direction.
constexpr int kDeadZone = 8192;

// The game's key codes (Platform.h) to SDL scancodes.
struct KeyPair {
    int code;
    SDL_Scancode scancode;
};
// CodeFromScancode searches this table in order. A scancode that is not listed gives -1, and
// HandleInputEvent then ignores it.
constexpr KeyPair kKeyTable[] = {
    {Key::Escape, SDL_SCANCODE_ESCAPE},
    {Key::Digit1, SDL_SCANCODE_1},
    {Key::Digit2, SDL_SCANCODE_2},
    {Key::Digit3, SDL_SCANCODE_3},
    {Key::Digit4, SDL_SCANCODE_4},
    {Key::Digit5, SDL_SCANCODE_5},
    {Key::Digit6, SDL_SCANCODE_6},
    {Key::Digit7, SDL_SCANCODE_7},
    {Key::Digit8, SDL_SCANCODE_8},
    {Key::Digit9, SDL_SCANCODE_9},
    {Key::Digit0, SDL_SCANCODE_0},
    {Key::Minus, SDL_SCANCODE_MINUS},
    {Key::Equals, SDL_SCANCODE_EQUALS},
    {Key::Backspace, SDL_SCANCODE_BACKSPACE},
    {Key::Tab, SDL_SCANCODE_TAB},
    {Key::Q, SDL_SCANCODE_Q},
    {Key::W, SDL_SCANCODE_W},
    {Key::E, SDL_SCANCODE_E},
    {Key::R, SDL_SCANCODE_R},
    {Key::T, SDL_SCANCODE_T},
    {Key::Y, SDL_SCANCODE_Y},
    {Key::U, SDL_SCANCODE_U},
    {Key::I, SDL_SCANCODE_I},
    {Key::O, SDL_SCANCODE_O},
    {Key::P, SDL_SCANCODE_P},
    {Key::LeftBracket, SDL_SCANCODE_LEFTBRACKET},
    {Key::RightBracket, SDL_SCANCODE_RIGHTBRACKET},
    {Key::Enter, SDL_SCANCODE_RETURN},
    {Key::LeftCtrl, SDL_SCANCODE_LCTRL},
    {Key::A, SDL_SCANCODE_A},
    {Key::S, SDL_SCANCODE_S},
    {Key::D, SDL_SCANCODE_D},
    {Key::F, SDL_SCANCODE_F},
    {Key::G, SDL_SCANCODE_G},
    {Key::H, SDL_SCANCODE_H},
    {Key::J, SDL_SCANCODE_J},
    {Key::K, SDL_SCANCODE_K},
    {Key::L, SDL_SCANCODE_L},
    {Key::Semicolon, SDL_SCANCODE_SEMICOLON},
    {Key::Apostrophe, SDL_SCANCODE_APOSTROPHE},
    {Key::Grave, SDL_SCANCODE_GRAVE},
    {Key::LeftShift, SDL_SCANCODE_LSHIFT},
    {Key::Backslash, SDL_SCANCODE_BACKSLASH},
    {Key::Z, SDL_SCANCODE_Z},
    {Key::X, SDL_SCANCODE_X},
    {Key::C, SDL_SCANCODE_C},
    {Key::V, SDL_SCANCODE_V},
    {Key::B, SDL_SCANCODE_B},
    {Key::N, SDL_SCANCODE_N},
    {Key::M, SDL_SCANCODE_M},
    {Key::Comma, SDL_SCANCODE_COMMA},
    {Key::Period, SDL_SCANCODE_PERIOD},
    {Key::Slash, SDL_SCANCODE_SLASH},
    {Key::RightShift, SDL_SCANCODE_RSHIFT},
    {Key::KeypadMultiply, SDL_SCANCODE_KP_MULTIPLY},
    {Key::LeftAlt, SDL_SCANCODE_LALT},
    {Key::Space, SDL_SCANCODE_SPACE},
    {Key::CapsLock, SDL_SCANCODE_CAPSLOCK},
    {Key::F1, SDL_SCANCODE_F1},
    {Key::F2, SDL_SCANCODE_F2},
    {Key::F3, SDL_SCANCODE_F3},
    {Key::F4, SDL_SCANCODE_F4},
    {Key::F5, SDL_SCANCODE_F5},
    {Key::F6, SDL_SCANCODE_F6},
    {Key::F7, SDL_SCANCODE_F7},
    {Key::F8, SDL_SCANCODE_F8},
    {Key::F9, SDL_SCANCODE_F9},
    {Key::F10, SDL_SCANCODE_F10},
    {Key::NumLock, SDL_SCANCODE_NUMLOCKCLEAR},
    {Key::ScrollLock, SDL_SCANCODE_SCROLLLOCK},
    {Key::Keypad7, SDL_SCANCODE_KP_7},
    {Key::Keypad8, SDL_SCANCODE_KP_8},
    {Key::Keypad9, SDL_SCANCODE_KP_9},
    {Key::KeypadMinus, SDL_SCANCODE_KP_MINUS},
    {Key::Keypad4, SDL_SCANCODE_KP_4},
    {Key::Keypad5, SDL_SCANCODE_KP_5},
    {Key::Keypad6, SDL_SCANCODE_KP_6},
    {Key::KeypadPlus, SDL_SCANCODE_KP_PLUS},
    {Key::Keypad1, SDL_SCANCODE_KP_1},
    {Key::Keypad2, SDL_SCANCODE_KP_2},
    {Key::Keypad3, SDL_SCANCODE_KP_3},
    {Key::Keypad0, SDL_SCANCODE_KP_0},
    {Key::KeypadPeriod, SDL_SCANCODE_KP_PERIOD},
    {Key::NonUsBackslash, SDL_SCANCODE_NONUSBACKSLASH},
    {Key::F11, SDL_SCANCODE_F11},
    {Key::F12, SDL_SCANCODE_F12},
    {Key::F13, SDL_SCANCODE_F13},
    {Key::F14, SDL_SCANCODE_F14},
    {Key::F15, SDL_SCANCODE_F15},
    {Key::Kana, SDL_SCANCODE_INTERNATIONAL2},
    {Key::Ro, SDL_SCANCODE_INTERNATIONAL1},
    {Key::Convert, SDL_SCANCODE_INTERNATIONAL4},
    {Key::NoConvert, SDL_SCANCODE_INTERNATIONAL5},
    {Key::Yen, SDL_SCANCODE_INTERNATIONAL3},
    {Key::KeypadEquals, SDL_SCANCODE_KP_EQUALS},
    {Key::Kanji, SDL_SCANCODE_LANG2},
    {Key::NextTrack, SDL_SCANCODE_AUDIONEXT},
    {Key::KeypadEnter, SDL_SCANCODE_KP_ENTER},
    {Key::RightCtrl, SDL_SCANCODE_RCTRL},
    {Key::Mute, SDL_SCANCODE_MUTE},
    {Key::Calculator, SDL_SCANCODE_CALCULATOR},
    {Key::PlayPause, SDL_SCANCODE_AUDIOPLAY},
    {Key::MediaStop, SDL_SCANCODE_AUDIOSTOP},
    {Key::VolumeDown, SDL_SCANCODE_VOLUMEDOWN},
    {Key::VolumeUp, SDL_SCANCODE_VOLUMEUP},
    {Key::WebHome, SDL_SCANCODE_AC_HOME},
    {Key::KeypadComma, SDL_SCANCODE_KP_COMMA},
    {Key::KeypadDivide, SDL_SCANCODE_KP_DIVIDE},
    {Key::PrintScreen, SDL_SCANCODE_PRINTSCREEN},
    {Key::RightAlt, SDL_SCANCODE_RALT},
    {Key::Pause, SDL_SCANCODE_PAUSE},
    {Key::Home, SDL_SCANCODE_HOME},
    {Key::Up, SDL_SCANCODE_UP},
    {Key::PageUp, SDL_SCANCODE_PAGEUP},
    {Key::Left, SDL_SCANCODE_LEFT},
    {Key::Right, SDL_SCANCODE_RIGHT},
    {Key::End, SDL_SCANCODE_END},
    {Key::Down, SDL_SCANCODE_DOWN},
    {Key::PageDown, SDL_SCANCODE_PAGEDOWN},
    {Key::Insert, SDL_SCANCODE_INSERT},
    {Key::Delete, SDL_SCANCODE_DELETE},
    {Key::LeftGui, SDL_SCANCODE_LGUI},
    {Key::RightGui, SDL_SCANCODE_RGUI},
    {Key::Menu, SDL_SCANCODE_APPLICATION},
    {Key::Power, SDL_SCANCODE_POWER},
    {Key::SystemSleep, SDL_SCANCODE_SLEEP},
};

// One joypad slot. A non-null joystick marks the slot as taken, and PadOfInstance matches events
// to it by id. The keys rows let keyboard keys press the pad's bits.
struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // set for plain joysticks and controllers alike
    SDL_JoystickID id = -1;
    // Set only by SetVirtualPad and cleared by ReleaseAllInput. ReadPad ORs it in on every read
    // until it is replaced.
    int virtualBits = 0;
    int tappedBits = 0;  // buttons pressed during the last pump of events
    // For each of the 32 bits, up to four key codes; any one of them held sets that bit in
    // ReadPad. Key::None fills the unused places.
    std::array<std::array<int, 4>, kBits> keys;
    // Every row starts as Key::None, so a fresh pad has no keys and PadHasKeys reports false.
    Pad() {
        for (auto& bit : keys) bit.fill(Key::None);
    }
};

// A key or button pressed and released between two samples of the input would never be seen
// down. So a press in one pump of events also reads as down until the next pump: the frame's
// sample in between sees it held, and the sample after sees it released.
struct InputState {
    // Held state by key code: set on key down, cleared on key up, on focus loss and by
    // ReleaseAllInput.
    std::array<bool, kKeyCount> keys{};
    std::array<bool, kKeyCount> tapped{};  // keys pressed during the last pump of events
    std::array<Pad, kPads + 1> pads;       // index 1..16
    // True only when the game-controller subsystem started; CloseInput quits the subsystem only in
    // that case.
    bool open = false;
    // While false, text events are dropped and Backspace, Enter and Ctrl+V are not counted as
    // editing.
    bool textOn = false;
    // PumpEvents copies pending into typed before polling, so text from TypeText comes before the
    // text typed during that pump.
    Typed typed;    // of the last pump
    Typed pending;  // TypeText()'s, for the next pump
} input;

// A linear scan of kKeyTable for each key event; -1 when the scancode is not listed.
int CodeFromScancode(SDL_Scancode s) {
    for (const KeyPair& k : kKeyTable)
        if (k.scancode == s) return k.code;
    return -1;
}

// The joystick test keeps detached slots, whose id is -1, from ever matching.
Pad* PadOfInstance(SDL_JoystickID id) {
    for (int i = 1; i <= kPads; ++i)
        if (input.pads[i].joystick && input.pads[i].id == id) return &input.pads[i];
    return nullptr;
}

// Takes the first free slot. A device that SDL recognises as a game controller is opened through
// the controller API, any other as a plain joystick. If opening fails, the slot stays free and no
// other slot is tried. With all 16 slots taken, the device is ignored.
void Attach(int deviceIndex) {
    // Added events give a device index, while slots keep the instance id, so the index is turned
    // into an id before checking for a duplicate.
    if (PadOfInstance(SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;  // already known
    for (int i = 1; i <= kPads; ++i) {
        Pad& p = input.pads[i];
        if (p.joystick) continue;
        if (SDL_IsGameController(deviceIndex)) {
            p.controller = SDL_GameControllerOpen(deviceIndex);
            p.joystick = p.controller ? SDL_GameControllerGetJoystick(p.controller) : nullptr;
        } else {
            p.joystick = SDL_JoystickOpen(deviceIndex);
        }
        if (!p.joystick) return;
        p.id = SDL_JoystickInstanceID(p.joystick);
        Log("joypad " + std::to_string(i) + ": " + (SDL_JoystickName(p.joystick) ?: "?"));
        return;
    }
}

// Closes the pad through the API that opened it. The slot's key rows and virtualBits are kept, so
// a replugged pad that lands in the same slot keeps its keys.
void Detach(SDL_JoystickID id) {
    Pad* p = PadOfInstance(id);
    if (!p) return;
    if (p->controller)
        SDL_GameControllerClose(p->controller);
    else
        SDL_JoystickClose(p->joystick);
    p->controller = nullptr;
    p->joystick = nullptr;
    p->id = -1;
    // A press counted from the removed device must not read as down after it is gone.
    p->tappedBits = 0;
}

// The input bit of a controller's button: the d-pad steers; of buttons 1 to 10 the face buttons
// come first, so that button 1 (strike, confirm) is the bottom one and button 2 (back) the
// right one on any modern pad. 0 for a button the game does not use.
int ControllerButtonBit(int button) {
    // For example, SDL_CONTROLLER_BUTTON_A gives PadButton(1) and SDL_CONTROLLER_BUTTON_START
    // gives PadButton(8). Guide, paddles and the rest give 0.
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return kPadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return kPadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return kPadRight;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return kPadUp;
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton(1);
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton(2);
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton(3);
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton(4);
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton(5);
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton(6);
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton(7);
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton(8);
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return PadButton(9);
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return PadButton(10);
        default:
            return 0;
    }
}

// A plain joystick's buttons 0 to 9 are buttons 1 to 10.
int JoystickButtonBit(int button) {
    // For example, button 3 gives PadButton(4). Buttons 10 and above give 0.
    return button >= 0 && button < 10 ? PadButton(button + 1) : 0;
}

// Samples what the device holds right now, not its events. A controller reads its left stick and
// mapped buttons. A plain joystick reads axes 0 and 1 and hat 0, ORed together. An axis value of
// 10000 passes the dead zone; 8192 exactly does not.
int DeviceBits(const Pad& p) {
    int bits = 0;
    if (p.controller) {
        SDL_GameController* c = p.controller;
        int ax = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        int ay = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
        // A positive Y reads as down.
        if (ay > kDeadZone) bits |= kPadDown;
        if (ax < -kDeadZone) bits |= kPadLeft;
        if (ax > kDeadZone) bits |= kPadRight;
        if (ay < -kDeadZone) bits |= kPadUp;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            if (SDL_GameControllerGetButton(c, SDL_GameControllerButton(b)))
                bits |= ControllerButtonBit(b);
        return bits;
    }
    // A pad with no joystick (a free slot) falls through and returns 0.
    if (SDL_Joystick* j = p.joystick) {
        int ax = SDL_JoystickNumAxes(j) > 0 ? SDL_JoystickGetAxis(j, 0) : 0;
        int ay = SDL_JoystickNumAxes(j) > 1 ? SDL_JoystickGetAxis(j, 1) : 0;
        Uint8 hat = SDL_JoystickNumHats(j) > 0 ? SDL_JoystickGetHat(j, 0) : 0;
        if (ay > kDeadZone || (hat & SDL_HAT_DOWN)) bits |= kPadDown;
        if (ax < -kDeadZone || (hat & SDL_HAT_LEFT)) bits |= kPadLeft;
        if (ax > kDeadZone || (hat & SDL_HAT_RIGHT)) bits |= kPadRight;
        if (ay < -kDeadZone || (hat & SDL_HAT_UP)) bits |= kPadUp;
        for (int b = 0; b < SDL_JoystickNumButtons(j); ++b)
            if (SDL_JoystickGetButton(j, b)) bits |= JoystickButtonBit(b);
    }
    return bits;
}

}  // namespace

namespace Internal {

// Can be called again: it first closes any open pads. It also clears every pad's key table, so pad
// keys have to be set after this call.
void OpenInput() {
    CloseInput();
    ReleaseAllInput();
    ClearPadKeys();
    // Joypads are a bonus: without the subsystem the keyboard still plays.
    input.open = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!input.open) Log(std::string("joypads: ") + SDL_GetError());
    // Devices present at start arrive as added events through the pump.
}

// Detaches every attached slot and then quits the subsystem only if OpenInput started it.
void CloseInput() {
    for (int i = 1; i <= kPads; ++i)
        if (input.pads[i].joystick) Detach(input.pads[i].id);
    if (input.open) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    input.open = false;
}

// Editing keys are counted on every key down, repeats included, so holding Backspace keeps
// erasing. Key state then ignores repeats.
void HandleInputEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_TEXTINPUT:
            if (input.textOn) input.typed.text += e.text.text;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (input.textOn && e.type == SDL_KEYDOWN) {
                const SDL_Scancode s = e.key.keysym.scancode;
                if (s == SDL_SCANCODE_BACKSPACE) ++input.typed.erased;
                if (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER)
                    input.typed.entered = true;
                // Pastes once per press, never on auto-repeat.
                if (s == SDL_SCANCODE_V && (e.key.keysym.mod & KMOD_CTRL) && !e.key.repeat)
                    input.typed.text += ClipboardText();
            }
            if (e.key.repeat) break;
            // Alt+Enter switches full screen and is not recorded as a press of Enter; its key up
            // still clears Enter.
            if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_RETURN &&
                (e.key.keysym.mod & KMOD_ALT)) {
                ToggleFullScreen();
                break;
            }
            // Scancodes missing from kKeyTable give -1 and are skipped.
            if (int code = CodeFromScancode(e.key.keysym.scancode); code > 0) {
                input.keys[size_t(code)] = e.type == SDL_KEYDOWN;
                // tapped stays set until the next pump, so a press and release within one pump
                // still reads as down for one sample.
                if (e.type == SDL_KEYDOWN) input.tapped[size_t(code)] = true;
            }
            break;
        // Only presses are recorded here. Held buttons are read later by DeviceBits polling the
        // device.
        case SDL_CONTROLLERBUTTONDOWN:
            if (Pad* p = PadOfInstance(e.cbutton.which))
                p->tappedBits |= ControllerButtonBit(e.cbutton.button);
            break;
        case SDL_JOYBUTTONDOWN:
            // A controller reports its buttons by their role (above), not by number.
            if (Pad* p = PadOfInstance(e.jbutton.which); p && !p->controller)
                p->tappedBits |= JoystickButtonBit(e.jbutton.button);
            break;
        case SDL_JOYDEVICEADDED:
            // SDL gives a device index for added devices and an instance id for removed ones,
            // matching what Attach and Detach expect.
            Attach(e.jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            Detach(e.jdevice.which);
            break;
        case SDL_WINDOWEVENT:
            // Keys released while another window had the focus never report their release.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.keys.fill(false);
            break;
        default:
            break;
    }
}

}  // namespace Internal

namespace {
// Set by an SDL_QUIT event or by PostQuit; PumpEvents clears it once it has reported it.
bool quitRequested = false;
}

// The order matters. It first clears the previous pump's taps, then moves pending text into typed,
// then polls events, then flushes the library log. It returns false once for each quit request.
bool PumpEvents() {
    // The frame's sample since the last pump has seen the taps of that pump.
    input.tapped.fill(false);
    for (Pad& p : input.pads) p.tappedBits = 0;
    input.typed = input.pending;
    input.pending = Typed();
    SDL_Event e;
    // Without the video subsystem no events are polled at all, so the keyboard and hot-plugging
    // stay still.
    while (SDL_WasInit(SDL_INIT_VIDEO) && SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) quitRequested = true;
        Internal::HandleInputEvent(e);
    }
    Internal::FlushLibraryLog();
    // Reported once: the next pump returns true again unless another quit is requested.
    bool quit = quitRequested;
    quitRequested = false;
    return !quit;
}

void PostQuit() {
    quitRequested = true;
}

// True while held, or when pressed at any time during the last pump of events.
bool IsKeyDown(int key) {
    return key > 0 && key < kKeyCount && (input.keys[size_t(key)] || input.tapped[size_t(key)]);
}

// Does nothing when text input is already on, so the SDL call happens once per switch.
void StartTextInput() {
    if (input.textOn) return;
    input.textOn = true;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

void StopTextInput() {
    if (!input.textOn) return;
    input.textOn = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

// The reference stays the same object, but the next PumpEvents overwrites its contents.
const Typed& TypedText() {
    return input.typed;
}

// Adds to what is pending. Erase counts add up, and entered stays true once set.
void TypeText(const Typed& typed) {
    input.pending.text += typed.text;
    input.pending.erased += typed.erased;
    input.pending.entered = input.pending.entered || typed.entered;
}

// Copies SDL's buffer and frees it. Gives "" without video or clipboard text.
std::string ClipboardText() {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return "";
    char* text = SDL_GetClipboardText();
    std::string s = text ? text : "";
    SDL_free(text);
    return s;
}

bool SetClipboardText(const std::string& text) {
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) == 0;
}

// Sets only the held state, with no tap, so a key up event or a loss of focus can clear it again.
void SetKey(int key, bool down) {
    if (key > 0 && key < kKeyCount) input.keys[size_t(key)] = down;
}

// Leaves the pads' key tables and the typed text as they are.
void ReleaseAllInput() {
    input.keys.fill(false);
    input.tapped.fill(false);
    for (Pad& p : input.pads) p.virtualBits = p.tappedBits = 0;
}

// For example, with row 0 = {Key::A, None, None, None} and A held, bit 0 is set on top of the
// virtual, tapped and device bits.
int ReadPad(int pad) {
    if (pad < 1 || pad > kPads) return 0;
    const Pad& p = input.pads[size_t(pad)];
    int bits = p.virtualBits | p.tappedBits | DeviceBits(p);
    for (int bit = 0; bit < kBits; ++bit)
        for (int key : p.keys[size_t(bit)])
            if (IsKeyDown(key)) bits |= int(1u << bit);
    return bits;
}

// Every bit in mask gets the same four keys, replacing that row. For example, mask 0b101 sets rows
// 0 and 2 and leaves the others unchanged.
void SetPadKeys(int pad, int mask, int key1, int key2, int key3, int key4) {
    if (pad < 1 || pad > kPads) return;
    for (int bit = 0; bit < kBits; ++bit)
        if (unsigned(mask) & (1u << bit))
            input.pads[size_t(pad)].keys[size_t(bit)] = {key1, key2, key3, key4};
}

// Includes the unused entry 0.
void ClearPadKeys() {
    for (Pad& p : input.pads)
        for (auto& bit : p.keys) bit.fill(Key::None);
}

// Replaces the pad's virtual bits; it does not add to them.
void SetVirtualPad(int pad, int bits) {
    if (pad >= 1 && pad <= kPads) input.pads[size_t(pad)].virtualBits = bits;
}

// Connected means the slot holds an open joystick, whether opened as a controller or as a plain
// joystick.
bool IsPadConnected(int pad) {
    return pad >= 1 && pad <= kPads && input.pads[size_t(pad)].joystick != nullptr;
}

bool PadHasKeys(int pad) {
    if (pad < 1 || pad > kPads) return false;
    for (const auto& bit : input.pads[size_t(pad)].keys)
        for (int key : bit)
            if (key != Key::None) return true;
    return false;
}

// Checks every key code, then each pad's taps and device state. virtualBits are not looked at, and
// key rows matter only through the keys scanned first.
bool AnyInputDown() {
    for (int key = 1; key < kKeyCount; ++key)
        if (IsKeyDown(key)) return true;
    for (const Pad& p : input.pads)
        if (p.tappedBits | DeviceBits(p)) return true;
    return false;
}

}  // namespace Platform

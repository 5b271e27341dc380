// Keyboard state by scan code, joypads with hot-plug, and the per-pad key tables that merge
// keys into a pad's input bits.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "Internal.h"

namespace Platform {

namespace {

constexpr int kKeyCount = 256;
constexpr int kPads = 16;
constexpr int kBits = 32;
// A quarter of the stick's travel: small drift never reads as a direction.
constexpr int kDeadZone = 8192;

// Classic PC keyboard scan codes (the numbering DirectInput uses) to SDL scancodes.
struct KeyPair {
    int code;
    SDL_Scancode scancode;
};
constexpr KeyPair kKeyTable[] = {
    {1, SDL_SCANCODE_ESCAPE},
    {2, SDL_SCANCODE_1},
    {3, SDL_SCANCODE_2},
    {4, SDL_SCANCODE_3},
    {5, SDL_SCANCODE_4},
    {6, SDL_SCANCODE_5},
    {7, SDL_SCANCODE_6},
    {8, SDL_SCANCODE_7},
    {9, SDL_SCANCODE_8},
    {10, SDL_SCANCODE_9},
    {11, SDL_SCANCODE_0},
    {12, SDL_SCANCODE_MINUS},
    {13, SDL_SCANCODE_EQUALS},
    {14, SDL_SCANCODE_BACKSPACE},
    {15, SDL_SCANCODE_TAB},
    {16, SDL_SCANCODE_Q},
    {17, SDL_SCANCODE_W},
    {18, SDL_SCANCODE_E},
    {19, SDL_SCANCODE_R},
    {20, SDL_SCANCODE_T},
    {21, SDL_SCANCODE_Y},
    {22, SDL_SCANCODE_U},
    {23, SDL_SCANCODE_I},
    {24, SDL_SCANCODE_O},
    {25, SDL_SCANCODE_P},
    {26, SDL_SCANCODE_LEFTBRACKET},
    {27, SDL_SCANCODE_RIGHTBRACKET},
    {28, SDL_SCANCODE_RETURN},
    {29, SDL_SCANCODE_LCTRL},
    {30, SDL_SCANCODE_A},
    {31, SDL_SCANCODE_S},
    {32, SDL_SCANCODE_D},
    {33, SDL_SCANCODE_F},
    {34, SDL_SCANCODE_G},
    {35, SDL_SCANCODE_H},
    {36, SDL_SCANCODE_J},
    {37, SDL_SCANCODE_K},
    {38, SDL_SCANCODE_L},
    {39, SDL_SCANCODE_SEMICOLON},
    {40, SDL_SCANCODE_APOSTROPHE},
    {41, SDL_SCANCODE_GRAVE},
    {42, SDL_SCANCODE_LSHIFT},
    {43, SDL_SCANCODE_BACKSLASH},
    {44, SDL_SCANCODE_Z},
    {45, SDL_SCANCODE_X},
    {46, SDL_SCANCODE_C},
    {47, SDL_SCANCODE_V},
    {48, SDL_SCANCODE_B},
    {49, SDL_SCANCODE_N},
    {50, SDL_SCANCODE_M},
    {51, SDL_SCANCODE_COMMA},
    {52, SDL_SCANCODE_PERIOD},
    {53, SDL_SCANCODE_SLASH},
    {54, SDL_SCANCODE_RSHIFT},
    {55, SDL_SCANCODE_KP_MULTIPLY},
    {56, SDL_SCANCODE_LALT},
    {57, SDL_SCANCODE_SPACE},
    {58, SDL_SCANCODE_CAPSLOCK},
    {59, SDL_SCANCODE_F1},
    {60, SDL_SCANCODE_F2},
    {61, SDL_SCANCODE_F3},
    {62, SDL_SCANCODE_F4},
    {63, SDL_SCANCODE_F5},
    {64, SDL_SCANCODE_F6},
    {65, SDL_SCANCODE_F7},
    {66, SDL_SCANCODE_F8},
    {67, SDL_SCANCODE_F9},
    {68, SDL_SCANCODE_F10},
    {69, SDL_SCANCODE_NUMLOCKCLEAR},
    {70, SDL_SCANCODE_SCROLLLOCK},
    {71, SDL_SCANCODE_KP_7},
    {72, SDL_SCANCODE_KP_8},
    {73, SDL_SCANCODE_KP_9},
    {74, SDL_SCANCODE_KP_MINUS},
    {75, SDL_SCANCODE_KP_4},
    {76, SDL_SCANCODE_KP_5},
    {77, SDL_SCANCODE_KP_6},
    {78, SDL_SCANCODE_KP_PLUS},
    {79, SDL_SCANCODE_KP_1},
    {80, SDL_SCANCODE_KP_2},
    {81, SDL_SCANCODE_KP_3},
    {82, SDL_SCANCODE_KP_0},
    {83, SDL_SCANCODE_KP_PERIOD},
    {86, SDL_SCANCODE_NONUSBACKSLASH},
    {87, SDL_SCANCODE_F11},
    {88, SDL_SCANCODE_F12},
    {100, SDL_SCANCODE_F13},
    {101, SDL_SCANCODE_F14},
    {102, SDL_SCANCODE_F15},
    {112, SDL_SCANCODE_INTERNATIONAL2},
    {115, SDL_SCANCODE_INTERNATIONAL1},
    {121, SDL_SCANCODE_INTERNATIONAL4},
    {123, SDL_SCANCODE_INTERNATIONAL5},
    {125, SDL_SCANCODE_INTERNATIONAL3},
    {141, SDL_SCANCODE_KP_EQUALS},
    {148, SDL_SCANCODE_LANG2},
    {153, SDL_SCANCODE_AUDIONEXT},
    {156, SDL_SCANCODE_KP_ENTER},
    {157, SDL_SCANCODE_RCTRL},
    {160, SDL_SCANCODE_MUTE},
    {161, SDL_SCANCODE_CALCULATOR},
    {162, SDL_SCANCODE_AUDIOPLAY},
    {164, SDL_SCANCODE_AUDIOSTOP},
    {174, SDL_SCANCODE_VOLUMEDOWN},
    {176, SDL_SCANCODE_VOLUMEUP},
    {178, SDL_SCANCODE_AC_HOME},
    {179, SDL_SCANCODE_KP_COMMA},
    {181, SDL_SCANCODE_KP_DIVIDE},
    {183, SDL_SCANCODE_PRINTSCREEN},
    {184, SDL_SCANCODE_RALT},
    {197, SDL_SCANCODE_PAUSE},
    {199, SDL_SCANCODE_HOME},
    {200, SDL_SCANCODE_UP},
    {201, SDL_SCANCODE_PAGEUP},
    {203, SDL_SCANCODE_LEFT},
    {205, SDL_SCANCODE_RIGHT},
    {207, SDL_SCANCODE_END},
    {208, SDL_SCANCODE_DOWN},
    {209, SDL_SCANCODE_PAGEDOWN},
    {210, SDL_SCANCODE_INSERT},
    {211, SDL_SCANCODE_DELETE},
    {219, SDL_SCANCODE_LGUI},
    {220, SDL_SCANCODE_RGUI},
    {221, SDL_SCANCODE_APPLICATION},
    {222, SDL_SCANCODE_POWER},
    {223, SDL_SCANCODE_SLEEP},
};

struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // set for plain joysticks and controllers alike
    SDL_JoystickID id = -1;
    int virtualBits = 0;
    int tappedBits = 0;  // buttons pressed during the last pump of events
    std::array<std::array<int, 4>, kBits> keys;
    Pad() {
        for (auto& bit : keys) bit.fill(-1);
    }
};

// A key or button pressed and released between two samples of the input would never be seen
// down. So a press in one pump of events also reads as down until the next pump: the frame's
// sample in between sees it held, and the sample after sees it released.
struct InputState {
    std::array<bool, kKeyCount> keys{};
    std::array<bool, kKeyCount> tapped{};  // keys pressed during the last pump of events
    std::array<Pad, kPads + 1> pads;       // index 1..16
    bool open = false;
} input;

int CodeFromScancode(SDL_Scancode s) {
    for (const KeyPair& k : kKeyTable)
        if (k.scancode == s) return k.code;
    return -1;
}

Pad* PadOfInstance(SDL_JoystickID id) {
    for (int i = 1; i <= kPads; ++i)
        if (input.pads[i].joystick && input.pads[i].id == id) return &input.pads[i];
    return nullptr;
}

void Attach(int deviceIndex) {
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
    p->tappedBits = 0;
}

// The input bit of a controller's button: the d-pad steers; of buttons 1 to 10 the face buttons
// come first, so that button 1 (strike, confirm) is the bottom one and button 2 (back) the
// right one on any modern pad. 0 for a button the game does not use.
int ControllerButtonBit(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return 0x1;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return 0x2;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return 0x4;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return 0x8;
        case SDL_CONTROLLER_BUTTON_A:
            return 0x10;
        case SDL_CONTROLLER_BUTTON_B:
            return 0x20;
        case SDL_CONTROLLER_BUTTON_X:
            return 0x40;
        case SDL_CONTROLLER_BUTTON_Y:
            return 0x80;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return 0x100;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return 0x200;
        case SDL_CONTROLLER_BUTTON_BACK:
            return 0x400;
        case SDL_CONTROLLER_BUTTON_START:
            return 0x800;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return 0x1000;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return 0x2000;
        default:
            return 0;
    }
}

// A plain joystick's buttons 0 to 9 are buttons 1 to 10.
int JoystickButtonBit(int button) {
    return button >= 0 && button < 10 ? 0x10 << button : 0;
}

int DeviceBits(const Pad& p) {
    int bits = 0;
    if (p.controller) {
        SDL_GameController* c = p.controller;
        int ax = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        int ay = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
        if (ay > kDeadZone) bits |= 0x1;
        if (ax < -kDeadZone) bits |= 0x2;
        if (ax > kDeadZone) bits |= 0x4;
        if (ay < -kDeadZone) bits |= 0x8;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            if (SDL_GameControllerGetButton(c, SDL_GameControllerButton(b)))
                bits |= ControllerButtonBit(b);
        return bits;
    }
    if (SDL_Joystick* j = p.joystick) {
        int ax = SDL_JoystickNumAxes(j) > 0 ? SDL_JoystickGetAxis(j, 0) : 0;
        int ay = SDL_JoystickNumAxes(j) > 1 ? SDL_JoystickGetAxis(j, 1) : 0;
        Uint8 hat = SDL_JoystickNumHats(j) > 0 ? SDL_JoystickGetHat(j, 0) : 0;
        if (ay > kDeadZone || (hat & SDL_HAT_DOWN)) bits |= 0x1;
        if (ax < -kDeadZone || (hat & SDL_HAT_LEFT)) bits |= 0x2;
        if (ax > kDeadZone || (hat & SDL_HAT_RIGHT)) bits |= 0x4;
        if (ay < -kDeadZone || (hat & SDL_HAT_UP)) bits |= 0x8;
        for (int b = 0; b < SDL_JoystickNumButtons(j); ++b)
            if (SDL_JoystickGetButton(j, b)) bits |= JoystickButtonBit(b);
    }
    return bits;
}

}  // namespace

namespace Internal {

void OpenInput() {
    CloseInput();
    ReleaseAllInput();
    ClearPadKeys();
    // Joypads are a bonus: without the subsystem the keyboard still plays.
    input.open = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!input.open) Log(std::string("joypads: ") + SDL_GetError());
    // Devices present at start arrive as added events through the pump.
}

void CloseInput() {
    for (int i = 1; i <= kPads; ++i)
        if (input.pads[i].joystick) Detach(input.pads[i].id);
    if (input.open) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    input.open = false;
}

void HandleInputEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.repeat) break;
            if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_RETURN &&
                (e.key.keysym.mod & KMOD_ALT)) {
                ToggleFullScreen();
                break;
            }
            if (int code = CodeFromScancode(e.key.keysym.scancode); code > 0) {
                input.keys[size_t(code)] = e.type == SDL_KEYDOWN;
                if (e.type == SDL_KEYDOWN) input.tapped[size_t(code)] = true;
            }
            break;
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
bool quitRequested = false;
}

bool PumpEvents() {
    // The frame's sample since the last pump has seen the taps of that pump.
    input.tapped.fill(false);
    for (Pad& p : input.pads) p.tappedBits = 0;
    SDL_Event e;
    while (SDL_WasInit(SDL_INIT_VIDEO) && SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) quitRequested = true;
        Internal::HandleInputEvent(e);
    }
    bool quit = quitRequested;
    quitRequested = false;
    return !quit;
}

void PostQuit() {
    quitRequested = true;
}

bool IsKeyDown(int key) {
    return key > 0 && key < kKeyCount && (input.keys[size_t(key)] || input.tapped[size_t(key)]);
}

void SetKey(int key, bool down) {
    if (key > 0 && key < kKeyCount) input.keys[size_t(key)] = down;
}

void ReleaseAllInput() {
    input.keys.fill(false);
    input.tapped.fill(false);
    for (Pad& p : input.pads) p.virtualBits = p.tappedBits = 0;
}

int ReadPad(int pad) {
    if (pad < 1 || pad > kPads) return 0;
    const Pad& p = input.pads[size_t(pad)];
    int bits = p.virtualBits | p.tappedBits | DeviceBits(p);
    for (int bit = 0; bit < kBits; ++bit)
        for (int key : p.keys[size_t(bit)])
            if (IsKeyDown(key)) bits |= int(1u << bit);
    return bits;
}

void SetPadKeys(int pad, int mask, int key1, int key2, int key3, int key4) {
    if (pad < 1 || pad > kPads) return;
    for (int bit = 0; bit < kBits; ++bit)
        if (unsigned(mask) & (1u << bit))
            input.pads[size_t(pad)].keys[size_t(bit)] = {key1, key2, key3, key4};
}

void ClearPadKeys() {
    for (Pad& p : input.pads)
        for (auto& bit : p.keys) bit.fill(-1);
}

void SetVirtualPad(int pad, int bits) {
    if (pad >= 1 && pad <= kPads) input.pads[size_t(pad)].virtualBits = bits;
}

}  // namespace Platform

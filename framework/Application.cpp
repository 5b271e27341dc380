#include "Application.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "InputControl.h"
#include "SceneBase.h"
#include "Text.h"
#include "platform/Platform.h"

namespace Framework {

namespace {
// "Scene::Title": the log then tells where the game was when something went wrong.
std::string ClassName(const SceneBase& object) {
    const char* mangled = typeid(object).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : mangled;
    std::free(name);
    return result;
}
}  // namespace

Application& Application::GetInstance() {
    static Application instance;
    return instance;
}

Application::Application() {
    Platform::SetTitle(appName);
}

Application::~Application() {
    DeleteOwned();
}

void Application::DeleteOwned() {
    delete scene;
    scene = nullptr;
    delete frameTimer;
    frameTimer = nullptr;
    delete[] inputs;
    inputs = nullptr;
    delete computerPlayer;
    computerPlayer = nullptr;
    delete netPlay;
    netPlay = nullptr;
    delete journal;
    journal = nullptr;
}

void Application::Reset() {
    DeleteOwned();
    static_cast<ApplicationState&>(*this) = ApplicationState();
    Platform::SetTitle(appName);  // as the constructor does
}

std::string Application::SettingsPath() const {
    return Platform::SettingsDir() + appName + ".ini";
}

int32_t Application::PreInitLibrary() {
    LoadSettings();
    display.title = WindowTitle();
    display.fullScreen = fullScreen;
    display.hardware = hardware;
    display.vsync = waitVSync;
    // The window-size setting is read but the screen is always the third size, 640 x 480.
    windowSize = 2;
    screenWidth = screenWidths[windowSize];
    screenHeight = screenHeights[windowSize];
    display.width = screenWidth;
    display.height = screenHeight;
    display.log = log;
    display.defaultPosition = defaultPosition;
    display.x = positionX;
    display.y = positionY;
    display.display = graphicDevice;
    return 0;
}

int32_t Application::InitLibrary(std::unique_ptr<SceneBase> first, AutoplayerMaker makeComputer) {
    if (Platform::Open(display) != 0) return -1;
    frameTimer = new FrameTimer();
    inputs = new InputControl[2];
    inputs[0].padType = kKeyboardPad1;
    inputs[1].padType = kKeyboardPad2;
    AssignDefaultKeys(inputs[0]);  // the keys joypad 1 has from the start
    computerMaker = makeComputer;
    computerPlayer = makeComputer(*this).release();
    Platform::SetMusicVolume(bgmVolume);
    scene = first.release();
    scene->OnEnter();
    return 0;
}

bool Application::SummonComputer(int32_t player) {
    if (computerPlayer || !computerMaker) return false;
    // The maker reads the command line's choice: asked as `--cpu auto` on that side would ask,
    // then the command line is left as it was.
    const LaunchOptions given = launch;
    launch.cpuLevel = kComputerAuto;
    launch.cpuSide = player == 0 ? 1 : 2;
    computerPlayer = computerMaker(*this).release();
    launch.cpuLevel = given.cpuLevel;
    launch.cpuSide = given.cpuSide;
    computerSummoned = computerPlayer != nullptr;
    if (computerSummoned)
        Platform::Log("computer: called in for player " + std::to_string(player + 1));
    return computerSummoned;
}

void Application::DismissSummonedComputer() {
    if (!computerSummoned) return;
    delete computerPlayer;
    computerPlayer = nullptr;
    computerSummoned = false;
}

std::string Application::WindowTitle() const {
    return Platform::IsInstalled() ? "卓上相撲 Tabletop Sumo" : appName;
}

bool Application::CheckFrameTime() {
    FrameTimer& t = *frameTimer;
    const int64_t now = Platform::Millis();
    // Time passed is taken across the 31-bit clock's wrap, so frames stay 16 ms apart and the
    // counting second keeps its length when the clock starts again at 0.
    if (!noFrameWait) {
        if (Platform::MillisBetween(t.lastFrameMs, now) < t.intervalMs) return false;
        t.lastFrameMs = now;
    }
    ++t.framesThisSecond;
    // The first frame closes the first counting window whatever the clock reads at start, so
    // the counter shows 1 until a full second has passed. Only before that frame is
    // measuredFps 0: every closed window counts at least the frame that closes it.
    if (t.measuredFps == 0 || Platform::MillisBetween(t.secondStartMs, now) >= 1000) {
        t.measuredFps = t.framesThisSecond;
        t.framesThisSecond = 0;
        t.secondStartMs = now;
    }
    fps = t.measuredFps;
    return true;
}

bool Application::RunPass() {
    Platform::Sleep(1);
    if (netPlay) return netPlay->Pass();
    if (!CheckFrameTime()) return true;
    return StepFrame();
}

bool Application::SimulateFrame() {
    const bool sounds = se, shown = showFrames;
    if (!netPlay) se = false;
    showFrames = false;
    bool more = true;
    if (scene) {
        SceneBase* next = scene->Execute();
        if (!next)
            more = running = false;
        else if (next != scene)
            SwitchScene(next);
    }
    se = sounds;
    showFrames = shown;
    ++frameCount;
    return more;
}

bool Application::StepFrame() {
    const bool drawn = showFrames && (!halfDraw || frameCount % 2 == 0);
    // Net play may have to show the last picture again while it waits for the other machine:
    // a frame that draws nothing leaves it alone.
    const bool keepPicture = (netPlay && !drawn) || !showFrames;
    if (!keepPicture) Platform::ClearScreen();
    if (scene) {
        // Decided before the scene samples input, like a person's hands on the pad.
        if (computerPlayer) computerPlayer->Play(*scene);
        SceneBase* next = scene->Execute();
        if (!next) {
            running = false;
            return false;
        }
        if (next != scene) SwitchScene(next);
    }
    Platform::SetBrightness(255, 255, 255);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    if (netPlay && drawn) netPlay->DrawOverlay();
    if (info && !keepPicture)
        Platform::DrawText(screenWidth - 30, 0, Platform::MakeColor(255, 0, 0), "%3d", fps);
    if (drawn) Platform::Present();
    ++frameCount;
    return EndPass();
}

bool Application::EndPass() {
    if (!Platform::PumpEvents()) return false;
    if (escapeQuits && Platform::IsKeyDown(Platform::Key::Escape)) return false;
    return true;
}

void Application::SwitchScene(SceneBase* next) {
    delete scene;
    scene = next;
    scene->OnEnter();
    Platform::Log("scene " + ClassName(*scene));
}

void Application::MainLoop() {
    while (running && RunPass()) {
    }
}

int Application::Run(std::unique_ptr<SceneBase> first, AutoplayerMaker makeComputer) {
    if (PreInitLibrary() != 0) {
        Platform::ShowError("Init Error", Text(TextId::FrameworkFailed));
        return -1;
    }
    if (InitLibrary(std::move(first), makeComputer) != 0) {
        Platform::ShowError("Init Error", Text(TextId::WindowFailed));
        return -1;
    }
    if (running) MainLoop();
    // The window goes first: what net play still has to say may wait for the other machine,
    // and the player who quit should not watch a frozen window meanwhile.
    Platform::Close();
    if (journal) journal->Quit(*this);
    if (netPlay) netPlay->Quit();
    return exitCode;
}

}  // namespace Framework

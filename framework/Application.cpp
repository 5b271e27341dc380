#include "Application.h"

#include "InputControl.h"
#include "NetPlay.h"
#include "SceneBase.h"
#include "platform/Platform.h"
#include "scene/LoadResource.h"

namespace Framework {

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
    delete netPlay;
    netPlay = nullptr;
}

void Application::Reset() {
    DeleteOwned();
    *this = Application();
}

std::string Application::SettingsPath() const {
    return Platform::ExecutableDir() + appName + ".ini";
}

int32_t Application::PreInitLibrary() {
    LoadSettings();
    display.title = appName;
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

int32_t Application::InitLibrary() {
    if (Platform::Open(display) != 0) return -1;
    frameTimer = new FrameTimer();
    inputs = new InputControl[2];
    inputs[0].padType = 0x1001;
    inputs[1].padType = 0x1002;
    AssignDefaultKeys(inputs[0]);  // the keys joypad 1 has from the start
    Platform::SetMusicVolume(bgmVolume);
    scene = new Scene::LoadResource();
    scene->OnEnter();
    return 0;
}

bool Application::CheckFrameTime() {
    FrameTimer& t = *frameTimer;
    int64_t now = Platform::Millis();
    if (!noFrameWait) {
        // After the 31-bit clock wraps, `now` is below the last frame: take it as due and
        // restart the timer from here, so frames keep coming.
        if (now >= t.lastFrameMs && now < t.lastFrameMs + t.intervalMs) return false;
        t.lastFrameMs = now;
    }
    if (now < t.secondStartMs) t.secondStartMs = now;
    ++t.framesThisSecond;
    if (now >= t.secondStartMs + 1000) {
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

bool Application::StepFrame() {
    const bool drawn = !halfDraw || frameCount % 2 == 0;
    // Net play may have to show the last picture again while it waits for the other machine:
    // a frame that draws nothing leaves it alone.
    const bool keepPicture = netPlay && !drawn;
    if (!keepPicture) Platform::ClearScreen();
    if (scene) {
        SceneBase* next = scene->Execute();
        if (!next) {
            running = false;
            return false;
        }
        if (next != scene) SwitchScene(next);
    }
    Platform::SetBrightness(255, 255, 255);
    Platform::SetBlendMode(0, 0);
    if (netPlay && drawn) netPlay->DrawOverlay();
    if (info && !keepPicture)
        Platform::DrawText(screenWidth - 30, 0, Platform::MakeColor(255, 0, 0), "%3d", fps);
    if (drawn) Platform::Present();
    ++frameCount;
    return EndPass();
}

bool Application::EndPass() {
    if (!Platform::PumpEvents()) return false;
    if (escapeQuits && Platform::IsKeyDown(1)) return false;
    return true;
}

void Application::SwitchScene(SceneBase* next) {
    delete scene;
    scene = next;
    scene->OnEnter();
}

void Application::MainLoop() {
    while (running && RunPass()) {
    }
}

int Application::Run() {
    if (PreInitLibrary() != 0) {
        Platform::ShowError("Init Error", "フレームワークの初期化に失敗しました(PreInitLibrary)");
        return -1;
    }
    if (InitLibrary() != 0) {
        Platform::ShowError("Init Error", "DirectXの初期化に失敗しました");
        return -1;
    }
    if (running) MainLoop();
    if (netPlay) netPlay->Quit();
    Platform::Close();
    return exitCode;
}

}  // namespace Framework

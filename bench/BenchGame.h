#pragma once
// What the benchmarks that play whole matches share: the game as at the program's start, in a
// folder of the benchmark's own, and a match of a scripted person against the computer recorded
// on a fake clock.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "computer/ComputerPlayer.h"
#include "framework/Application.h"
#include "framework/SceneBase.h"
#include "framework/rc/RcLoader.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/LoadResource.h"
#include "scene/Select.h"

namespace BenchGame {

/// The application as at the program's start, no hooks but its folder `dir` (with a trailing
/// '/'), whose Game.ini is `ini` after the software renderer's line.
inline void Fresh(const std::string& dir, const std::string& ini) {
    Framework::Application& app = Framework::Application::GetInstance();
    Platform::Close();
    app.Reset();
    Framework::Rc::RcLoader::GetInstance().Reset();
    Framework::currentBgmHandle = -1;
    Framework::currentBgmKind = Framework::Rc::kNoSound;
    Platform::ResetHooks();
    Platform::GetHooks().executableDir = dir;
    std::ofstream(dir + "Game.ini") << "[Draw]\nHardware=0\n" << ini;
}

/// The application's start, with what the entry point hands it.
inline void Start() {
    Framework::Application& app = Framework::Application::GetInstance();
    app.PreInitLibrary();
    if (app.InitLibrary(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor) != 0)
        std::abort();
}

inline bool InMatch() {
    const Framework::SceneBase* s = Framework::Application::GetInstance().scene;
    return dynamic_cast<const Scene::Select*>(s) || dynamic_cast<const Scene::GamePlay*>(s);
}

/// After Fresh(): a match from the rules screen, on a fake clock, player 1's joypad holding
/// `pad(f)` at the match's f-th frame, until the match ends or `seconds` of it have passed.
/// Returns the path of the replay the game saved.
inline std::string RecordMatch(const std::string& dir, int seconds,
                               const std::function<int(int frame)>& pad) {
    static int64_t fakeNow = 1000;
    Platform::GetHooks().clock = [] { return fakeNow; };
    Platform::GetHooks().sleep = [](int ms) { fakeNow += ms; };
    Framework::Application& app = Framework::Application::GetInstance();
    Start();
    while (!dynamic_cast<Scene::GameSetting*>(app.scene)) {
        if (app.frameCount == 26) app.SwitchScene(new Scene::GameSetting());
        app.RunPass();
    }
    for (int f = 0; InMatch() || f < 20; ++f) {
        const int before = app.frameCount;
        Platform::SetVirtualPad(1, pad(f));
        while (app.frameCount == before) app.RunPass();
        if (f > 20 && f > seconds * 60) break;
    }
    Platform::SetVirtualPad(1, 0);
    app.journal->Quit(app);
    for (const auto& e : std::filesystem::directory_iterator(dir + "replays")) return e.path();
    std::abort();
}

}  // namespace BenchGame

/*
 * Runs each game test in its own temporary folder, with a fake millisecond clock, seeded
 * randomness and a recorder for what is drawn and played, then tears it all down and puts back any
 * changed environment variables. Tests start the game through the same calls the entry point makes
 * and step it one frame at a time. Keys are pressed through the platform's key state around those
 * frames. A helper that cannot go on throws through Stop.
 */
#include "Harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "computer/ComputerPlayer.h"
#include "framework/InputControl.h"
#include "framework/rc/RcLoader.h"
#include "scene/LoadResource.h"

namespace Harness {

namespace fs = std::filesystem;

// Headless unless the caller chose otherwise. ctest hands a discovered test only the first of
// its ENVIRONMENT variables, so each test process sets its own.
const bool kHeadless = [] {
    // An overwrite flag of 0 keeps any value already set, so a caller can still choose a real
    // display or audio driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    return true;
}();

void GameTest::SetUp() {
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array and not a
    // literal.
    char pattern[] = "/tmp/game-test-XXXXXX";
    dir = std::string(mkdtemp(pattern)) + "/";
    rng.seed(12345);
    Platform::Hooks& h = Platform::GetHooks();
    // Time moves only when the game sleeps, by the milliseconds it asked for, so frame timing
    // repeats exactly from run to run.
    h.clock = [this] { return now; };
    h.sleep = [this](int ms) { now += ms; };
    h.random = [this](int max) {
        // The distribution includes both ends, so random(3) yields 0 to 3; a max below 1 gives 0
        // without building one.
        return max < 1 ? 0 : std::uniform_int_distribution<int>(0, max)(rng);
    };
    h.showError = [this](const std::string& c, const std::string& t) { errors.emplace_back(c, t); };
    h.executableDir = dir;
    h.observer = &rec;
    // Should a test stand for an installed copy, its settings stay in the test's folder.
    SetEnv("XDG_CONFIG_HOME", (dir + "config").c_str());
    SetEnv("XDG_STATE_HOME", (dir + "state").c_str());
    app().Reset();
    Framework::Rc::RcLoader::GetInstance().Reset();
    Framework::currentBgmHandle = -1;
    Framework::currentBgmKind = Framework::Rc::kNoSound;
}

void GameTest::TearDown() {
    Platform::Close();
    app().Reset();
    Platform::ReleaseAllInput();
    Platform::ResetHooks();
    // Walking back from the newest entry means a variable set twice ends with its value from
    // before the first SetEnv.
    for (auto it = savedEnv.rbegin(); it != savedEnv.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
    savedEnv.clear();
    std::error_code ec;
    // Owner permissions go back first so remove_all can delete folders a test made read-only;
    // errors land in ec and are ignored.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
}

void GameTest::SetEnv(const char* name, const char* value) {
    const char* before = std::getenv(name);
    savedEnv.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

void GameTest::WriteIni(const std::string& text) {
    std::ofstream(dir + "Game.ini", std::ios::binary) << text;
}

std::string GameTest::ReadIni() const {
    std::ifstream in(dir + "Game.ini", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int GameTest::InitLibrary() {
    return app().InitLibrary(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor);
}

int GameTest::Start() {
    EXPECT_EQ(app().PreInitLibrary(), 0);
    return InitLibrary();
}

int GameTest::Run() {
    return app().Run(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor);
}

void GameTest::MustStart() {
    if (Start() != 0) Stop("the game did not start (no window could be opened)");
}

void GameTest::StartAt(Framework::SceneBase* next) {
    MustStart();
    const bool loaded = Frames(26);
    if (!errors.empty()) Stop("the loading screen showed an error: " + errors[0].second);
    if (!loaded) Stop("the loop ended on the loading screen (a quit request, or Escape)");
    if (!next) return;
    delete app().scene;
    app().scene = next;
    next->OnEnter();
}

bool GameTest::Frame() {
    rec.Clear();
    if (ended) return false;
    if (!app().frameTimer) Stop("a frame was asked for, but the game was never started");
    // Passes run until frameCount changes, so one Frame is one stepped frame however many passes
    // that takes; once a pass fails or running clears, every later call returns false at once.
    const int32_t before = app().frameCount;
    while (app().running) {
        if (!app().RunPass()) {
            ended = true;
            return false;
        }
        if (app().frameCount != before) return true;
    }
    ended = true;
    return false;
}

bool GameTest::Frames(int n) {
    for (int i = 0; i < n; ++i)
        if (!Frame()) return false;
    return true;
}

// The keys are released even when the frame fails, so a later test does not start with them held.
bool GameTest::Tap(std::initializer_list<int> keys) {
    for (int k : keys) Platform::SetKey(k, true);
    bool ok = Frame();
    for (int k : keys) Platform::SetKey(k, false);
    return ok;
}

}  // namespace Harness

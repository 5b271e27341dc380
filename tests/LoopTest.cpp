// The main loop: pacing, drawing every frame or every second one, the ways it ends, and the
// order in which scenes hand over.
#include <fstream>
#include <sstream>

#include "Harness.h"
#include "framework/Settings.h"
#include "framework/rc/Resources.h"

namespace {

namespace Key = Platform::Key;
using Framework::SceneBase;
using Harness::GameTest;

/// A scene that records what happens to it and returns what it is told.
class Probe : public SceneBase {
  public:
    Probe(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {
        log_.push_back(name_ + ".ctor");
    }
    ~Probe() override { log_.push_back(name_ + ".dtor"); }
    void OnEnter() override { log_.push_back(name_ + ".enter"); }
    SceneBase* Update() override {
        log_.push_back(name_ + ".update" + std::to_string(frameCount));
        if (onUpdate) onUpdate();
        if (makeNext) return makeNext();
        return next;
    }
    void Draw() override {
        ++draws;
        log_.push_back(name_ + ".draw");
        if (onDraw) onDraw();
    }
    SceneBase* next = this;
    std::function<SceneBase*()> makeNext;
    std::function<void()> onUpdate;
    std::function<void()> onDraw;
    int draws = 0;

  private:
    std::string name_;
    std::vector<std::string>& log_;
};

class LoopTest : public GameTest {
  protected:
    Probe* StartProbe() {
        MustStart();
        probe = new Probe("A", log);
        delete app().scene;
        app().scene = probe;
        probe->onUpdate = [this] { starts.push_back(now); };
        return probe;
    }
    std::vector<int64_t> Gaps() const {
        std::vector<int64_t> g;
        for (size_t i = 1; i < starts.size(); ++i) g.push_back(starts[i] - starts[i - 1]);
        return g;
    }
    std::vector<std::string> log;
    std::vector<int64_t> starts;
    Probe* probe = nullptr;
};

TEST_F(LoopTest, FirstFrameShowsOneFramePerSecond) {
    WriteIni("[Debug]\nInfo=1\n");
    StartProbe();
    ASSERT_TRUE(Frame());
    const Harness::TextDraw* t = rec.FindText("  1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->x, 610);
    EXPECT_EQ(t->y, 0);
    EXPECT_EQ(t->color, Platform::MakeColor(255, 0, 0));
    // After a full second the counter shows the frames of that second.
    ASSERT_TRUE(Frames(70));
    EXPECT_GE(app().fps, 60);
    EXPECT_LE(app().fps, 63);
}

TEST_F(LoopTest, FramesStartSixteenMillisecondsApartAndLateOnesAreNotCaughtUp) {
    StartProbe();
    ASSERT_TRUE(Frames(3));
    probe->onUpdate = [this] {
        starts.push_back(now);
        if (starts.size() == 4) now += 40;  // a slow frame
    };
    ASSERT_TRUE(Frames(3));
    EXPECT_EQ(Gaps(), (std::vector<int64_t>{16, 16, 16, 41, 16}));
}

struct PaceCase {
    int fpsControl;
    int64_t gap;  ///< ms from one frame's start to the next
};
void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << "FpsControl " << c.fpsControl;
}

class FrameControl : public LoopTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(FrameControl, SettingPacesTheLoop) {
    WriteIni("[Draw]\nFpsControl=" + std::to_string(GetParam().fpsControl) + "\n");
    StartProbe();
    ASSERT_TRUE(Frames(4));
    const int64_t gap = GetParam().gap;
    EXPECT_EQ(Gaps(), (std::vector<int64_t>{gap, gap, gap}));
}

INSTANTIATE_TEST_SUITE_P(Values, FrameControl,
                         ::testing::Values(PaceCase{0, 16}, PaceCase{1, 16}, PaceCase{2, 1},
                                           PaceCase{3, 1}, PaceCase{7, 16}),
                         [](const auto& testInfo) {
                             return "FpsControl" + std::to_string(testInfo.param.fpsControl);
                         });

TEST_F(LoopTest, ClockWrapKeepsFramesComing) {
    StartProbe();
    now = 0x7FFFFFFF - 20;
    ASSERT_TRUE(Frames(10));
    EXPECT_EQ(starts.size(), 10u);
    EXPECT_LT(now - (0x7FFFFFFF - 20), 10 * 16 + 40)
        << "no frame waited for the old clock to come back";
}

/// The harness's recorder that also reads one pixel of each picture as it is shown.
class PixelAtPresent : public Harness::Recorder {
  public:
    PixelAtPresent(int x, int y) : x_(x), y_(y) {}
    void OnPresent() override {
        Recorder::OnPresent();
        shown.push_back(Platform::ReadPixel(x_, y_));
    }
    std::vector<Platform::Color> shown;  ///< one per picture shown, oldest first

  private:
    int x_, y_;
};

TEST_F(LoopTest, HalfDrawUpdatesEveryFrameAndDrawsEverySecond) {
    WriteIni("[Draw]\nHalfDraw=1\n");
    StartProbe();
    // The scene lights a white square; a picture shown on a frame that did not draw would be
    // the cleared, black buffer.
    probe->onDraw = [] { Platform::DrawBox(100, 100, 140, 140, Harness::kWhite, true); };
    PixelAtPresent seen(120, 120);
    Platform::GetHooks().observer = &seen;
    std::vector<int> drawnPerFrame, shownPerFrame;
    for (int i = 0; i < 6; ++i) {
        const int draws = probe->draws;
        const size_t shown = seen.shown.size();
        EXPECT_TRUE(Frame());  // on to the end: the observer is put back below
        drawnPerFrame.push_back(probe->draws - draws);
        shownPerFrame.push_back(int(seen.shown.size() - shown));
    }
    Platform::GetHooks().observer = &rec;
    EXPECT_EQ(starts.size(), 6u) << "every frame updates";
    EXPECT_EQ(drawnPerFrame, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(shownPerFrame, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(seen.shown, std::vector<Platform::Color>(3, Harness::kWhite))
        << "each picture shown holds what the scene drew";
    EXPECT_EQ(probe->frameCount, 6);
}

TEST_F(LoopTest, NullSuccessorEndsWithoutPresenting) {
    StartProbe();
    ASSERT_TRUE(Frame());
    probe->next = nullptr;
    EXPECT_FALSE(Frame());
    EXPECT_EQ(rec.presents, 0);
    EXPECT_FALSE(app().running);
    EXPECT_EQ(app().scene, probe) << "the last scene is left to the application's destructor";
}

TEST_F(LoopTest, EscapeEndsAfterPresentingTheFrame) {
    StartProbe();
    ASSERT_TRUE(Frame());
    Hold(Key::Escape);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(rec.presents, 1);
    EXPECT_TRUE(app().running);
}

TEST_F(LoopTest, WindowCloseEndsAfterTheFrame) {
    StartProbe();
    Platform::PostQuit();
    EXPECT_FALSE(Frame());
    EXPECT_EQ(rec.presents, 1);
}

TEST_F(LoopTest, SceneSwitchOrder) {
    StartProbe();
    Probe* b = nullptr;
    probe->makeNext = [&]() -> SceneBase* {
        b = new Probe("B", log);
        return b;
    };
    probe->onUpdate = nullptr;
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(log, (std::vector<std::string>{"A.ctor", "A.update0", "B.ctor", "A.draw", "A.dtor",
                                             "B.enter", "B.update0", "B.draw"}));
    EXPECT_EQ(app().scene, b);
}

/// What the computer player of the next test does: notes each time it is asked.
std::vector<std::string>* playedInto = nullptr;
int32_t levelReadAtStart = -1;
class Notes : public Framework::Autoplayer {
    void Play(const SceneBase&) override { playedInto->push_back("computer"); }
};

// The framework knows no scene and no computer player of its own: it runs the ones the entry
// point hands it. The first scene is entered before the first frame; the computer player is
// made once Game.ini has been read and plays each frame before the scene's update.
TEST_F(LoopTest, RunsTheFirstSceneAndComputerPlayerItIsHanded) {
    WriteIni("[Game]\nComputer=3\n");
    playedInto = &log;
    ASSERT_EQ(app().PreInitLibrary(), 0);
    const auto computer = [](const Framework::Application& a) {
        levelReadAtStart = a.computer;
        return std::unique_ptr<Framework::Autoplayer>(new Notes());
    };
    ASSERT_EQ(app().InitLibrary(std::make_unique<Probe>("A", log), computer), 0);
    EXPECT_EQ(levelReadAtStart, 3);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(log,
              (std::vector<std::string>{"A.ctor", "A.enter", "computer", "A.update0", "A.draw"}));
}

using Program = GameTest;

/// A loop driver (as net play is) that ends the loop at once and notes whether the window was
/// closed between that last pass and its being told the program ends.
class EndsAtOnce : public Framework::LoopDriver {
  public:
    EndsAtOnce(const Harness::Recorder& rec, bool& closedBeforeQuit)
        : rec_(rec), closedBeforeQuit_(closedBeforeQuit) {}
    bool Pass() override {
        closesAtPass_ = rec_.closes;
        return false;
    }
    void DrawOverlay() override {}
    void Quit() override { closedBeforeQuit_ = rec_.closes > closesAtPass_; }

  private:
    const Harness::Recorder& rec_;
    bool& closedBeforeQuit_;
    int closesAtPass_ = 0;
};

// Net play's goodbye may wait seconds for a silent machine: the player who quit sees the window
// go at once, not frozen for that long.
TEST_F(Program, TheWindowIsClosedBeforeTheLastWordsOfNetPlay) {
    bool closedBeforeQuit = false;
    app().netPlay = new EndsAtOnce(rec, closedBeforeQuit);
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(closedBeforeQuit);
}

TEST_F(Program, InitialisationFailureShowsBoxAndExitsMinusOne) {
    Harness::ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
    EXPECT_EQ(Run(), -1);
    using Box = std::pair<std::string, std::string>;
    EXPECT_EQ(errors, (std::vector<Box>{{"Init Error", "DirectXの初期化に失敗しました"}}));
    EXPECT_EQ(rec.presents, 0);
}

class MusicTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_EQ(Start(), 0);
    }
    Framework::Rc::Sound tune{7, 2}, other{8, 2}, loop{3, 1};
};

TEST_F(MusicTest, PlayBgmSwitchesTracks) {
    Framework::PlayBgm(&tune);
    EXPECT_EQ(rec.musicPlayed, std::vector<int>{7});
    EXPECT_EQ(Framework::currentBgmHandle, 7);
    EXPECT_EQ(Framework::currentBgmKind, 2);
    rec.Clear();
    Framework::PlayBgm(&tune);  // the same track goes on undisturbed
    EXPECT_TRUE(rec.musicPlayed.empty());
    EXPECT_TRUE(rec.musicStopped.empty());
    Framework::PlayBgm(&other);
    EXPECT_EQ(rec.musicStopped, std::vector<int>{7});
    EXPECT_EQ(rec.musicPlayed, std::vector<int>{8});
    rec.Clear();
    Framework::PlayBgm(&loop);  // a looping sound effect as music
    EXPECT_EQ(rec.sounds, std::vector<int>{-3});
    Framework::PlayBgm(nullptr);
    EXPECT_EQ(rec.stoppedSounds, std::vector<int>{3});
    EXPECT_EQ(Framework::currentBgmHandle, -1);
    EXPECT_EQ(Framework::currentBgmKind, 0);
}

TEST_F(MusicTest, MusicOffStopsAtOnceAndOnWaitsForTheNextSwitch) {
    Framework::PlayBgm(&tune);
    rec.Clear();
    Framework::SetBgm(false);
    EXPECT_EQ(rec.musicStopped, std::vector<int>{7});
    EXPECT_EQ(Framework::currentBgmHandle, -1);
    Framework::PlayBgm(&tune);  // music off: nothing starts
    EXPECT_TRUE(rec.musicPlayed.empty());
    Framework::SetBgm(true);
    EXPECT_TRUE(rec.musicPlayed.empty());
    Framework::PlayBgm(&tune);
    EXPECT_EQ(rec.musicPlayed, std::vector<int>{7});
    EXPECT_EQ(ReadIni(), "[Sound]\nBgm=1\n");
}

TEST_F(MusicTest, SoundEffectsFollowTheirSetting) {
    Framework::Rc::Sound hit{4, 1};
    Framework::PlaySe(&hit);
    Framework::SetSe(false);
    Framework::PlaySe(&hit);
    EXPECT_EQ(rec.sounds, std::vector<int>{4});
    EXPECT_EQ(ReadIni(), "[Sound]\nSe=0\n");
}

class LogFile : public LoopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LogFile, WrittenOnlyWhenAskedFor) {
    const bool asked = GetParam();
    WriteIni(asked ? "[Debug]\nLog=1\n" : "[Debug]\nLog=0\n");
    StartProbe();
    ASSERT_TRUE(Frame());
    std::ifstream in(dir + "Log.txt");
    ASSERT_EQ(in.good(), asked);
    if (!asked) return;
    // Which line comes first depends on the machine (a missing sound card logs before the
    // window does); the video line must be there somewhere.
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("video driver"), std::string::npos) << text.str();
}

// A warning given while the settings are read, before the window opens and switches the log on,
// still reaches the log that the same settings ask for (and makes none when they do not).
TEST_P(LogFile, KeepsWhatWasSaidWhileTheSettingsWereRead) {
    const bool asked = GetParam();
    WriteIni(std::string("[Game]\nLanguage=xx\n[Debug]\nLog=") + (asked ? "1" : "0") + "\n");
    StartProbe();
    ASSERT_TRUE(Frame());
    std::ifstream in(dir + "Log.txt");
    ASSERT_EQ(in.good(), asked);
    if (!asked) return;
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("language 'xx' is not known"), std::string::npos) << text.str();
}

INSTANTIATE_TEST_SUITE_P(Setting, LogFile, ::testing::Bool(),
                         [](const auto& testInfo) { return testInfo.param ? "Log1" : "Log0"; });

TEST_F(LoopTest, NoAudioDeviceMeansSilenceNotFailure) {
    Harness::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-device");
    StartAt(nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_GT(Framework::Rc::hit16.handle, 0) << "sounds still load and check their files";
    ASSERT_TRUE(Tap({Key::Down}));
    EXPECT_EQ(rec.CountSound(Framework::Rc::hit30.handle), 1) << "played, silently";
    ASSERT_TRUE(Frames(10));
}

}  // namespace

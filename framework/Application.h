#pragma once
// The one application object: settings, screen size, current scene, frame pacing, the two
// players' inputs, and the main loop.

#include <cstdint>
#include <memory>
#include <string>

#include "CommandLine.h"
#include "platform/Platform.h"

namespace Framework {

class SceneBase;
class InputControl;
class Application;
namespace Rc {
struct Sound;
}

/// Frame pacing state. Times are the platform's 31-bit millisecond clock, widened.
struct FrameTimer {
    int32_t targetFps = 60;   ///< informational; pacing reads intervalMs only
    int32_t intervalMs = 16;  ///< minimum ms from one frame's start to the next's
    int32_t framesThisSecond = 0;
    int32_t measuredFps = 0;
    int64_t secondStartMs = 0;
    int64_t lastFrameMs = 0;
};

/// Someone other than a person at one player's controls: the computer player (computer/).
/// Owned by the application; asked once per update, before the scene samples input.
class Autoplayer {
  public:
    virtual ~Autoplayer() = default;
    /// Sets this update's input of its player for `scene`.
    virtual void Play(const SceneBase& scene) = 0;
    /// The player it plays (0 player 1, 1 player 2), -1 none; scenes label that side.
    virtual int32_t player() const { return -1; }
    /// The level it plays at now, shown beside its side; 0 none.
    virtual int32_t level() const { return 0; }
};

/// Makes, once the settings and the command line are read, the computer player they ask for;
/// null when only people play.
using AutoplayerMaker = std::unique_ptr<Autoplayer> (*)(const Application& app);

/// Takes over the passes of the loop: net play, which steps a frame only once the other
/// machine's input of it is known. Owned by the application once handed to it.
class LoopDriver {
  public:
    virtual ~LoopDriver() = default;
    /// One pass of the loop, after its 1 ms sleep: CheckFrameTime(), StepFrame() or EndPass()
    /// as it sees fit. false when the loop is to be left now.
    virtual bool Pass() = 0;
    /// Drawn over each presented frame.
    virtual void DrawOverlay() = 0;
    /// The program is ending; its window is already closed and its sound silent, so this may
    /// take a moment.
    virtual void Quit() = 0;
    /// Asked before a scene's sound effect `handle` plays: false keeps it silent (net play
    /// plays each effect of a frame once, however often the frame is played).
    virtual bool HearSoundEffect(int handle) {
        (void)handle;
        return true;
    }
    /// Asked before a scene changes the music (PlayBgm(`track`), or StopBgm() with null): true
    /// when the driver takes the change over and makes it itself later (net play, once the
    /// frame that asked can no longer be taken back), false to make it now.
    virtual bool DeferMusic(const Rc::Sound* track) {
        (void)track;
        return false;
    }
};

/// Sees both players' inputs of every frame at the one place the game applies them to the match
/// (SceneBase::Execute): records a match, or plays one back. Owned by the application.
class InputJournal {
  public:
    virtual ~InputJournal() = default;
    /// Before both inputs are sampled, with last frame's still in place: a replay sets both
    /// players' rawBits here (their inputs external).
    virtual void BeforeInputs(Application& app) = 0;
    /// After both are sampled, before the scene's update: the inputs this frame plays with.
    virtual void AfterInputs(Application& app) = 0;
    /// The program is ending: a match under way is kept.
    virtual void Quit(Application& app) = 0;
};

/// Everything the application holds, with its value at construction. Reset() puts back all of
/// it at once, so the application keeps no data of its own outside this record.
struct ApplicationState {
    // Settings, in the order of the settings file's table (see Settings.h).
    int32_t win = 0;
    int32_t gallery = 0;
    int32_t roof = 0;
    /// The computer player's level: 1..5, kComputerAuto (adaptive); anything else: off.
    int32_t computer = 0;
    /// The language texts are drawn in (Framework::Language): 0 Japanese, 1 English.
    int32_t language = 0;
    /// Net play: the port when the command line names none, whether the host asks its router to
    /// forward it, and the STUN server ("host:port", empty for none).
    int32_t netPort = kDefaultNetPort;
    bool portMapping = true;
    std::string stunServer;
    /// Net play's TURN server ("host:port", empty for none), and its user name and password.
    std::string turnServer, turnUser, turnPassword;
    /// Net play's local input delay in frames, 0..3, when this machine hosts; -1: from the
    /// round trip.
    int32_t netDelay = -1;
    bool useSettingsFile = true;
    bool escapeQuits = true;
    bool hardware = true;
    bool fullScreen = false;
    int32_t windowSize = 2;
    bool halfDraw = false;
    int32_t graphicDevice = 0;
    bool defaultPosition = true;
    int32_t positionX = 0;
    int32_t positionY = 0;
    bool noFrameWait = false;
    /// false: frames are played without pictures (a replay played unthrottled); scenes'
    /// DrawUnseen() stands for their Draw(), and nothing is cleared or presented.
    bool showFrames = true;
    bool waitVSync = true;
    bool bgm = true;
    bool se = true;
    int32_t bgmVolume = 0;
    int32_t seVolume = 0;
    bool log = false;
    bool info = false;
    int32_t screenWidth = 640;
    int32_t screenHeight = 480;
    int32_t inputDevice = 1;
    int32_t colorBits = 32;
    int32_t versionMajor = 0;
    int32_t versionMinor = 2;
    int32_t versionPatch = 0;
    char appName[256] = "Game";
    int32_t screenWidths[3] = {512, 640, 640};
    int32_t screenHeights[3] = {384, 384, 480};
    bool running = true;
    int32_t fps = 0;
    int32_t frameCount = 0;
    SceneBase* scene = nullptr;        ///< owned
    FrameTimer* frameTimer = nullptr;  ///< owned
    InputControl* inputs = nullptr;    ///< owned array of two: player 1, player 2
    /// Owned; plays one side when the command line or Game.ini asks for it, or since a person
    /// alone called it in (SummonComputer()); else null.
    Autoplayer* computerPlayer = nullptr;
    /// What makes the computer player (InitLibrary()'s makeComputer); null before.
    AutoplayerMaker computerMaker = nullptr;
    /// computerPlayer was called in by SummonComputer(), not by the command line or Game.ini.
    bool computerSummoned = false;
    /// Owned; net play (scene/NetPlay.h) or a replay's playback (scene/Journal.h), set before
    /// Run() when the command line asked for it. It then runs every pass of the loop.
    LoopDriver* netPlay = nullptr;
    /// Owned; records each match (scene/Journal.h) once one has started, or plays a replay.
    InputJournal* journal = nullptr;
    /// Returned by Run(): 0 normally, 1 after a resource could not be loaded.
    int32_t exitCode = 0;
    /// What the command line asked for; the defaults when none was given.
    LaunchOptions launch;
    /// Filled by PreInitLibrary(), used by InitLibrary().
    Platform::DisplayConfig display;
};

class Application : public ApplicationState {
  public:
    /// The single object, constructed on first use, destroyed at process exit.
    static Application& GetInstance();
    virtual ~Application();

    /// Reads Game.ini into the settings members. Returns 0.
    virtual int32_t LoadSettings();
    /// Reads the settings and prepares the window configuration. Returns 0.
    virtual int32_t PreInitLibrary();
    /// Opens the window, creates the timer, the inputs and the computer player `makeComputer`
    /// (never null) makes, then makes `first` (the loading scene) current. 0, or -1 when no window
    /// could be opened. The entry point chooses both: the framework knows no scene and no player
    /// of its own.
    virtual int32_t InitLibrary(std::unique_ptr<SceneBase> first, AutoplayerMaker makeComputer);

    /// Pacing: true when a frame is due now; updates fps.
    bool CheckFrameTime();
    /// One pass of the main loop. false when the loop is to be left now.
    bool RunPass();
    /// The frame of a pass, once it is due: clear, step the scene, present, count, then
    /// EndPass(). false when the loop is to be left now.
    bool StepFrame();
    /// A frame as StepFrame() plays it, for net play to play again after going back in time:
    /// drawn unseen (SceneBase::DrawUnseen(): the screen moves on as if drawn, nothing is
    /// drawn), no pass ended; its sound effects
    /// are net play's to let through (LoopDriver::HearSoundEffect), none without it.
    /// false when the scene ended the program.
    bool SimulateFrame();
    /// The end of every pass that stepped or waited: window events, then Escape. false when the
    /// loop is to be left now.
    bool EndPass();
    /// Deletes the current scene and makes `next` (owned from now) current, with OnEnter().
    void SwitchScene(SceneBase* next);
    /// Passes until the loop ends.
    void MainLoop();
    /// The whole program: start-up (InitLibrary() gets `first` and `makeComputer`), loop,
    /// shut-down. Returns the process exit code.
    int Run(std::unique_ptr<SceneBase> first, AutoplayerMaker makeComputer);

    /// A person alone calls the computer in to play `player` (0, 1) at the adaptive level, as
    /// `--cpu auto` would, for this run only: nothing is written to Game.ini. false (and nothing
    /// changes) when a computer player already plays or none can be made.
    bool SummonComputer(int32_t player);
    /// Sends a computer that SummonComputer() called in away (its virtual joypad released); the
    /// one the command line or Game.ini asked for stays.
    void DismissSummonedComputer();
    /// The window's title: appName for a copy in a folder of its own, the game's full name for
    /// an installed one, which the desktop's task bar shows beside every other program.
    std::string WindowTitle() const;

    /// Full path of the settings file: beside the executable, or in the user's settings
    /// folder when the game is installed (Platform::SettingsDir()).
    std::string SettingsPath() const;
    /// Deletes what it owns and returns every member to its constructed value (a fresh start
    /// for tests).
    void Reset();

  private:
    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    void DeleteOwned();
};

}  // namespace Framework

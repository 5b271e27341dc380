// Replays: every match is saved as it is played and plays back bit for bit. The matches here are
// played through the real loop with scripted joypads, saved by the game itself, then played back
// by the program's own entry point (--replay); the state lines the log holds ("frame N state X",
// as net play writes them) must be the same in both.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "framework/InputControl.h"
#include "framework/rc/RcLoader.h"
#include "net/Watch.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Journal.h"
#include "scene/NetPlay.h"
#include "scene/ReplayFile.h"
#include "scene/Select.h"
#include "scene/Snapshot.h"
#include "scene/Title.h"
#include "scene/Watchers.h"

int GameEntryPoint(int argc, char** argv);

namespace {

namespace fs = std::filesystem;
using Scene::Replay;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log's state lines of frames from `first` on, in order.
std::vector<std::string> StateLines(const std::string& log, int first) {
    std::vector<std::string> lines;
    static const std::regex line(R"(frame (\d+) state [0-9A-F]{8})");
    for (std::sregex_iterator i(log.begin(), log.end(), line), end; i != end; ++i)
        if (std::stoi((*i)[1]) >= first) lines.push_back(i->str());
    return lines;
}

std::vector<std::string> Replays(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class ReplayTest : public Harness::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // The game's own randomness: a match's seed restarts it, and a replay's must too.
        Platform::GetHooks().random = nullptr;
    }
    void TearDown() override {
        Platform::SetVirtualPad(1, 0);
        Platform::SetVirtualPad(2, 0);
        GameTest::TearDown();
    }

    // From the rules screen (player 1 confirms) until the game leaves the match or `limit`
    // frames have passed; `pads` gives both joypads' bits at each frame of the match.
    void PlayMatch(const std::function<std::array<int, 2>(int frame)>& pads, int limit) {
        StartScene<Scene::GameSetting>();
        ASSERT_TRUE(Frames(Framework::SceneBase::kPauseFrames + 1));
        ASSERT_TRUE(Tap({Platform::Key::Z}));
        ASSERT_NE(SceneAs<Scene::Select>(), nullptr);
        for (int f = 0; f < limit && (SceneAs<Scene::Select>() || SceneAs<Scene::GamePlay>());
             ++f) {
            const std::array<int, 2> bits = pads(f);
            Platform::SetVirtualPad(1, bits[0]);
            if (!app().computerPlayer) Platform::SetVirtualPad(2, bits[1]);
            ASSERT_TRUE(Frame());
        }
        Platform::SetVirtualPad(1, 0);
        Platform::SetVirtualPad(2, 0);
    }

    // Plays `file` with the program's entry point, from a fresh start; returns its exit code.
    int PlayBack(const std::string& file, const std::function<void()>& eachPass = nullptr,
                 const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--replay", file};
        args.insert(args.end(), more.begin(), more.end());
        return Launch(args, eachPass);
    }

    // Runs the program's entry point with `options`, from a fresh start; `eachPass` runs at each
    // pass of the loop. Returns the exit code.
    int Launch(const std::vector<std::string>& options, const std::function<void()>& eachPass) {
        Platform::Close();
        app().Reset();
        Framework::Rc::RcLoader::GetInstance().Reset();
        Framework::currentBgmHandle = -1;
        Framework::currentBgmKind = Framework::Rc::kNoSound;
        fs::remove(dir + "Log.txt");
        std::vector<std::string> args = {"Game"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        Platform::GetHooks().sleep = [this, eachPass](int ms) {
            now += ms;
            if (eachPass) eachPass();
        };
        return GameEntryPoint(int(argv.size()), argv.data());
    }

    std::string OnlyReplay() {
        const std::vector<std::string> names = Replays(dir + "replays");
        if (names.size() != 1) Harness::Stop(std::to_string(names.size()) + " replays saved");
        return dir + "replays/" + names[0];
    }
};

// Both players pick, strike on their own rhythms, and confirm each verdict.
std::array<int, 2> TwoPeople(int f) {
    const int b1 = Platform::PadButton(1), b2 = Platform::PadButton(2);
    if (f < 40)
        return {f == 12   ? Platform::kPadDown
                : f == 20 ? b1
                          : 0,
                f == 14   ? Platform::kPadLeft
                : f == 24 ? b1
                          : 0};
    return {(f % 150 == 0 ? b1 : 0) | (f % 97 == 0 ? b2 : 0),
            (f % 211 == 0 ? b1 : 0) | (f % 89 == 0 ? b2 : 0)};
}

TEST_F(ReplayTest, ALocalMatchPlaysBackToTheSameStateLines) {
    WriteIni("[Debug]\nLog=1\n[Input]\nDevice=0\n[Game]\nWin=1\nGallery=2\n");
    PlayMatch(TwoPeople, 20000);
    ASSERT_NE(SceneAs<Scene::GameSetting>(), nullptr) << "the match did not end";
    ASSERT_TRUE(Frame());
    const std::string file = OnlyReplay();
    Replay replay;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(ReadAll(file), replay, error)) << error;
    const std::vector<std::string> played = StateLines(ReadAll(dir + "Log.txt"), replay.firstFrame);
    ASSERT_GE(played.size(), 10u) << "too short a match to tell";
    // What a minute of play costs (a bout with strikes and confirmations).
    EXPECT_LE(fs::file_size(file) * 3600 / replay.inputs.size(), 2048u);
    EXPECT_EQ(replay.columns[0], 0);
    EXPECT_EQ(replay.rows[0], 1);  // player 1 went down a row
    EXPECT_EQ(replay.columns[1], 6);

    EXPECT_EQ(PlayBack(file), 0);
    EXPECT_EQ(StateLines(ReadAll(dir + "Log.txt"), replay.firstFrame), played);
    EXPECT_TRUE(Replays(dir + "replays").size() == 1) << "a replay records no new match";
}

// Unthrottled playback shows few of its frames and plays the others unseen; what drawing does to
// the match (the fight banner fades by drawn frames, and with HalfDraw only every second frame
// is drawn) must happen alike, so the state lines are those of the match as played.
class ReplaySpeedTest : public ReplayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReplaySpeedTest, UnthrottledPlaybackShowsFewFramesAndKeepsTheStateLines) {
    WriteIni(std::string("[Debug]\nLog=1\n[Draw]\nHalfDraw=") + GetParam() +
             "\n[Input]\nDevice=0\n[Game]\nWin=1\n");
    PlayMatch(TwoPeople, 20000);
    ASSERT_NE(SceneAs<Scene::GameSetting>(), nullptr) << "the match did not end";
    ASSERT_TRUE(Frame());
    const std::string file = OnlyReplay();
    Replay replay;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(ReadAll(file), replay, error)) << error;
    const std::vector<std::string> played = StateLines(ReadAll(dir + "Log.txt"), replay.firstFrame);
    // Past the countdown (210 updates) and the banner's fading (128 drawn frames).
    ASSERT_GE(replay.inputs.size(), 210u + 2 * 128 + 120) << "too short a match to tell";

    WriteIni("[Debug]\nLog=1\n[Draw]\nFpsControl=2\n");
    const int before = rec.presents;
    EXPECT_EQ(PlayBack(file), 0);
    EXPECT_EQ(StateLines(ReadAll(dir + "Log.txt"), replay.firstFrame), played);
    const int shown = rec.presents - before;
    EXPECT_LT(shown * 8, int(replay.inputs.size())) << shown << " frames shown";
    EXPECT_GT(shown * 32, int(replay.inputs.size())) << "a picture now and then";
}

INSTANTIATE_TEST_SUITE_P(HalfDraw, ReplaySpeedTest, ::testing::Values("0", "1"),
                         [](const ::testing::TestParamInfo<const char*>& which) {
                             return std::string("HalfDraw") + which.param;
                         });

TEST_F(ReplayTest, AComputerMatchLeftMidwayPlaysBackToTheSameStateLines) {
    WriteIni("[Debug]\nLog=1\n[Input]\nDevice=0\n[Game]\nWin=3\nComputer=4\n");
    PlayMatch(
        [](int f) {
            return std::array<int, 2>{f == 20 || f % 173 == 0 ? 0x10 : 0, 0};
        },
        1500);
    ASSERT_TRUE(SceneAs<Scene::GamePlay>()) << "the match is still under way";
    // The program ends (window closed): the match is saved as it stands.
    app().journal->Quit(app());
    const std::string file = OnlyReplay();
    Replay replay;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(ReadAll(file), replay, error)) << error;
    const std::vector<std::string> played = StateLines(ReadAll(dir + "Log.txt"), replay.firstFrame);
    ASSERT_GE(played.size(), 20u);

    EXPECT_EQ(PlayBack(file), 0);
    EXPECT_EQ(StateLines(ReadAll(dir + "Log.txt"), replay.firstFrame), played);
}

}  // namespace

namespace {

TEST_F(ReplayTest, TheNewestHundredAreKeptAndAnUnwritableFolderCostsOneLine) {
    WriteIni("[Debug]\nLog=1\n[Input]\nDevice=0\n");
    const std::string replays = dir + "replays/";
    fs::create_directories(replays);
    for (int i = 0; i < 100; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "20000101-0000%02d-00000000.replay", i);
        std::ofstream(replays + name) << "old";
    }
    std::ofstream(replays + "notes.txt") << "mine";
    // Both pick at once: the bout begins 88 frames in.
    PlayMatch(TwoPeople, 120);
    app().journal->Quit(app());
    std::vector<std::string> names = Replays(replays);
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names.front(), "20000101-000001-00000000.replay") << "the oldest goes";
    EXPECT_EQ(names.back(), "notes.txt") << "only replays are counted and removed";
    EXPECT_NE(names[99].rfind("20000101-", 0), 0u) << "the new one is there: " << names[99];

    // The folder is a file now: the match is lost, nothing else.
    fs::remove_all(replays);
    std::ofstream(dir + "replays") << "in the way";
    const std::string ini = ReadIni();
    PlayMatch(TwoPeople, 120);
    app().journal->Quit(app());
    EXPECT_EQ(ReadIni(), ini);
    EXPECT_NE(ReadAll(dir + "Log.txt").find("replay: could not save the match in " + replays),
              std::string::npos);
}

TEST_F(ReplayTest, ABadReplayIsOneLineAndExitTwoBeforeAnyWindow) {
    Replay good;
    good.build = Scene::BuildIdentity();
    good.inputs.resize(10);
    const std::string bytes = Scene::EncodeReplay(good);
    Replay other = good;
    other.build = "Game 9.9.9 / Box2D 9.9 / cc other / 00000000";
    std::string flipped = bytes;
    flipped[20] ^= 4;
    struct Case {
        const char* name;
        std::string bytes;  ///< empty: no file
        const char* says;
    } cases[] = {
        {"missing", "", "missing"},
        {"cut", bytes.substr(0, bytes.size() / 2), "damaged"},
        {"flipped", flipped, "damaged"},
        {"another build", Scene::EncodeReplay(other), "Game 9.9.9"},
    };
    for (const Case& c : cases) {
        const std::string file = dir + c.name + ".replay";
        if (!c.bytes.empty()) std::ofstream(file, std::ios::binary) << c.bytes;
        testing::internal::CaptureStderr();
        EXPECT_EQ(PlayBack(file), 2) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << c.name << ": " << said;
        if (std::string(c.name) == "another build") {
            EXPECT_NE(said.find(good.build), std::string::npos) << said;
        }
        EXPECT_TRUE(rec.opened.empty()) << c.name;
    }
}

}  // namespace

namespace {

// The viewer's buttons: player 1's joypad (or keys) while the replay runs.
TEST_F(ReplayTest, Button1PlaysFourTimesFasterAndButton2Stops) {
    WriteIni("[Input]\nDevice=1\n[Game]\nWin=3\n");
    PlayMatch(TwoPeople, 900);
    app().journal->Quit(app());
    const std::string file = OnlyReplay();
    Replay replay;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(ReadAll(file), replay, error)) << error;

    struct Run {
        int64_t ms = 0;  // on the game's clock, from the select screen to the end
        int frames = 0;  // of the match played
        bool sawJapanese = false, sawFast = false;
    };
    // Presses `bits` on player 1's joypad for a few passes from the pass `at` after the start.
    auto play = [&](int bits, int at, const std::vector<std::string>& more) {
        Run run;
        int passes = 0;
        int64_t start = 0;
        const int code = PlayBack(
            file,
            [&] {
                auto* player = dynamic_cast<Scene::ReplayPlayer*>(app().netPlay);
                if (!player || !player->started()) return;
                if (passes++ == 0) start = now;
                Platform::SetVirtualPad(1, passes >= at && passes < at + 20 ? bits : 0);
                run.ms = now - start;
                run.frames = app().frameCount - replay.firstFrame;
            },
            more);
        EXPECT_EQ(code, 0);
        run.sawJapanese = rec.FindText("リプレイ") != nullptr;
        run.sawFast = rec.FindText("Replay (4x)") != nullptr;
        return run;
    };
    const Run normal = play(0, 0, {});
    EXPECT_TRUE(normal.sawJapanese);
    EXPECT_GE(normal.frames, int(replay.inputs.size()) - 1);
    const Run fast = play(Platform::PadButton(1), 5, {"--lang", "en"});
    EXPECT_TRUE(fast.sawFast);
    EXPECT_GE(fast.frames, int(replay.inputs.size()) - 1);
    EXPECT_LT(fast.ms * 10, normal.ms * 3) << fast.ms << " ms against " << normal.ms << " ms";
    const Run stopped = play(Platform::PadButton(2), 100, {});
    EXPECT_LT(stopped.frames, 120);
}

}  // namespace

namespace {

// Both machines of a desynced net match keep their replay; the two names differ only by the
// machine, so they are found side by side.
TEST_F(ReplayTest, ADesyncKeepsTheReplayNamedForComparison) {
    PlayMatch([](int) { return std::array<int, 2>{0, 0}; }, 30);
    Scene::KeepDesyncReplay(1234, "guest");
    const std::string file = OnlyReplay();
    EXPECT_NE(file.find("-desync-f1234-guest.replay"), std::string::npos) << file;
    Replay replay;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(ReadAll(file), replay, error)) << error;
    char seed[16];
    std::snprintf(seed, sizeof seed, "-%08X-", replay.seed);
    EXPECT_NE(file.find(seed), std::string::npos) << file;
    // Saved once: leaving the match afterwards adds no second file.
    ASSERT_TRUE(Frames(3));
    app().journal->Quit(app());
    EXPECT_EQ(Replays(dir + "replays").size(), 1u);
}

// Net play plays frames on a guess of the other machine's input and plays them again from a
// snapshot when the guess was wrong. Here the guess that player 2 still holds button 2 takes both
// players out of the select screen, while in truth player 2 let go for a while first. Nothing may
// be saved on the guess; once the real departure is settled the file holds the real match.
TEST_F(ReplayTest, UnderNetPlayOnlyTheSettledMatchIsSaved) {
    // Free battle: after its first bout the match goes back to the select screen, which is then
    // left, on a guess and for real.
    WriteIni("[Input]\nDevice=0\n[Game]\nWin=0\n");
    StartScene<Scene::GameSetting>();
    ASSERT_TRUE(Frames(Framework::SceneBase::kPauseFrames + 1));
    ASSERT_TRUE(Tap({Platform::Key::Z}));
    ASSERT_NE(SceneAs<Scene::Select>(), nullptr);
    // The inputs come from elsewhere, as net play's do, and are what both machines agreed on.
    for (int k = 0; k < 2; ++k) app().inputs[k].external = true;
    // Settled trails the frame played, as it does while the other machine's inputs travel.
    constexpr int kLag = 4;
    const int b1 = Platform::PadButton(1), b2 = Platform::PadButton(2);
    int inMatch = 0;  // frames truly played in the match
    auto play = [&](int pad1, int pad2) {
        app().inputs[0].rawBits = pad1;
        app().inputs[1].rawBits = pad2;
        inMatch += SceneAs<Scene::Select>() || SceneAs<Scene::GamePlay>();
        const bool more = Frame();
        Scene::SettleMatch(uint32_t(app().frameCount - kLag));
        return more;
    };
    auto step = [&](int pad2) { return play(b2, pad2); };
    // Both pick at once, then tap button 2 through the bout until its verdict is confirmed.
    for (int f = 0; f < 20 || SceneAs<Scene::Select>(); ++f)
        ASSERT_TRUE(f == 12 ? play(b1, b1) : play(0, 0));
    ASSERT_NE(SceneAs<Scene::GamePlay>(), nullptr);
    for (int f = 0; f < 20000 && SceneAs<Scene::GamePlay>(); ++f)
        ASSERT_TRUE(f % 8 == 0 ? play(b2, b2) : play(0, 0));
    ASSERT_NE(SceneAs<Scene::Select>(), nullptr) << "the bout did not end";
    const int bout = inMatch;
    for (int f = 0; f < 100; ++f) ASSERT_TRUE(step(b2));
    Scene::Snapshot parted;
    ASSERT_TRUE(parted.Take(app()));
    const int truth = inMatch;

    // The guess: both keep holding until the game leaves the match.
    for (int f = 0; f < 200 && SceneAs<Scene::Select>(); ++f) ASSERT_TRUE(step(b2));
    ASSERT_EQ(SceneAs<Scene::Select>(), nullptr) << "the guess left the match";
    ASSERT_TRUE(step(b2));
    EXPECT_TRUE(Replays(dir + "replays").empty()) << "saved on a guess";

    // The truth: player 2 let go for 30 frames, then both held on until the game left.
    parted.Restore(app());
    inMatch = truth;
    for (int f = 0; f < 30; ++f) ASSERT_TRUE(step(0));
    for (int f = 0; f < 300 && SceneAs<Scene::Select>(); ++f) ASSERT_TRUE(step(b2));
    ASSERT_EQ(SceneAs<Scene::Select>(), nullptr);
    const int match = inMatch;
    EXPECT_TRUE(Replays(dir + "replays").empty()) << "saved before the departure was settled";
    for (int f = 0; f < kLag + 1; ++f) ASSERT_TRUE(step(0));

    Replay replay;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(ReadAll(OnlyReplay()), replay, error)) << error;
    ASSERT_EQ(int(replay.inputs.size()), match);
    EXPECT_EQ(match, bout + 100 + 30 + Scene::Select::kBackHoldFrames + 1);
    for (int f = bout + 100; f < bout + 130; ++f)
        EXPECT_EQ(replay.inputs[size_t(f)][1], 0u) << "frame " << f;
}

}  // namespace

namespace {

// A watcher turned away says why and ends with a failure, for a launcher or script to see:
// the host's game is another build, or the match has its four spectators already.
struct TurnedAway {
    const char* name;
    const char* hostBuild;  ///< null: this build
    int others;             ///< spectators there before
    const char* shown;
};

class WatcherTurnedAwayTest : public ReplayTest,
                              public ::testing::WithParamInterface<TurnedAway> {};

TEST_P(WatcherTurnedAwayTest, SaysWhyAndEndsWithExitCodeOne) {
    const TurnedAway& c = GetParam();
    std::string error;
    std::unique_ptr<Net::SpectatorFeed> feed =
        Net::SpectatorFeed::Open(0, c.hostBuild ? c.hostBuild : Scene::BuildIdentity(), error);
    ASSERT_TRUE(feed) << error;
    std::vector<std::unique_ptr<Net::SpectatorLink>> others;
    for (int i = 0; i < c.others; ++i) {
        others.push_back(
            Net::SpectatorLink::Connect("127.0.0.1", feed->port(), Scene::BuildIdentity(), error));
        ASSERT_TRUE(others.back()) << error;
    }
    auto pollAll = [&] {
        feed->Poll();
        for (auto& o : others) o->Poll(0);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (feed->count() < c.others && std::chrono::steady_clock::now() < deadline) pollAll();
    ASSERT_EQ(feed->count(), c.others);
    const std::string host = "127.0.0.1:" + std::to_string(feed->port() - Net::kSpectatePortOffset);
    bool shown = false;
    int passes = 0;
    const int code = Launch({"--watch", host, "--lang", "en"}, [&] {
        pollAll();
        shown = shown || rec.FindText(c.shown) != nullptr;
        if (++passes > 200000) app().running = false;  // never ended: the test fails below
    });
    EXPECT_LE(passes, 200000);
    EXPECT_TRUE(shown) << c.shown;
    EXPECT_EQ(code, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WatcherTurnedAwayTest,
    ::testing::Values(TurnedAway{"AnotherBuild", "Game 0.0.1 other", 0,
                                 "Versions differ (theirs: Game 0.0.1 other)"},
                      TurnedAway{"Full", nullptr, 4, "The match has its 4 spectators already"}),
    [](const ::testing::TestParamInfo<TurnedAway>& i) { return i.param.name; });

}  // namespace

namespace {

// A watcher started by the program's own entry point, and the host's side of the watch (its
// feed of spectators) in this process.
class WatcherTest : public ReplayTest {
  protected:
    void TearDown() override {
        feed.reset();
        ReplayTest::TearDown();
    }
    // A match of two people, `frames` frames long, as the game recorded it (free battle: it
    // goes on until left).
    Replay RecordMatch(int frames) {
        WriteIni("[Input]\nDevice=1\n[Game]\nWin=0\n");
        PlayMatch(TwoPeople, frames);
        app().journal->Quit(app());
        Replay match;
        std::string error;
        if (!Scene::DecodeReplay(ReadAll(OnlyReplay()), match, error)) Harness::Stop(error);
        return match;
    }
    // The host's feed, before any match.
    void OpenFeed() {
        std::string error;
        feed = Net::SpectatorFeed::Open(0, Scene::BuildIdentity(), error);
        if (!feed) Harness::Stop(error);
    }
    // The host's match begins: its header, then its first `frames` frames.
    void Begin(const Replay& match, size_t frames) {
        Replay header = match;
        header.inputs.clear();
        const std::string bytes = Scene::EncodeReplay(header);
        feed->Begin(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        sent = 0;
        Add(match, frames);
    }
    // The host confirms the match's frames up to `frames`.
    void Add(const Replay& match, size_t frames) {
        for (; sent < std::min(frames, match.inputs.size()); ++sent)
            feed->Add({uint8_t(match.inputs[sent][0]), uint8_t(match.inputs[sent][1])});
    }
    // What --watch is given: the host's address and match port.
    std::string HostAddress() const {
        return "127.0.0.1:" + std::to_string(feed->port() - Net::kSpectatePortOffset);
    }
    Scene::Watcher* watcher() { return dynamic_cast<Scene::Watcher*>(app().netPlay); }

    std::unique_ptr<Net::SpectatorFeed> feed;
    size_t sent = 0;  // frames of the match handed to the feed
};

// A watcher who starts before the match has a waiting screen of its own, in its language: what
// it watches, where it connects, what it waits for and how to leave. Not the title, whose menu
// would take it from the watch (PLAY GAME, a game of its own; CONFIGURATION, its settings): its
// keys change nothing there, and button 2, or Escape, leaves.
struct Waiting {
    const char* lang;
    const char* title;
    const char* connected;  // followed by the host's address
    const char* waiting;
    const char* keys;
    int leaveKey;  // Key::Escape, or 0 for button 2 of player 1's joypad
};

void PrintTo(const Waiting& c, std::ostream* os) {
    *os << c.lang;
}

class WatcherWaitingTest : public WatcherTest, public ::testing::WithParamInterface<Waiting> {};

TEST_P(WatcherWaitingTest, HasAScreenOfItsOwnAndLeavesOnButton2OrEscape) {
    const Waiting& c = GetParam();
    OpenFeed();
    const std::string host = HostAddress();
    const int b1 = Platform::PadButton(1), b2 = Platform::PadButton(2);
    int passes = 0;
    int64_t waitingFrom = -1;  // the frame the waiting screen was first seen
    int64_t lastFrame = -1;    // the last frame it was seen
    bool sawTitleMenu = false, leftWaiting = false, sawAll = false;
    int code = Launch({"--watch", host, "--lang", c.lang}, [&] {
        feed->Poll();
        if (++passes > 40000) app().running = false;  // never left: the test fails below
        // What the last pass drew.
        sawTitleMenu = sawTitleMenu || rec.FindText("PLAY GAME");
        const bool waiting = rec.FindText(c.title) != nullptr;
        if (waiting) {
            sawAll = sawAll || (rec.FindText(c.connected + host) && rec.FindText(c.waiting) &&
                                rec.FindText(c.keys));
            if (waitingFrom < 0) waitingFrom = app().frameCount;
            lastFrame = app().frameCount;
        } else if (waitingFrom >= 0 && rec.presents > 0) {
            leftWaiting = true;
        }
        rec.Clear();
        if (waitingFrom < 0) return;
        // Button 1 on both joypads and the keyboard for a while, then Down and button 1, then
        // the key that leaves.
        const int64_t t = app().frameCount - waitingFrom;
        const bool choose = (t >= 40 && t < 50) || (t >= 80 && t < 90);
        const bool down = t >= 65 && t < 70;
        const bool leave = t >= 150 && t < 160;
        const int pad = (choose ? b1 : 0) | (down ? Platform::kPadDown : 0) |
                        (leave && c.leaveKey == 0 ? b2 : 0);
        Platform::SetVirtualPad(1, pad);
        Platform::SetVirtualPad(2, pad);
        Platform::SetKey(Platform::Key::Z, choose);
        Platform::SetKey(Platform::Key::Down, down);
        if (c.leaveKey) Platform::SetKey(c.leaveKey, leave);
    });
    Platform::SetKey(Platform::Key::Z, false);
    Platform::SetKey(Platform::Key::Down, false);
    if (c.leaveKey) Platform::SetKey(c.leaveKey, false);
    EXPECT_EQ(code, 0);
    EXPECT_LE(passes, 40000) << "the watch was not left";
    EXPECT_GE(waitingFrom, 0) << "no waiting screen";
    EXPECT_TRUE(sawAll) << "the waiting screen says where, what and how to leave";
    EXPECT_FALSE(sawTitleMenu) << "the title's menu was shown";
    EXPECT_FALSE(leftWaiting) << "the watcher's keys took it from the waiting screen";
    EXPECT_GE(lastFrame - waitingFrom, 149) << "left before the key";
    EXPECT_LT(lastFrame - waitingFrom, 160) << "the key did not leave at once";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WatcherWaitingTest,
    ::testing::Values(Waiting{"ja", "ネット対戦の観戦",
                              "接続しました: ", "観戦：試合の開始を待っています",
                              "ボタン２・Escape：観戦をやめる", 0},
                      Waiting{"en", "Watching a net match", "Connected to ",
                              "Watching: waiting for the match",
                              "Button 2 or Escape: stop watching", Platform::Key::Escape}),
    [](const ::testing::TestParamInfo<Waiting>& i) { return std::string(i.param.lang); });

// Between the host's matches a watcher has watched one to its end and waits for the next:
// button 2 leaves then too.
TEST_F(WatcherTest, AWatcherWhoWatchedAMatchToItsEndLeavesWithButton2) {
    WriteIni("[Input]\nDevice=1\n[Game]\nWin=3\n");
    PlayMatch(TwoPeople, 900);
    app().journal->Quit(app());
    Replay match;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(ReadAll(OnlyReplay()), match, error)) << error;
    OpenFeed();
    Begin(match, match.inputs.size());
    feed->Finish();

    int passes = 0, passesDone = 0;
    const int code = Launch({"--watch", HostAddress()}, [&] {
        feed->Poll();
        if (++passes > 40000) app().running = false;
        const bool done = watcher() && watcher()->player() && watcher()->player()->done();
        if (done) ++passesDone;
        // Some time after the end, button 2 for a few frames.
        Platform::SetVirtualPad(1,
                                passesDone > 200 && passesDone < 300 ? Platform::PadButton(2) : 0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_GT(passesDone, 200) << "the match was not watched to its end";
    EXPECT_LT(passesDone, 300) << "button 2 did not leave";
}

// The host goes while the watcher plays its match. Once the match had ended, the watch is done:
// "The match is over", exit code 0, after the watcher has played it to its end. Before that, the
// watch was cut short: the watcher says the host left, and ends with exit code 1.
struct HostGoes {
    const char* name;
    bool matchOver;  // the host said its match ended before going
    bool noMatch;    // the host goes before any match began
    const char* lang;
    const char* shown;
    const char* logged;
    int exitCode;
};

void PrintTo(const HostGoes& c, std::ostream* os) {
    *os << c.name;
}

class WatcherHostGoesTest : public WatcherTest, public ::testing::WithParamInterface<HostGoes> {};

TEST_P(WatcherHostGoesTest, SaysHowTheWatchEndedInItsExitCode) {
    const HostGoes& c = GetParam();
    const Replay match = RecordMatch(900);
    OpenFeed();
    if (!c.noMatch) Begin(match, 600);
    if (c.matchOver) {
        Add(match, 900);
        feed->Finish();
    }
    WriteIni("[Debug]\nLog=1\n");
    int passes = 0, shownPasses = 0;
    int64_t played = 0;  // frames of the match the watcher played
    const int code = Launch({"--watch", HostAddress(), "--lang", c.lang}, [&] {
        if (++passes > 100000) app().running = false;  // never ended: the test fails below
        shownPasses += rec.FindText(c.shown) != nullptr;
        rec.Clear();
        Scene::Watcher* w = watcher();
        if (w && w->player()) played = w->player()->played();
        if (!feed) return;
        feed->Poll();
        // The host with no match goes once the watcher has waited for it a while.
        if (c.noMatch) {
            if (w && passes > 2000) feed.reset();
            return;
        }
        // The host goes once the watcher has caught up with all it was sent.
        if (w && played + int64_t(Scene::ReplayPlayer::kLiveLag) >= int64_t(sent) &&
            w->link().frames().size() == sent && w->link().finished() == c.matchOver)
            feed.reset();
    });
    EXPECT_FALSE(feed) << "the watcher never played the match";
    EXPECT_LE(passes, 100000);
    EXPECT_EQ(code, c.exitCode);
    EXPECT_GT(shownPasses, 0) << c.shown;
    EXPECT_GE(played, c.noMatch     ? 0
                      : c.matchOver ? 900
                                    : 600 - int64_t(Scene::ReplayPlayer::kLiveLag));
    EXPECT_NE(ReadAll(dir + "Log.txt").find(c.logged), std::string::npos)
        << ReadAll(dir + "Log.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WatcherHostGoesTest,
    ::testing::Values(
        HostGoes{"MidMatch", false, false, "en", "The host left before the match was over",
                 "watch: the host left before the match was over", 1},
        HostGoes{"MidMatchJapanese", false, false, "ja", "ホストが試合の途中で終了しました",
                 "watch: the host left before the match was over", 1},
        HostGoes{"BeforeAnyMatch", false, true, "en", "The host left before its match began",
                 "watch: the host left before its match began", 1},
        HostGoes{"AfterItsEnd", true, false, "en", "The match is over",
                 "watch: the host's match is over", 0}),
    [](const ::testing::TestParamInfo<HostGoes>& i) { return std::string(i.param.name); });

// A watcher who joins 20 s into a match plays those frames at full speed to catch up, and hears
// none of their effects (heard, they would all come at once); the match's effects after that,
// played at its pace, are heard.
TEST_F(WatcherTest, CatchingUpIsSilentAndThenTheMatchIsHeard) {
    constexpr size_t kJoinedAt = 1200, kLength = 1800;
    const Replay match = RecordMatch(int(kLength));
    ASSERT_GE(match.inputs.size(), kLength);
    OpenFeed();
    Begin(match, kJoinedAt);
    WriteIni("[Sound]\nSe=1\n");
    int64_t startedAt = -1;   // the game's clock when the match came to the watcher
    bool catchingUp = false;  // the last pass began more than kCatchUpFrames behind
    int heardCatchingUp = 0, heardAfter = 0, catchUpPasses = 0;
    const int code = Launch({"--watch", HostAddress()}, [&] {
        feed->Poll();
        Scene::Watcher* w = watcher();
        Scene::ReplayPlayer* player = w ? w->player() : nullptr;
        // The effects the last pass started.
        (catchingUp ? heardCatchingUp : heardAfter) += int(rec.sounds.size());
        catchUpPasses += catchingUp;
        rec.Clear();
        if (!player || !player->started()) {
            heardAfter = 0;  // loading and waiting are not the match
            return;
        }
        if (startedAt < 0) startedAt = now;
        // The host plays on at 60 frames a second, then ends its match.
        Add(match, kJoinedAt + size_t((now - startedAt) * 60 / 1000));
        if (sent == kLength) feed->Finish();
        catchingUp = int64_t(w->link().frames().size()) - player->played() >
                     int64_t(Scene::ReplayPlayer::kCatchUpFrames);
        if (player->done()) app().running = false;
    });
    EXPECT_EQ(code, 0);
    EXPECT_GT(catchUpPasses, 10) << "the watcher caught up";
    EXPECT_EQ(heardCatchingUp, 0) << "effects played while catching up";
    EXPECT_GT(heardAfter, 3) << "the match's strikes after the watcher caught up";
}

}  // namespace

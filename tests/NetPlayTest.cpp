// Net play as the player meets it: the real game loop on this side, with the injected clock and
// keys, against a bare session on the other side of 127.0.0.1 that the test plays by hand.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "Harness.h"
#include "SteppedClock.h"
#include "framework/InputControl.h"
#include "framework/rc/Resources.h"
#include "net/Invite.h"
#include "net/Session.h"
#include "scene/GameSetting.h"
#include "scene/NetLobby.h"
#include "scene/NetPlay.h"
#include "scene/Select.h"
#include "scene/StateDigest.h"
#include "scene/Title.h"

namespace {

// On one machine: no router is asked to forward a port and no STUN server is asked.
const std::string kNoOutreach = "[Net]\nPortMapping=0\nStun=\n[Draw]\nHardware=0\n";
// The advice's line that says to set a TURN relay (when neither side had one to try).
const std::string kSetARelay =
    "・どちらかにTURN中継（[Net] Turn=、docs/netplay.md）：どのルーターも通る";

// `ini` after kNoOutreach, its own [Net] lines put in kNoOutreach's section: a second section of
// the same name is not read.
std::string WithNoOutreach(const std::string& ini) {
    const std::string net = "[Net]\n";
    if (ini.compare(0, net.size(), net) != 0) return kNoOutreach + ini;
    const size_t next = ini.find("\n[", net.size());
    const size_t end = next == std::string::npos ? ini.size() : next + 1;
    std::string merged = kNoOutreach;
    merged.insert(net.size(), ini.substr(net.size(), end - net.size()));
    return merged + ini.substr(end);
}

namespace Key = Platform::Key;
using Harness::GameTest;
using Scene::NetPlay;
using namespace Harness;

class NetPlayTest : public GameTest {
  protected:
    void TearDown() override {
        remote.reset();
        others.clear();
        GameTest::TearDown();
    }
    // This game hosts; the other side joins once this side's waiting screen is up.
    void HostGame(const std::string& ini, const std::string& remoteBuild = "",
                  bool connect = true) {
        WriteIni(WithNoOutreach(ini));
        Framework::LaunchOptions o;
        o.host = true;
        o.port = 0;
        Launch(o);
        ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::NetLobby>(); }));
        if (!connect) return;
        std::string error;
        remote =
            Net::Session::Join("127.0.0.1", netPlay->session().port(),
                               remoteBuild.empty() ? Scene::BuildIdentity() : remoteBuild, error);
        ASSERT_TRUE(remote) << error;
        remote->SetReady();
    }
    // The other side hosts with `rules`; this game joins.
    void JoinGame(const std::string& ini, const Net::Rules& rules) {
        WriteIni(WithNoOutreach(ini));
        std::string error;
        remote = Net::Session::Host(0, Scene::BuildIdentity(), error);
        ASSERT_TRUE(remote) << error;
        remote->SetRules(rules);
        Framework::LaunchOptions o;
        o.joinHost = "127.0.0.1";
        o.port = remote->port();
        Launch(o);
    }
    void Launch(const Framework::LaunchOptions& o) {
        std::string error;
        std::unique_ptr<NetPlay> net = NetPlay::Start(o, error);
        ASSERT_TRUE(net) << error;
        app().netPlay = netPlay = net.release();
        ASSERT_EQ(Start(), 0);
    }
    // Until both play and the rules screen is up.
    void UntilPlaying() {
        ASSERT_TRUE(PassUntil([&] { return netPlay->Playing(); }));
        ASSERT_TRUE(SceneIs<Scene::GameSetting>());
    }
    // One pass of this game's loop, then the other side's turn. false once the loop ended.
    bool Pass() {
        const bool more = app().RunPass();
        for (auto& s : others) s->Poll();
        if (remote && !linkSilent) {
            // Before play the handshake needs real time; the loop's clock is not real.
            remote->Poll(netPlay->Playing() ? 0 : 1);
            RemotePlays();
        }
        return more;
    }
    bool PassUntil(const std::function<bool()>& done, int deadlineMs = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end || !Pass()) return false;
        }
        return true;
    }
    // The other machine's player: its input of each frame, as long as it does not stall.
    void RemotePlays() {
        if (remote->phase() != Net::Phase::Playing || remoteStalls) return;
        Net::Rollback& l = *remote->rollback();
        // It has no game to replay, but its core must hear that the replay was done.
        for (uint32_t f = l.replayFrom(), to = l.frame(); f < to; ++f) l.Replay(f);
        // As far behind this machine as it is told, as a real one is by the network's latency.
        if (remoteLag > 0 && netPlay->Playing() &&
            l.frame() + remoteLag > netPlay->session().rollback()->frame())
            return;
        // At its own pace on this machine's clock, when it has one, from its first frame on.
        if (remotePaceMs > 0 && l.NeedsLocalInput()) {
            if (remoteDue == 0) remoteDue = now;
            if (now < remoteDue) return;
            remoteDue += remotePaceMs;
        }
        if (l.NeedsLocalInput()) {
            l.SetLocalInput(remoteInput(l.frame() + uint32_t(l.delay())));
            remote->SendInputs();
        }
        if (!l.CanAdvance()) return;
        if (remoteChecksum && remoteChecksum(l.frame()))
            l.NoteChecksum(l.frame(), remoteChecksum(l.frame()));
        l.Advance();
    }
    // The moments (this machine's clock) at which this machine played its session frames over
    // the next `ms` of its clock; in `told`, the first moment each text was drawn; in `ahead`,
    // how many frames this machine had played more than the other at each of those moments.
    std::vector<int64_t> FramesFor(int64_t ms, std::map<std::string, int64_t>* told = nullptr,
                                   std::vector<int>* ahead = nullptr) {
        std::vector<int64_t> times;
        uint32_t frame = netPlay->session().rollback()->frame();
        const int64_t until = now + ms;
        rec.Clear();
        EXPECT_TRUE(PassUntil(
            [&] {
                if (netPlay->session().rollback()->frame() != frame) {
                    frame = netPlay->session().rollback()->frame();
                    times.push_back(now);
                    if (ahead) ahead->push_back(int(frame) - int(remote->rollback()->frame()));
                }
                if (told)
                    for (const Harness::TextDraw& d : rec.texts) told->emplace(d.text, now);
                rec.Clear();
                return now >= until;
            },
            60000));
        return times;
    }
    // The other machine, at its pace (remotePaceMs), as many frames on as this one: it began
    // first, or stalled.
    void Even() {
        const Net::Rollback &mine = *netPlay->session().rollback(), &theirs = *remote->rollback();
        FramesFor(100);
        remoteDue = now + (int64_t(theirs.frame()) - int64_t(mine.frame())) * remotePaceMs;
        FramesFor(1000);
        ASSERT_LE(std::abs(int(mine.frame()) - int(theirs.frame())), 1) << "even";
    }
    // The longest time between two of `times` from `from` on.
    static int64_t LongestGap(const std::vector<int64_t>& times, int64_t from = 0) {
        int64_t longest = 0;
        for (size_t i = 1; i < times.size(); ++i)
            if (times[i - 1] >= from) longest = std::max(longest, times[i] - times[i - 1]);
        return longest;
    }

    // Types at the keyboard, and plays the frames that take it in.
    void Type(const Platform::Typed& typed) {
        Platform::TypeText(typed);
        const int32_t from = app().frameCount;
        PassUntil([&] { return app().frameCount > from + 1; });
    }
    template <typename T>
    bool SceneIs() {
        return dynamic_cast<T*>(app().scene) != nullptr;
    }
    // Whether a text was drawn in the passes until `done` (or the deadline).
    bool SeenUntil(const std::string& text, const std::function<bool()>& done) {
        bool seen = false;
        PassUntil([&] {
            seen = seen || rec.FindText(text);
            rec.Clear();
            return seen || done();
        });
        return seen;
    }
    std::string ReadLog() const {
        std::ifstream in(dir + "Log.txt");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Scene::Select* AtSelect() {
        // Player 1 confirms the rules in frames 12 and 13 of the session.
        EXPECT_TRUE(PassUntil([&] { return SceneIs<Scene::Select>(); }));
        return SceneAs<Scene::Select>();
    }

    NetPlay* netPlay = nullptr;  ///< app().netPlay once launched, as itself
    std::unique_ptr<Net::Session> remote;
    std::vector<std::unique_ptr<Net::Session>> others;
    std::function<uint8_t(uint32_t)> remoteInput = [](uint32_t) { return uint8_t(0); };
    std::function<uint32_t(uint32_t)> remoteChecksum;
    bool remoteStalls = false;  ///< the other machine plays no frame (its network goes on)
    bool linkSilent = false;    ///< the other machine neither plays nor sends nor receives
    uint32_t remoteLag = 0;     ///< frames the other machine plays behind this one, at least
    /// The other machine's frames fall due every remotePaceMs of this machine's clock (0: as
    /// soon as it can play them), the next at remoteDue (0: at its first).
    int64_t remotePaceMs = 0;
    int64_t remoteDue = 0;
};

uint8_t ConfirmRulesThen(uint32_t f, uint8_t later) {
    return f == 12 || f == 13 ? Platform::PadButton(1) : f > 40 ? later : 0;
}

Net::Rules HostRules() {
    Net::Rules r;
    r.win = 1;
    r.gallery = 3;
    r.roof = 0;
    r.halfDraw = true;
    r.seed = 77;
    return r;
}

// The host's Game.ini chooses the local input delay of both machines; without it, or with a
// value it does not know, the round trip does (0 on one machine, where it is next to nothing),
// and a value it does not know is said in the log.
struct DelayCase {
    const char* ini;
    int delay;
    bool said;
};
class NetDelayTest : public NetPlayTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(NetDelayTest, TheHostsChoiceIsBothSides) {
    HostGame(std::string(GetParam().ini) + "[Debug]\nLog=1\n");
    ASSERT_TRUE(PassUntil([&] { return netPlay->Playing(); }));
    EXPECT_EQ(netPlay->session().rollback()->delay(), GetParam().delay);
    EXPECT_EQ(remote->rollback()->delay(), GetParam().delay);
    const std::string log = ReadLog();
    EXPECT_EQ(log.find("[Net] Delay=") != std::string::npos, GetParam().said) << log;
}

INSTANTIATE_TEST_SUITE_P(Ini, NetDelayTest,
                         ::testing::Values(DelayCase{"[Net]\nDelay=2\n", 2, false},
                                           DelayCase{"[Net]\nDelay=3\n", 3, false},
                                           DelayCase{"", 0, false},
                                           DelayCase{"[Net]\nDelay=9\n", 0, true}),
                         [](const ::testing::TestParamInfo<DelayCase>& p) {
                             const std::string ini = p.param.ini;
                             return ini.empty() ? std::string("NoDelayLine")
                                                : "Delay" + ini.substr(ini.find('=') + 1, 1);
                         });

TEST_F(NetPlayTest, TheGuestPlaysByTheHostsRulesAndKeepsItsOwnSettings) {
    const std::string own =
        "[Game]\nWin=5\nGallery=0\nRoof=2\n[Input]\nDevice=3\n[Sound]\nBgmVolume=100\n";
    JoinGame(own, HostRules());
    const std::string before = ReadIni();
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    auto* rules = SceneAs<Scene::GameSetting>();
    EXPECT_EQ(rules->values[0], 1);
    EXPECT_EQ(rules->values[1], 3);
    EXPECT_EQ(rules->values[2], 0);
    EXPECT_TRUE(app().halfDraw) << "the host's HalfDraw: both machines draw the same frames";

    // The host's player 1 confirms the rules, which the guest's rules screen "saves" too.
    remoteInput = [](uint32_t f) { return ConfirmRulesThen(f, Platform::PadButton(2)); };
    AtSelect();
    EXPECT_EQ(app().win, 1);
    EXPECT_EQ(ReadIni(), before);

    // Both players hold button 2 on the select screen: back to the rules... no, to the title,
    // which ends the session on both machines.
    Hold(Key::X);
    EXPECT_TRUE(SeenUntil("ネット対戦を終了しました", [] { return false; }));
    Release(Key::X);
    EXPECT_TRUE(SceneIs<Scene::Title>());
    EXPECT_FALSE(netPlay->Playing());
    EXPECT_TRUE(PassUntil([&] { return remote->phase() == Net::Phase::Ended; }));
    EXPECT_EQ(remote->end(), Net::End::Finished);
    EXPECT_EQ(app().win, 5);
    EXPECT_EQ(app().gallery, 0);
    EXPECT_EQ(app().roof, 2);
    EXPECT_FALSE(app().halfDraw);
    EXPECT_EQ(app().inputDevice, 3);
    EXPECT_TRUE(app().useSettingsFile);
    EXPECT_EQ(ReadIni(), before);
}

// Whatever the input-device setting, this machine's player is its arrow keys and Z (and its
// first joypad); the other machine's inputs move the other player.
class NetInputTest : public NetPlayTest, public ::testing::WithParamInterface<int> {};

TEST_P(NetInputTest, EachMachineMovesItsOwnPlayer) {
    HostGame("[Input]\nDevice=" + std::to_string(GetParam()) + "\n");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 12; }));
    Hold(Key::Z);
    remoteInput = [](uint32_t f) {
        return f >= 30 && f % 20 == 0 ? uint8_t(Platform::kPadLeft) : uint8_t(0);
    };
    Scene::Select* s = AtSelect();
    Release(Key::Z);
    ASSERT_TRUE(PassUntil([&] { return s->frameCount >= 10; }));
    Hold(Key::Right);
    ASSERT_TRUE(PassUntil([&] { return s->spriteColumns[0] != 0; }));
    Release(Key::Right);
    EXPECT_EQ(s->spriteColumns[0], 1);
    EXPECT_EQ(s->spriteRows[0], 0);
    ASSERT_TRUE(PassUntil([&] { return s->spriteColumns[1] != 7; }));
    EXPECT_EQ(s->spriteColumns[1], 6);
    EXPECT_EQ(s->ready[0], 0) << "Z was let go before the pause ended";
}

INSTANTIATE_TEST_SUITE_P(Devices, NetInputTest, ::testing::Values(0, 1, 2, 3));

// This machine's own press is played as at one keyboard: in the very next frame with no local
// delay, `delay` frames later with one (the host's [Net] Delay, both machines alike), whatever
// the other machine's input does meanwhile.
class NetOwnInputTest : public NetPlayTest, public ::testing::WithParamInterface<int> {};

TEST_P(NetOwnInputTest, TakesEffectAfterTheLocalDelayExactly) {
    const int delay = GetParam();
    HostGame("[Net]\nDelay=" + std::to_string(delay) + "\n");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    ASSERT_EQ(netPlay->session().rollback()->delay(), delay);
    remoteInput = [](uint32_t f) { return ConfirmRulesThen(f, 0); };
    // The other machine a frame behind: its inputs come after this machine played the frame.
    remoteLag = 1;
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 12; }));
    Hold(Key::Z);
    AtSelect();
    Release(Key::Z);
    ASSERT_TRUE(PassUntil([&] { return SceneAs<Scene::Select>()->frameCount >= 20; }));
    const int32_t pressed = app().frameCount;
    Hold(Key::Right);
    ASSERT_TRUE(PassUntil([&] { return SceneAs<Scene::Select>()->spriteColumns[0] != 0; }));
    Release(Key::Right);
    EXPECT_EQ(SceneAs<Scene::Select>()->spriteColumns[0], 1);
    EXPECT_EQ(app().frameCount - pressed, delay + 1) << "frames played until the press showed";
}

INSTANTIATE_TEST_SUITE_P(Delays, NetOwnInputTest, ::testing::Values(0, 1, 3));

// The other machine's press, heard late, is played when the correction replays its frame;
// this machine's own press in the frames replayed is not played again: each once.
TEST_F(NetPlayTest, EachSoundEffectIsHeardOnceThoughItsFrameIsPlayedAgain) {
    HostGame("");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    remoteInput = [](uint32_t f) { return ConfirmRulesThen(f, 0); };
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 12; }));
    Hold(Key::Z);
    AtSelect();
    Release(Key::Z);
    // A replay puts a copy of the screen in place: it is looked up anew each time.
    ASSERT_TRUE(PassUntil([&] { return SceneAs<Scene::Select>()->frameCount >= 20; }));
    Net::Rollback& local = *netPlay->session().rollback();
    const uint32_t stalled = remote->rollback()->frame();
    remoteStalls = true;
    remoteInput = [stalled](uint32_t f) {
        return f == stalled + 2 || f == stalled + 3 ? uint8_t(Platform::PadButton(1)) : uint8_t(0);
    };
    rec.Clear();
    ASSERT_TRUE(PassUntil([&] { return local.frame() >= stalled + 4; }));
    Hold(Key::Z);
    ASSERT_TRUE(PassUntil([&] { return local.frame() >= stalled + 6; }));
    Release(Key::Z);
    EXPECT_EQ(rec.CountSound(Framework::Rc::hit16.handle), 1) << "this machine's, at once";
    EXPECT_EQ(rec.CountSound(Framework::Rc::hit30.handle), 0) << "not heard yet";
    remoteStalls = false;
    ASSERT_TRUE(PassUntil(
        [&] { return local.confirmed() > stalled + 12 && local.replayFrom() == local.frame(); }));
    EXPECT_GE(local.counts().rollbacks, 1u);
    const auto* select = SceneAs<Scene::Select>();
    ASSERT_TRUE(select);
    EXPECT_EQ(select->ready[0], 1);
    EXPECT_EQ(select->ready[1], 1);
    EXPECT_EQ(rec.CountSound(Framework::Rc::hit16.handle), 1);
    EXPECT_EQ(rec.CountSound(Framework::Rc::hit30.handle), 1);
}

// An effect of a guess the other machine's true input takes back is cut if it still plays, and
// the music waits for what is sure. Both players hold button 2 on the select screen, which
// leads back to the title after 180 frames (with a fall's sound, and the title's tune started
// anew). The other player lets go two frames before that, but its input has not arrived:
// guessed still held, this machine reaches the title and sounds the fall. Its true input puts
// the game back on the select screen and the fall's sound is cut; the tune, which plays through
// the match, never stopped. When both then really hold on, the tune starts anew once.
TEST_F(NetPlayTest, ACorrectionCutsTheEffectsItTakesBackAndLeavesTheTuneAlone) {
    HostGame("");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    remoteInput = [](uint32_t f) { return ConfirmRulesThen(f, 0); };
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 12; }));
    Hold(Key::Z);
    AtSelect();
    Release(Key::Z);
    Hold(Key::X);
    const uint32_t from = remote->rollback()->frame() + 10;
    const uint32_t last = from + Scene::Select::kBackHoldFrames - 2;  // held until here
    remoteInput = [from, last](uint32_t f) {
        return f >= from && f <= last ? uint8_t(Platform::PadButton(2)) : uint8_t(0);
    };
    ASSERT_TRUE(PassUntil([&] { return remote->rollback()->frame() > last; }, 20000));
    remoteStalls = true;
    rec.Clear();
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::Title>(); }));
    EXPECT_EQ(rec.CountSound(Framework::Rc::fall00.handle), 1) << "heard on the guess";
    EXPECT_TRUE(netPlay->Playing()) << "no session ends on a guess";
    remoteStalls = false;
    Net::Rollback& local = *netPlay->session().rollback();
    ASSERT_TRUE(PassUntil([&] { return local.confirmed() > last + 4; }));
    EXPECT_TRUE(SceneIs<Scene::Select>());
    EXPECT_EQ(std::count(rec.stoppedSounds.begin(), rec.stoppedSounds.end(),
                         Framework::Rc::fall00.handle),
              1);
    EXPECT_EQ(rec.CountSound(Framework::Rc::fall00.handle), 1) << "not heard again";
    EXPECT_EQ(rec.musicStopped, std::vector<int>{}) << "the tune goes on through a guess";
    EXPECT_EQ(rec.musicPlayed, std::vector<int>{});

    const uint32_t again = remote->rollback()->frame() + 10;
    remoteInput = [again](uint32_t f) {
        return f >= again ? uint8_t(Platform::PadButton(2)) : uint8_t(0);
    };
    rec.Clear();
    ASSERT_TRUE(PassUntil([&] { return !netPlay->Playing(); }, 20000));
    EXPECT_TRUE(SceneIs<Scene::Title>());
    EXPECT_EQ(rec.musicStopped, std::vector<int>{Framework::Rc::amepato.handle});
    EXPECT_EQ(rec.musicPlayed, std::vector<int>{Framework::Rc::amepato.handle})
        << "the title's tune from its start, once the way there is sure";
    Release(Key::X);
}

TEST_F(NetPlayTest, ALateInputHoldsTheLastFrameAndShowsAMarkAfterHalfASecond) {
    HostGame("");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    remoteInput = [](uint32_t f) { return ConfirmRulesThen(f, 0); };
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 12; }));
    Hold(Key::Z);
    Scene::Select* s = AtSelect();
    Release(Key::Z);
    ASSERT_TRUE(PassUntil([&] { return s->frameCount >= 20; }));
    remoteStalls = true;
    // The game plays on for the frames whose inputs it has, then waits.
    int32_t frame = s->frameCount;
    int64_t stepped = now;
    auto track = [&] {
        if (s->frameCount == frame) return;
        frame = s->frameCount;
        stepped = now;
        rec.Clear();
    };
    ASSERT_TRUE(PassUntil([&] {
        track();
        return now - stepped >= 400;
    }));
    EXPECT_FALSE(rec.FindText("通信待ち"));
    EXPECT_EQ(rec.presents, 0) << "nothing new to show";
    const Platform::Color picture = Platform::ReadPixel(320, 300);
    EXPECT_NE(picture, Platform::MakeColor(0, 0, 0));
    ASSERT_TRUE(PassUntil([&] {
        track();
        return rec.FindText("通信待ち") != nullptr;
    }));
    // Half a second after the next frame fell due, which is a frame after the last one.
    EXPECT_GE(now - stepped, 500);
    EXPECT_LE(now - stepped, 500 + 40);
    EXPECT_GT(rec.presents, 0);
    EXPECT_EQ(Platform::ReadPixel(320, 300), picture) << "the last frame stays on screen";

    remoteStalls = false;
    ASSERT_TRUE(PassUntil([&] { return s->frameCount > frame + 30; }));
    rec.Clear();
    ASSERT_TRUE(PassUntil([&] { return s->frameCount > frame + 40; }));
    EXPECT_FALSE(rec.FindText("通信待ち"));

    // Waiting, the window still answers: closing it ends the program.
    remoteStalls = true;
    ASSERT_TRUE(PassUntil([&] { return rec.FindText("通信待ち") != nullptr; }));
    Platform::PostQuit();
    EXPECT_FALSE(Pass());
}

// Over a real network neither machine ever holds every input of the frame it has just played:
// each plays its own input at once and guesses the other's, which arrives a few frames later.
// Leaving the rules screen still ends the session on both, as soon as every input up to the
// frame that led to the title is known, and each machine says how its session went.
TEST_F(NetPlayTest, LeavingTheRulesScreenEndsTheSessionThoughTheOtherMachineRunsBehind) {
    HostGame("[Debug]\nLog=1\n");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    remoteLag = 3;
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 12; }));
    Hold(Key::X);
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::Title>(); }));
    Release(Key::X);
    const int32_t reached = app().frameCount;
    EXPECT_TRUE(netPlay->Playing()) << "the other machine has not confirmed it yet";
    ASSERT_TRUE(PassUntil([&] { return !netPlay->Playing(); }, 3000))
        << "still playing " << app().frameCount - reached << " frames after the title";
    // The other machine's input of the frame that led there comes lag frames later.
    EXPECT_LE(app().frameCount - reached, 3 + 2);
    EXPECT_TRUE(SceneIs<Scene::Title>());
    EXPECT_TRUE(PassUntil([&] { return remote->phase() == Net::Phase::Ended; }));
    EXPECT_EQ(remote->end(), Net::End::Finished);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("net: the session is over"), std::string::npos) << log;
    EXPECT_NE(log.find("net: frames "), std::string::npos) << log;
}

// Only a frame held for the other machine's input counts as waited in the session's closing
// line: on a busy machine the clock moves on while a frame's own work is done (here a
// millisecond at every look), and that is no wait; a second of silence from the other machine
// is, from when the last of the frames guessing hides was played.
TEST_F(NetPlayTest, OnlyAFrameHeldForTheOtherMachineCountsAsWaited) {
    HostGame("[Debug]\nLog=1\n");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    Platform::GetHooks().clock = [this] { return now++; };
    remoteLag = 1;  // at this machine's pace, as a real one is
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 600; }));
    // Then, on a plain clock, the other machine falls silent for a second: guessing hides its
    // first 8 frames, the rest is waited.
    Platform::GetHooks().clock = [this] { return now; };
    remoteStalls = true;
    const int64_t silent = now;
    int32_t frames = app().frameCount, guessed = -1;
    int64_t lastPlayed = now;
    ASSERT_TRUE(PassUntil([&] {
        if (app().frameCount != frames) {
            frames = app().frameCount;
            lastPlayed = now;
            ++guessed;
        }
        return now - silent >= 1000;
    }));
    EXPECT_GE(guessed, 7) << "8 guessed, the first of them before the silence";
    remoteStalls = false;
    Hold(Key::X);
    ASSERT_TRUE(PassUntil([&] { return !netPlay->Playing(); }));
    Release(Key::X);
    const std::string log = ReadLog();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("net: frames (\\d+) waited (\\d+)"))) << log;
    EXPECT_GT(std::stoi(m[1]), 600);
    const double held = double(silent + 1000 - lastPlayed) / (1000 / 60.0);
    EXPECT_NEAR(std::stoi(m[2]), held, 2) << "held for the silence, and only then";
}

// Time synchronisation on this machine's clock, against another machine at the game's pace that
// runs some frames behind it (it stopped a moment) or ahead of it (this one did), with no
// latency between them: only the machine ahead slows down, until the two are even, and neither
// waits for the other.
struct PaceCase {
    const char* name;
    int remoteAhead;  ///< frames; negative: behind
};
class NetPaceTest : public NetPlayTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(NetPaceTest, OnlyTheMachineAheadSlowsDownUntilBothAreEven) {
    constexpr int64_t kPace = 16;  // the game's, on this clock
    remotePaceMs = kPace;
    HostGame("");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    const Net::Rollback &mine = *netPlay->session().rollback(), &theirs = *remote->rollback();
    ASSERT_NO_FATAL_FAILURE(Even());
    remoteDue -= GetParam().remoteAhead * kPace;
    const int64_t waited = netPlay->waitedMs();
    const std::vector<int64_t> times = FramesFor(3000);
    if (GetParam().remoteAhead < 0) {
        EXPECT_GT(LongestGap(times), kPace) << "the machine ahead slows down";
        EXPECT_LE(std::abs(int(mine.frame()) - int(theirs.frame())), 1) << "until both are even";
        EXPECT_EQ(LongestGap(times, times.back() - 1000), kPace) << "then at the game's pace";
    } else {
        EXPECT_EQ(LongestGap(times), kPace) << "the machine behind never slows down";
    }
    EXPECT_EQ(netPlay->waitedMs(), waited);
}

// The other machine stops for 300 ms once (a hitch), then plays on at the game's pace, now 18
// frames behind: this machine waits out the stop, then slows down to let it catch up, no frame
// more than three quarters of a frame longer than the game's (a frame twice as long looks like
// a stall), instead of taking the stop for a machine that cannot keep the pace and following
// it at its seeming pace.
TEST_F(NetPlayTest, AMachineThatStoppedAMomentIsNotFollowedAsASlowOne) {
    remotePaceMs = 16;
    HostGame("");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    ASSERT_NO_FATAL_FAILURE(Even());
    remoteStalls = true;
    FramesFor(300);
    remoteStalls = false;
    remoteDue = now;
    const std::vector<int64_t> times = FramesFor(2000);
    ASSERT_GE(times.size(), 2u);
    EXPECT_LE(LongestGap(times, times.front()), 16 + 12);
    const Net::Rollback &mine = *netPlay->session().rollback(), &theirs = *remote->rollback();
    EXPECT_LE(std::abs(int(mine.frame()) - int(theirs.frame())), 1) << "even again";
}

const PaceCase kPaceCases[] = {{"OtherBehind", -6}, {"OtherAhead", 6}};
INSTANTIATE_TEST_SUITE_P(Offsets, NetPaceTest, ::testing::ValuesIn(kPaceCases),
                         [](const ::testing::TestParamInfo<PaceCase>& i) { return i.param.name; });

// Another machine that can keep only half the game's pace is followed frame by frame, evenly,
// instead of being outrun and waited for at the limit of guessed frames; after a second of it
// the player is told the other machine is falling behind, and once it keeps the pace again, no
// longer.
TEST_F(NetPlayTest, AMachineAtHalfThePaceIsFollowedEvenlyAndThePlayerIsTold) {
    remotePaceMs = 16;
    HostGame("");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    FramesFor(500);
    remotePaceMs = 32;
    const int64_t slow = now;
    std::map<std::string, int64_t> told;
    const int64_t waited = netPlay->waitedMs();
    std::vector<int> ahead;
    const std::vector<int64_t> times = FramesFor(4000, &told, &ahead);
    // After the first second: no stall, and every frame near the other machine's pace, with
    // this machine no more than two frames ahead of it (guessing no more).
    EXPECT_LE(LongestGap(times, slow + 1000), 2 * 32);
    for (size_t i = 0; i < times.size(); ++i) {
        if (times[i] < slow + 1000) continue;
        EXPECT_LE(ahead[i], 2) << "at " << times[i] - slow;
    }
    const auto second = std::lower_bound(times.begin(), times.end(), slow + 1000);
    ASSERT_NE(second, times.end());
    const double pace = double(times.back() - *second) / double(times.end() - second - 1);
    EXPECT_NEAR(pace, 32, 2);
    // Evenly: once the two are even, every frame within a quarter of that pace.
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i - 1] >= slow + 2000) {
            EXPECT_GE(times[i] - times[i - 1], 24) << "at " << times[i] - slow;
            EXPECT_LE(times[i] - times[i - 1], 40) << "at " << times[i] - slow;
        }
    }
    EXPECT_EQ(netPlay->waitedMs(), waited) << "no frame held at the limit";
    ASSERT_EQ(told.count("相手の処理が遅れています"), 1u);
    EXPECT_GE(told["相手の処理が遅れています"], slow + 1000) << "after a second of it";
    EXPECT_LE(told["相手の処理が遅れています"], slow + 2000);
    EXPECT_EQ(told.count("通信が遅れています"), 0u);

    remotePaceMs = 16;
    remoteDue = now;
    const std::vector<int64_t> after = FramesFor(3000);
    EXPECT_EQ(LongestGap(after, after.back() - 1000), 16) << "the game's pace again";
    std::map<std::string, int64_t> later;
    FramesFor(500, &later);
    EXPECT_EQ(later.count("相手の処理が遅れています"), 0u) << "the notice goes";
}

// Nothing comes from the other machine: this one guesses, then waits on its last picture. After
// a second held back its player is told the link is behind (a machine stalled as a whole is
// silent too: nothing tells the two apart), and once inputs come again, no longer.
TEST_F(NetPlayTest, ALinkThatFallsSilentIsToldAfterASecondUntilItRecovers) {
    remotePaceMs = 16;
    HostGame("");
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    ASSERT_NO_FATAL_FAILURE(Even());
    linkSilent = true;
    const int64_t silent = now;
    std::map<std::string, int64_t> told;
    FramesFor(2000, &told);
    // Held back once the guessed frames outlast the game's pace, a few frames into the silence.
    ASSERT_EQ(told.count("通信が遅れています"), 1u);
    EXPECT_GE(told["通信が遅れています"], silent + 1000);
    EXPECT_LE(told["通信が遅れています"], silent + 1000 + 20 * 16);
    EXPECT_EQ(told.count("相手の処理が遅れています"), 0u);
    linkSilent = false;
    ASSERT_NO_FATAL_FAILURE(Even());
    told.clear();
    FramesFor(500, &told);
    EXPECT_EQ(told.count("通信が遅れています"), 0u) << "the notice goes";
}

TEST_F(NetPlayTest, TheOtherPlayerQuittingSendsThisOneToItsTitle) {
    JoinGame("[Game]\nWin=4\n", HostRules());
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    remoteInput = [](uint32_t f) { return ConfirmRulesThen(f, 0); };
    AtSelect();
    remote->Leave(Net::ByeReason::Quit);
    EXPECT_TRUE(SeenUntil("相手がゲームを終了しました", [] { return false; }));
    EXPECT_TRUE(SceneIs<Scene::Title>());
    EXPECT_EQ(app().win, 4);
}

// A different build is refused on both sides, and the host goes on waiting for a guest whose
// build matches, its waiting screen saying that the last guest is gone (not still showing how
// it connected). Builds differ by the version, or by nothing but how their physics runs.
TEST_F(NetPlayTest, ADifferentBuildIsRefusedWithAMessage) {
    const std::string differentPhysics =
        Scene::BuildIdentity(Scene::SimulationChecksum() ^ 0x00010000u);
    ASSERT_NE(differentPhysics, Scene::BuildIdentity());
    for (const std::string& other : {std::string("Game 9.9.9 / Box2D 9.9.9"), differentPhysics}) {
        if (!netPlay) {
            HostGame("", other);
        } else {
            std::string error;
            remote = Net::Session::Join("127.0.0.1", netPlay->session().port(), other, error);
            ASSERT_TRUE(remote) << error;
            remote->SetReady();
        }
        EXPECT_TRUE(SeenUntil("バージョン違い（相手：" + other + "）", [] { return false; }));
        ASSERT_TRUE(PassUntil([&] { return remote->phase() == Net::Phase::Ended; }));
        EXPECT_EQ(remote->end(), Net::End::VersionMismatch);
        EXPECT_EQ(remote->peerIdentity(), Scene::BuildIdentity());
        EXPECT_TRUE(SceneIs<Scene::NetLobby>()) << "the host waits on";
        rec.Clear();
        ASSERT_TRUE(PassUntil([&] {
            const bool gone = rec.FindText("相手が去りました。次の相手を待っています") != nullptr;
            if (!gone) rec.Clear();
            return gone;
        }));
        for (const Harness::TextDraw& d : rec.texts)
            EXPECT_NE(d.text.rfind("接続: ", 0), 0u) << "stale: " << d.text;
    }
    std::string error;
    remote =
        Net::Session::Join("127.0.0.1", netPlay->session().port(), Scene::BuildIdentity(), error);
    ASSERT_TRUE(remote) << error;
    remote->SetReady();
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
}

// What two machines compare: the program, the physics library, the compiler, the processor and
// what a fixed physics run gives, in one line short enough for Hello.
TEST(BuildIdentityTest, NamesTheBuildAndItsPhysicsRun) {
    const uint32_t run = Scene::SimulationChecksum();
    EXPECT_EQ(Scene::SimulationChecksum(), run) << "the same run, the same result";
    const std::string id = Scene::BuildIdentity();
    EXPECT_LE(id.size(), Net::kMaxIdentity) << id;
    // The package's version (Debian's libbox2d 2.4.1), not the 2.4.0 its b2_version says.
    EXPECT_NE(id.find("Box2D 2.4.1"), std::string::npos) << id;
    EXPECT_TRUE(id.find("gcc ") != std::string::npos || id.find("clang ") != std::string::npos)
        << id;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", run);
    EXPECT_NE(id.find(hex), std::string::npos) << id;
    EXPECT_EQ(id, Scene::BuildIdentity(run));
}

TEST_F(NetPlayTest, ABusyHostIsRefusedWithAMessage) {
    // The other machine already plays against a third one.
    WriteIni("[Draw]\nHardware=0\n");
    std::string error;
    remote = Net::Session::Host(0, Scene::BuildIdentity(), error);
    ASSERT_TRUE(remote) << error;
    remote->SetRules(HostRules());
    others.push_back(
        Net::Session::Join("127.0.0.1", remote->port(), Scene::BuildIdentity(), error));
    others[0]->SetReady();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (remote->phase() != Net::Phase::Playing && std::chrono::steady_clock::now() < end) {
        remote->Poll(1);
        others[0]->Poll(1);
    }
    ASSERT_EQ(remote->phase(), Net::Phase::Playing);
    Framework::LaunchOptions o;
    o.joinHost = "127.0.0.1";
    o.port = remote->port();
    Launch(o);
    EXPECT_TRUE(SeenUntil("相手はほかの人と対戦中です", [] { return false; }));
    EXPECT_TRUE(SceneIs<Scene::Title>());
}

TEST_F(NetPlayTest, DifferingStatesEndTheSessionNamingTheFrame) {
    HostGame("[Debug]\nLog=1\n");
    remoteChecksum = [](uint32_t f) { return f == 60 ? 0xDEADBEEFu : 0u; };
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    EXPECT_TRUE(SeenUntil("同期ずれのため対戦を終了しました（フレーム 60）", [] { return false; }));
    EXPECT_TRUE(SceneIs<Scene::NetLobby>()) << "the host waits for the next guest";
    const std::string log = ReadLog();
    EXPECT_NE(log.find("frame 0 state "), std::string::npos) << log;
    const size_t at = log.find("frame 60 state ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string mine = log.substr(at + 15, 8);
    EXPECT_NE(log.find("this machine " + mine + ", the other DEADBEEF"), std::string::npos) << log;
    ASSERT_TRUE(PassUntil([&] { return remote->phase() == Net::Phase::Ended; }));
    EXPECT_EQ(remote->end(), Net::End::Desync);
}

TEST_F(NetPlayTest, TheWaitingScreenShowsThePortAndCanBeLeft) {
    HostGame("", "", false);  // nobody comes
    rec.Clear();
    ASSERT_TRUE(PassUntil([&] { return rec.FindText("このマシンのアドレス:") != nullptr; }));
    EXPECT_TRUE(rec.FindText("ポート: " + std::to_string(netPlay->session().port()) + " (UDP)"));
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 10; }));
    Hold(Key::X);
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::Title>(); }));
    Release(Key::X);
    EXPECT_EQ(netPlay->session().end(), Net::End::Cancelled);
    EXPECT_TRUE(netPlay->message().empty());
    // Hosting is over: the port is free again, and nobody is answered on it.
    const int port = netPlay->session().port();
    EXPECT_TRUE(netPlay->session().closed());
    std::string error;
    std::unique_ptr<Net::Session> again = Net::Session::Host(port, Scene::BuildIdentity(), error);
    EXPECT_TRUE(again) << error;
}

// In English the waiting screen, and a refusal's message, read so in their places.
TEST_F(NetPlayTest, TheWaitingScreenAndARefusalInEnglish) {
    HostGame("[Game]\nLanguage=en\n", "", false);
    rec.Clear();
    ASSERT_TRUE(PassUntil([&] { return rec.FindText("This machine's addresses:") != nullptr; }));
    const std::string port = std::to_string(netPlay->session().port());
    const Harness::TextDraw* t = rec.FindText("Port: " + port + " (UDP)");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->x, 64);
    EXPECT_EQ(t->y, 96 + 2 * 24);
    ASSERT_NE(rec.FindText("Waiting for an opponent"), nullptr);
    EXPECT_EQ(rec.FindText("Waiting for an opponent")->y, 96);
    ASSERT_NE(rec.FindText("Net match"), nullptr);
    EXPECT_EQ(rec.FindText("Net match")->x, 32);
    ASSERT_NE(rec.FindText("Button 2: quit"), nullptr);
    EXPECT_EQ(rec.FindText("Button 2: quit")->y, 480 - 48);
    const std::string other = "Game 9.9.9 / Box2D 9.9.9";
    std::string error;
    remote = Net::Session::Join("127.0.0.1", netPlay->session().port(), other, error);
    ASSERT_TRUE(remote) << error;
    remote->SetReady();
    EXPECT_TRUE(SeenUntil("Versions differ (theirs: " + other + ")", [] { return false; }));
}

// When the guest leaves, the host waits for the next one on the same port; the rules screen's
// 戻る then ends hosting.
TEST_F(NetPlayTest, TwoGuestsOneAfterTheOther) {
    HostGame("[Game]\nWin=3\n[Debug]\nLog=1\n");
    const int port = netPlay->session().port();
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 20; }));
    remote->Leave(Net::ByeReason::Quit);
    EXPECT_TRUE(SeenUntil("相手がゲームを終了しました", [] { return false; }));
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::NetLobby>(); }));
    EXPECT_EQ(app().win, 3) << "the host's own rules again";
    EXPECT_NE(ReadLog().find("net: 0 malformed and 0 refused messages"), std::string::npos)
        << ReadLog();

    std::string error;
    remote = Net::Session::Join("127.0.0.1", port, Scene::BuildIdentity(), error);
    ASSERT_TRUE(remote) << error;
    remote->SetReady();
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    EXPECT_EQ(remote->end(), Net::End::None);
    // The host's player 1 leaves the rules screen by its last row, 戻る.
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= 12; }));
    // The cursor starts on 決定, the row above.
    Hold(Key::Down);
    ASSERT_TRUE(PassUntil([&] { return SceneAs<Scene::GameSetting>()->cursor == 4; }));
    Release(Key::Down);
    const int32_t moved = app().scene->frameCount;
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount >= moved + 30; }));
    Hold(Key::Z);
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::Title>(); }));
    Release(Key::Z);
    ASSERT_TRUE(PassUntil([&] { return remote->phase() == Net::Phase::Ended; }));
    EXPECT_EQ(remote->end(), Net::End::Finished);
    ASSERT_TRUE(PassUntil([&] { return netPlay->session().closed(); }));
}

// --join alone: the join screen. A mistyped code is refused there with a message and nothing
// is sent; button 2 types rather than leaves while the field holds text; the code typed right
// joins the host, by its LAN address here.
TEST_F(NetPlayTest, TheJoinScreenRefusesAMistypedCodeAndJoinsByAGoodOne) {
    WriteIni(kNoOutreach + "[Debug]\nLog=1\n");
    std::string error;
    remote = Net::Session::Host(0, Scene::BuildIdentity(), error);
    ASSERT_TRUE(remote) << error;
    remote->SetRules(HostRules());
    Framework::LaunchOptions o;
    o.join = true;
    Launch(o);
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::JoinScreen>(); }));
    Net::Code invite;
    invite.lan = {0x7F000001};
    invite.lanPort = uint16_t(remote->port());
    const std::string good = Net::EncodeCode(invite);
    std::string bad = good;
    bad[3] = bad[3] == '7' ? '8' : '7';
    Type({bad, 0, true});
    EXPECT_TRUE(SeenUntil("打ち間違いがあります。一文字ずつ確認を", [] { return false; }));
    EXPECT_FALSE(netPlay->hasSession()) << "nothing is sent for a mistyped code";
    // Past the screen's first frames, which take no button.
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount > 12; }));
    const int32_t pressed = app().scene->frameCount;
    Platform::SetKey(Key::X, true);
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount > pressed + 5; }));
    Platform::SetKey(Key::X, false);
    EXPECT_TRUE(SceneIs<Scene::JoinScreen>());
    Type({"", 64, false});
    Type({good, 0, true});
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::NetLobby>(); }));
    ASSERT_NO_FATAL_FAILURE(UntilPlaying());
    EXPECT_NE(ReadLog().find("net: Connected via LAN 127.0.0.1:" + std::to_string(remote->port())),
              std::string::npos)
        << ReadLog();
}

// Button 2 on the join screen's empty field goes back to the title, with no session.
TEST_F(NetPlayTest, ButtonTwoLeavesAnEmptyJoinScreen) {
    WriteIni(kNoOutreach);
    Framework::LaunchOptions o;
    o.join = true;
    Launch(o);
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::JoinScreen>(); }));
    ASSERT_TRUE(PassUntil([&] { return app().scene->frameCount > 10; }));
    Platform::SetKey(Key::X, true);
    ASSERT_TRUE(PassUntil([&] { return SceneIs<Scene::Title>(); }));
    Platform::SetKey(Key::X, false);
    EXPECT_FALSE(netPlay->hasSession());
}

// A guest by code whose host never answers: its waiting screen shows its reply code, then, at
// most 15 s later on the session's clock, what the players can do, naming the host's port (from
// the invite); and it still waits for the host. Setting a TURN relay is advised only when the
// invite carried none (and none is configured here).
class NetGuestAdviceTest : public NetPlayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NetGuestAdviceTest, AGuestWithNoWayInIsShownWhatToDoAndWaitsOn) {
    const bool hostRelay = GetParam();
    WriteIni(kNoOutreach + "[Debug]\nLog=1\n");
    std::string error;
    // Listens, but is never asked to answer.
    const std::unique_ptr<Net::Session> silent = Net::Session::Host(0, "", error);
    ASSERT_TRUE(silent) << error;
    // A public endpoint too: a LAN-only invite leads to no reply code.
    Net::Code invite;
    invite.lan = {0x7F000001};
    invite.lanPort = uint16_t(silent->port());
    invite.hasStun = true;
    invite.stun = {0x7F000001, uint16_t(silent->port())};
    invite.hasRelay = hostRelay;
    invite.relay = {0x7F000001, 11};
    Harness::SteppedClock clock(100000);
    uint32_t clockMs = 100000, replyAt = 0;
    Framework::LaunchOptions o;
    o.join = true;
    o.joinHost = Net::EncodeCode(invite);
    Launch(o);
    const std::string advice = "まだつながりません。ホストが入力済みなら次を:";
    const std::string port =
        "・ホストのルーターでUDP " + std::to_string(silent->port()) + " を開放";
    bool seen = false, relayAdvised = false;
    ASSERT_TRUE(PassUntil(
        [&] {
            clock.Set(clockMs += 20);
            if (!replyAt && netPlay->hasSession())
                for (const Net::Report& r : netPlay->session().reports())
                    if (r.step == Net::Step::NeedReply) replyAt = clockMs;
            seen =
                rec.FindText(advice) && rec.FindText(port) && rec.FindText("・二人で同じVPNに入る");
            relayAdvised = rec.FindText(kSetARelay) != nullptr;
            rec.Clear();
            return seen || (replyAt && clockMs - replyAt > 20000);
        },
        60000));
    ASSERT_NE(replyAt, 0u);
    EXPECT_TRUE(seen);
    EXPECT_EQ(relayAdvised, !hostRelay);
    EXPECT_LE(clockMs - replyAt, 15000u);
    EXPECT_EQ(netPlay->session().phase(), Net::Phase::Connecting);
    EXPECT_TRUE(SceneIs<Scene::NetLobby>());
    EXPECT_NE(ReadLog().find("net: Not through yet. If the host typed your code, try: - forward "
                             "UDP port " +
                             std::to_string(silent->port())),
              std::string::npos)
        << ReadLog();
}

INSTANTIATE_TEST_SUITE_P(Relays, NetGuestAdviceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "TheHostsRelayInTheInvite" : "NoRelay";
                         });

// --join with one word: a word a code could be (one with a digit, as nearly every code and
// every half of one has, or one of a code's length) is refused as a mistyped code, never looked
// up as a host's name; a name with no digit is a host's.
TEST_F(NetPlayTest, AJoinWordWithADigitIsTakenAsACodeNotAHostName) {
    WriteIni(kNoOutreach);
    const std::pair<const char*, bool> cases[] = {
        {"7KQ2M", true}, {"7kq2m-x9", true}, {"ABCDEFGHJKM", true}, {"localhost", false}};
    for (const auto& [word, code] : cases) {
        Framework::LaunchOptions o;
        o.join = true;
        o.joinHost = word;
        o.port = 47199;
        std::string error;
        const std::unique_ptr<NetPlay> net = NetPlay::Start(o, error);
        EXPECT_EQ(net == nullptr, code) << word << ": " << error;
        if (code) {
            EXPECT_NE(error.find("is no invite code"), std::string::npos) << error;
        }
    }
}

// The host's waiting screen: with no router asked and no STUN server, its invite code (of LAN
// addresses, on the clipboard and in the log) and the line that says only LAN players can
// come; the guest's reply code typed there starts the punching.
TEST_F(NetPlayTest, TheHostShowsItsInviteAndTakesAReplyCode) {
    HostGame("[Debug]\nLog=1\n", "", false);
    ASSERT_TRUE(PassUntil([&] { return !netPlay->session().invite().empty(); }));
    const std::string invite = netPlay->session().invite();
    EXPECT_TRUE(SeenUntil("招待コード: " + invite, [] { return false; }));
    EXPECT_TRUE(SeenUntil("LAN専用：ルーターも公開アドレスも不明", [] { return false; }));
    EXPECT_TRUE(SeenUntil("観戦用UDP " + std::to_string(netPlay->session().port() + 1) +
                              " は未開放：外からは観戦できません",
                          [] { return false; }));
    EXPECT_EQ(Platform::ClipboardText(), invite);
    EXPECT_NE(ReadLog().find("invite " + invite + "\n"), std::string::npos) << ReadLog();
    Net::Code reply;
    reply.reply = true;
    reply.hasStun = true;
    reply.stun = {0x7F000001, 9};
    Type({invite, 0, true});
    EXPECT_TRUE(SeenUntil("招待コードです。相手の返信コードを入力", [] { return false; }));
    Type({"", 64, false});
    Type({Net::EncodeCode(reply), 0, true});
    EXPECT_TRUE(SeenUntil("相手へ穴あけ中: 127.0.0.1:9", [] { return false; }));
}

// The longest the host's waiting screen gets: punching that came to nothing with a guest whose
// router is in the way and no relay on either side, the advice in full (six lines) with
// everything before it, and the field for another reply code: every line is there, no line
// runs into the next, and all of it ends above the keys' line.
TEST_F(NetPlayTest, TheHostsWholeAdviceFitsAboveTheKeysLine) {
    Harness::SteppedClock clock(100000);
    uint32_t clockMs = 100000;
    HostGame("", "", false);
    ASSERT_TRUE(PassUntil([&] { return !netPlay->session().invite().empty(); }));
    Net::Code reply;
    reply.reply = true;
    reply.hasStun = true;
    reply.stun = {0x7F000001, 9};
    reply.dependent = true;
    Type({Net::EncodeCode(reply), 0, true});
    const std::string port = std::to_string(netPlay->session().port());
    const std::vector<std::string> advice = {
        "つながりません。次のどれかを試してください:",
        "原因: ゲストのルーター（宛先ごとに別ポート）",
        "・ホストのルーターでUDP " + port + " を開放",
        "・またはゲストがホストになり、そのルーターでUDP " + port + " を開放",
        kSetARelay,
        "・二人で同じVPNに入る",
    };
    ASSERT_TRUE(PassUntil([&] {
        clock.Set(clockMs += 50);
        const bool all = std::all_of(advice.begin(), advice.end(),
                                     [&](const std::string& a) { return rec.FindText(a); });
        if (!all) rec.Clear();
        return all;
    }));
    const Harness::TextDraw* keys = rec.FindText("ボタン２：やめる");
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(rec.FindText("招待コード: " + netPlay->session().invite()), nullptr);
    ASSERT_NE(rec.FindText("返信コードを聞いたら入力（Ctrl+V可）:"), nullptr);
    int lowest = 0;
    std::vector<int> rows;
    for (const Harness::TextDraw& d : rec.texts) {
        if (&d != keys && d.y > 40) lowest = std::max(lowest, d.y);
        if (d.x == 64 && d.y > 40) rows.push_back(d.y);
    }
    // The field's line and the line below it, where a refusal would go.
    EXPECT_LE(lowest + 24 + 16, keys->y);
    // Unifont's glyphs are 16 px high.
    std::sort(rows.begin(), rows.end());
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i] - rows[i - 1], 16) << rows[i];
}

// The relay's line in the host's advice: a TURN relay is worth setting only when neither side
// had one to try. With the guest's relayed address in its reply code the relay was tried; with
// one configured here that never answered, the screen says so itself (and setting one is no
// advice).
struct RelayAdviceCase {
    const char* name;
    const char* ini;        ///< this side's settings
    bool guestRelay;        ///< the reply code carries a relayed address
    bool advised;           ///< the line that says to set a relay is shown
    const char* relayLine;  ///< the relay's own step line on the screen, or ""
};
class NetRelayAdviceTest : public NetPlayTest,
                           public ::testing::WithParamInterface<RelayAdviceCase> {};

TEST_P(NetRelayAdviceTest, TheRelayIsAdvisedOnlyWhereNoneWasTried) {
    const RelayAdviceCase& c = GetParam();
    Harness::SteppedClock clock(100000);
    uint32_t clockMs = 100000;
    HostGame(c.ini, "", false);
    ASSERT_TRUE(PassUntil([&] {
        clock.Set(clockMs += 50);
        return !netPlay->session().invite().empty();
    }));
    Net::Code reply;
    reply.reply = true;
    reply.hasStun = true;
    reply.stun = {0x7F000001, 9};
    reply.hasRelay = c.guestRelay;
    reply.relay = {0x7F000001, 11};
    Type({Net::EncodeCode(reply), 0, true});
    const std::string vpn = "・二人で同じVPNに入る";
    ASSERT_TRUE(PassUntil([&] {
        clock.Set(clockMs += 50);
        const bool all = rec.FindText(vpn) && (!*c.relayLine || rec.FindText(c.relayLine));
        if (!all) rec.Clear();
        return all;
    }));
    EXPECT_EQ(rec.FindText(kSetARelay) != nullptr, c.advised);
}

INSTANTIATE_TEST_SUITE_P(
    Relays, NetRelayAdviceTest,
    ::testing::Values(RelayAdviceCase{"NoneOnEitherSide", "", false, true, ""},
                      RelayAdviceCase{"TheGuestsInItsReply", "", true, false, ""},
                      // Nothing listens on the discard port: the relay never answers.
                      RelayAdviceCase{"OursSilent", "[Net]\nTurn=127.0.0.1:9\n", false, false,
                                      "TURNの応答なし: 127.0.0.1:9"}),
    [](const ::testing::TestParamInfo<RelayAdviceCase>& p) { return p.param.name; });

// The whole program: Escape during a session quits it, and the other machine hears of it. The
// session ended, this machine says how it went, as at any other end.
TEST_F(NetPlayTest, EscapeQuitsAndTheOtherMachineHearsIt) {
    WriteIni("[Draw]\nHardware=0\n[Debug]\nLog=1\n");
    std::string error;
    remote = Net::Session::Host(0, Scene::BuildIdentity(), error);
    ASSERT_TRUE(remote) << error;
    remote->SetRules(HostRules());
    Framework::LaunchOptions o;
    o.joinHost = "127.0.0.1";
    o.port = remote->port();
    std::unique_ptr<NetPlay> net = NetPlay::Start(o, error);
    ASSERT_TRUE(net) << error;
    app().netPlay = net.release();
    remoteInput = [](uint32_t f) { return ConfirmRulesThen(f, 0); };
    // Between passes of Run()'s own loop: the other machine, and Escape once at select.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    Platform::GetHooks().sleep = [&](int ms) {
        now += ms;
        remote->Poll();
        RemotePlays();
        Platform::SetKey(Key::Escape,
                         SceneIs<Scene::Select>() || std::chrono::steady_clock::now() > deadline);
    };
    EXPECT_EQ(Run(), 0);
    Platform::SetKey(Key::Escape, false);
    for (int i = 0; i < 1000 && remote->phase() != Net::Phase::Ended; ++i) remote->Poll(1);
    EXPECT_EQ(remote->end(), Net::End::PeerQuit);
    const std::string log = ReadLog();
    const size_t line = log.find("net: frames ");
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.find("net: frames ", line + 1), std::string::npos) << "once\n" << log;
}

}  // namespace

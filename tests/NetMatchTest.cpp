// Two real game processes (tests/peer/NetPeer.cpp) play whole matches against each other over
// 127.0.0.1, directly or through the relay, headless, each with a scripted player. They run in
// real time as far as the network goes (their loops' clocks are their own), so these tests wait
// on the processes' output, bounded by deadlines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"
#include "net/Relay.h"
#include "net/Watch.h"
#include "scene/ReplayFile.h"

namespace {

using Clock = std::chrono::steady_clock;
using Harness::Process;
namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class NetMatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/game-net-XXXXXX";
        root = mkdtemp(pattern);
        hostDir = root + "/host";
        guestDir = root + "/guest";
        fs::create_directories(hostDir);
        fs::create_directories(guestDir);
    }
    void TearDown() override {
        host.reset();
        guest.reset();
        relay.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static void WriteIni(const std::string& dir, const std::string& text) {
        // The software renderer, no vertical sync, no synthesiser: less work on a shared machine.
        std::ofstream(dir + "/Game.ini", std::ios::binary)
            << "[Draw]\nHardware=0\nFpsControl=0\n[Sound]\nBgm=0\nSe=0\n"
            // Nothing outside this machine: no router asked, no STUN server.
            << "[Net]\nPortMapping=0\nStun=\n"
            << text;
    }
    // Both machines, the guest through the relay when `link` is given; on the real clock when
    // `realTime`, with `guestExtra` for the guest's peer.
    void Start(const Net::Relay::Link* link = nullptr, bool realTime = false,
               const std::vector<std::string>& guestExtra = {}) {
        const std::vector<std::string> clock =
            realTime ? std::vector<std::string>{"--real-time"} : std::vector<std::string>{};
        std::vector<std::string> hostArgs = {hostDir, "--host"};
        hostArgs.insert(hostArgs.end(), clock.begin(), clock.end());
        host = std::make_unique<Process>(NET_PEER_PATH, hostArgs);
        std::smatch m;
        std::string out;
        ASSERT_TRUE(Await([&] {
            out = host->output();
            return std::regex_search(out, m, std::regex("port (\\d+)\n"));
        })) << host->output();
        int port = std::stoi(m[1]);
        if (link) {
            std::string error;
            relay = Net::Relay::Open(port, 2024, error);
            ASSERT_TRUE(relay) << error;
            relay->SetLink(*link);
            port = relay->port();
            // As on a real network, the guest hears of the host one one-way latency later.
            const auto heard = Clock::now() + std::chrono::milliseconds(link->delayMs);
            Await([&] { return Clock::now() >= heard; });
        }
        std::vector<std::string> guestArgs = {guestDir, "--join", std::to_string(port)};
        guestArgs.insert(guestArgs.end(), clock.begin(), clock.end());
        guestArgs.insert(guestArgs.end(), guestExtra.begin(), guestExtra.end());
        guest = std::make_unique<Process>(NET_PEER_PATH, guestArgs);
    }
    // How long a whole match may take before the test calls it stuck: a guard against a hang,
    // not a measure (a sanitized build on a busy machine plays a five-win match in minutes).
    static constexpr int kWholeMatchMs = 600000;
    // Waits on the processes' output (and runs the relay) until `done` or the deadline.
    bool Await(const std::function<bool()>& done, int deadlineMs = 60000) {
        const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
        while (!done()) {
            if (Clock::now() > end) return false;
            if (relay) {
                relay->Poll(1);
            } else {
                std::vector<pollfd> fds;
                for (Process* p : {host.get(), guest.get()})
                    if (p) fds.push_back({p->fd(), POLLIN, 0});
                poll(fds.data(), fds.size(), 5);
            }
        }
        return true;
    }
    bool BothExited() { return host->Exit() != -1 && guest->Exit() != -1; }
    // The "frame N state X" lines of a machine's log, by frame.
    static std::map<int, std::string> Checksums(const std::string& dir) {
        std::map<int, std::string> found;
        const std::string log = ReadFile(dir + "/Log.txt");
        const std::regex line("frame (\\d+) state ([0-9A-F]{8})");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line);
             it != std::sregex_iterator(); ++it)
            found[std::stoi((*it)[1])] = (*it)[2];
        return found;
    }
    // The whole match, from the rules screen to the rules screen and out: both machines agree
    // at every exchange, saw the gallery throw and the roof break, and end the same way.
    void ExpectAWholeMatch() {
        ASSERT_TRUE(Await([&] { return BothExited(); }, kWholeMatchMs))
            << "host:\n"
            << host->output() << "\nguest:\n"
            << guest->output();
        for (Process* p : {host.get(), guest.get()}) {
            EXPECT_EQ(p->Exit(), 0) << p->output();
            const std::string& out = p->output();
            EXPECT_NE(out.find("scene GamePlay"), std::string::npos) << out;
            EXPECT_NE(out.find("cushion thrown"), std::string::npos) << out;
            EXPECT_NE(out.find("roof broken"), std::string::npos) << out;
            EXPECT_NE(out.find("net: the session is over"), std::string::npos) << out;
            EXPECT_EQ(out.find("drifted apart"), std::string::npos) << out;
        }
        // Every checksum both machines confirmed agrees. A checksum is confirmed once every input
        // before its frame is known, so the one side may have confirmed the last one taken
        // before the session ended and the other not: at most that one is left out.
        const auto h = Checksums(hostDir), g = Checksums(guestDir);
        EXPECT_GE(h.size(), 8u);
        size_t common = 0;
        for (const auto& [frame, value] : h) {
            const auto other = g.find(frame);
            if (other == g.end()) continue;
            ++common;
            EXPECT_EQ(value, other->second) << "frame " << frame;
        }
        EXPECT_GE(common + 1, std::max(h.size(), g.size()))
            << h.size() << " and " << g.size() << " checksums, " << common << " in common";
        ExpectOneReplayOnEach();
    }
    // Each machine saved the match, both files hold the same match, and the host's, played
    // back, writes the state lines the match wrote.
    void ExpectOneReplayOnEach() {
        Scene::Replay replays[2];
        const std::string dirs[2] = {hostDir, guestDir};
        for (int k = 0; k < 2; ++k) {
            std::vector<fs::path> files;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(dirs[k] + "/replays", ec))
                files.push_back(e.path());
            ASSERT_EQ(files.size(), 1u) << dirs[k];
            std::string error;
            ASSERT_TRUE(Scene::DecodeReplay(ReadFile(files[0]), replays[k], error)) << error;
        }
        EXPECT_EQ(replays[0].seed, replays[1].seed);
        EXPECT_EQ(replays[0].firstFrame, replays[1].firstFrame);
        EXPECT_EQ(replays[0].win, replays[1].win);
        EXPECT_EQ(replays[0].columns[1], replays[1].columns[1]);
        EXPECT_GT(replays[0].inputs.size(), 600u);
        EXPECT_EQ(replays[0].inputs, replays[1].inputs);

        const std::string watchDir = root + "/watch";
        fs::create_directories(watchDir);
        WriteIni(watchDir, "[Debug]\nLog=1\n");
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(hostDir + "/replays"))
            files.push_back(e.path());
        Process replay(NET_PEER_PATH, {watchDir, "--replay", files[0]});
        ASSERT_TRUE(Await(
            [&] {
                replay.Read();
                return replay.Exit() != -1;
            },
            kWholeMatchMs))
            << replay.output();
        EXPECT_EQ(replay.Exit(), 0) << replay.output();
        std::map<int, std::string> played = Checksums(hostDir), replayed = Checksums(watchDir);
        const int first = replays[0].firstFrame;
        const int last = first + int(replays[0].inputs.size());
        for (auto it = played.begin(); it != played.end();)
            it = it->first < first || it->first >= last ? played.erase(it) : std::next(it);
        EXPECT_GE(played.size(), 5u);
        // The match confirmed each of its lines; the replay may also write the one the session
        // ended before confirming.
        for (const auto& [frame, value] : played) EXPECT_EQ(replayed[frame], value) << frame;
        EXPECT_LE(replayed.size(), played.size() + 1);
    }

    std::string root, hostDir, guestDir;
    std::unique_ptr<Process> host, guest;
    std::unique_ptr<Net::Relay> relay;
};

const char* kHostRules = "[Game]\nWin=1\nGallery=1\nRoof=0\n[Debug]\nLog=1\n";
const char* kGuestOwn = "[Game]\nWin=7\nGallery=0\nRoof=3\n[Draw]\nHalfDraw=1\n[Debug]\nLog=1\n";

TEST_F(NetMatchTest, AWholeMatchEndsWithTheSameStateOnBothMachines) {
    WriteIni(hostDir, "[Game]\nWin=2\nGallery=1\nRoof=0\n[Debug]\nLog=1\n");
    WriteIni(guestDir, kGuestOwn);
    const std::string guestIni = ReadFile(guestDir + "/Game.ini");
    Start();
    ExpectAWholeMatch();
    EXPECT_EQ(ReadFile(guestDir + "/Game.ini"), guestIni);
    // The host saved its rules on "決定", as it does alone.
    const std::string hostIni = ReadFile(hostDir + "/Game.ini");
    EXPECT_NE(hostIni.find("Win=2"), std::string::npos) << hostIni;
    EXPECT_NE(hostIni.find("Gallery=1"), std::string::npos) << hostIni;
}

TEST_F(NetMatchTest, ABadNetworkNeverMakesTheMachinesDisagree) {
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    const Net::Relay::Link link{40, 15, 0.05};
    Start(&link);
    ExpectAWholeMatch();
    EXPECT_GT(relay->counts().dropped, 0u);
    EXPECT_GT(relay->counts().overtaken, 0u);
    // The local delay follows the round trip the host measured, whatever the load made of it:
    // half of it in frames of 16.7 ms, rounded up, plus one, less the 3 frames guessing hides,
    // 0 to 3; the same on both sides. 40 ms each way less 15 of jitter is at least 50 ms there
    // and back.
    std::smatch h, g;
    const std::string hostOut = host->output(), guestOut = guest->output();
    ASSERT_TRUE(std::regex_search(hostOut, h,
                                  std::regex("round trip (\\d+) ms, input delay (\\d+) frames")))
        << hostOut;
    ASSERT_TRUE(std::regex_search(guestOut, g, std::regex("input delay (\\d+) frames")))
        << guestOut;
    const int rtt = std::stoi(h[1]), delay = std::stoi(h[2]);
    EXPECT_GE(rtt, 50);
    EXPECT_EQ(delay, std::clamp(int(std::ceil(rtt / 2.0 / 16.7)) + 1 - 3, 0, 3)) << rtt << " ms";
    EXPECT_EQ(std::stoi(g[1]), delay);
}

TEST_F(NetMatchTest, TenSecondsOfThirtyPercentLossAreSurvived) {
    // Five wins: guessing keeps a match going through the loss, so it must be long enough to
    // outlast it.
    WriteIni(hostDir, "[Game]\nWin=4\nGallery=1\nRoof=0\n[Debug]\nLog=1\n");
    WriteIni(guestDir, kGuestOwn);
    const Net::Relay::Link good{20, 5, 0.0};
    Start(&good);
    ASSERT_TRUE(Await([&] { return guest->Saw("scene Select"); })) << guest->output();
    relay->SetLink({20, 5, 0.30});
    Await([&] { return BothExited(); }, 10000);
    for (Process* p : {host.get(), guest.get()}) {
        EXPECT_EQ(p->Exit(), -1) << "the match outlasts the bad spell";
        EXPECT_EQ(p->output().find("net: the session is over"), std::string::npos) << p->output();
    }
    relay->SetLink(good);
    ExpectAWholeMatch();
}

// A whole match through the relay at round trips of 0 to 240 ms, with jitter that reorders
// datagrams and 2 % lost: the machines agree at every checksum, and each closes its session
// with a line saying how it went, no rollback longer than 8 frames.
class NetRoundTripTest : public NetMatchTest, public ::testing::WithParamInterface<int> {};

TEST_P(NetRoundTripTest, TheMachinesAgreeAndSayHowItWent) {
    const int rtt = GetParam();
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    const Net::Relay::Link link{rtt / 2, rtt / 8, 0.02};
    Start(&link);
    ExpectAWholeMatch();
    for (const std::string& dir : {hostDir, guestDir}) {
        const std::string log = ReadFile(dir + "/Log.txt");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            log, m, std::regex("net: frames (\\d+) waited (\\d+) rollbacks (\\d+) longest (\\d+)")))
            << log;
        EXPECT_GT(std::stoi(m[1]), 600) << dir;
        EXPECT_LE(std::stoi(m[4]), 8) << dir;
    }
}

INSTANTIATE_TEST_SUITE_P(RoundTrip, NetRoundTripTest, ::testing::Values(0, 80, 160, 240),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::to_string(i.param) + "ms";
                         });

// On the real clock through the relay at 80 ms round trip with 2 % loss, as two friends play:
// each machine plays its own input at once and guesses the other's, so neither ever holds every
// input of the frame it has just played. When the host leaves the rules screen after the match,
// the session still ends on both machines, in the same state, each saying how it went.
TEST_F(NetMatchTest, OnTheRealClockTheMatchEndsOnBothMachinesAlike) {
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    const Net::Relay::Link link{40, 5, 0.02};
    Start(&link, true);
    // A five-second bout or two at the game's pace, and a few seconds on the screens between.
    ASSERT_TRUE(Await([&] { return BothExited(); }, 120000)) << "host:\n"
                                                             << host->output() << "\nguest:\n"
                                                             << guest->output();
    ExpectAWholeMatch();
    for (Process* p : {host.get(), guest.get()}) {
        // Over as soon as the frames that led to the title are known on both sides: a few
        // frames of latency, not the many more the two would play on the title meanwhile.
        const std::string& out = p->output();
        const size_t over = out.find("net: the session is over");
        ASSERT_NE(over, std::string::npos) << out;
        // A machine running behind may hear that the session is over (the other machine saw the
        // way to the title settled) before it reaches the title itself: nothing played there.
        const size_t title = out.rfind("scene Title", over);
        if (title == std::string::npos || title != out.rfind("scene ", over)) continue;
        int frames = 0;
        for (size_t at = out.find("tick ", title); at < over; at = out.find("tick ", at + 1))
            ++frames;
        EXPECT_LE(frames, 30) << "frames played on the title before the session ended\n" << out;
    }
    for (const std::string& dir : {hostDir, guestDir}) {
        const std::string log = ReadFile(dir + "/Log.txt");
        EXPECT_NE(log.find("net: frames "), std::string::npos) << log;
    }
}

// The session frame each machine played last by each moment of its monotonic clock (the same
// clock in every process of this machine), from its "tick F MS" lines.
std::map<long long, int> Ticks(const std::string& out) {
    std::map<long long, int> ticks;
    const std::regex line("tick (\\d+) (\\d+)\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
        ticks[std::stoll((*it)[2])] = std::stoi((*it)[1]);
    return ticks;
}
int FrameAt(const std::map<long long, int>& ticks, long long ms) {
    auto it = ticks.upper_bound(ms);
    return it == ticks.begin() ? 0 : std::prev(it)->second;
}

// Time synchronisation, on the real clock through the relay at 80 ms round trip: the guest,
// starting one one-way latency late as it hears of play, also stalls for a quarter of a second
// early on (a busy moment of its machine) and falls 15 frames behind in time. Each machine tells
// the other how far ahead it runs and the one ahead slows down: 10 s into play, the two
// machines' frame numbers at the same moment differ by no more than the one-way latency in
// frames (40 ms, 2.4 frames).
TEST_F(NetMatchTest, TheMachineAheadSlowsDownUntilBothAreEven) {
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    const Net::Relay::Link link{40, 5, 0.02};
    Start(&link, true);
    ASSERT_TRUE(Await([&] { return guest->Saw("tick 120 "); })) << guest->output();
    guest->Signal(SIGSTOP);
    const auto resume = Clock::now() + std::chrono::milliseconds(250);
    Await([&] { return Clock::now() >= resume; });
    guest->Signal(SIGCONT);
    std::map<long long, int> h, g;
    long long at = 0;
    ASSERT_TRUE(Await(
        [&] {
            h = Ticks(host->output());
            g = Ticks(guest->output());
            at = h.empty() ? 0 : h.begin()->first + 10000;
            return !h.empty() && !g.empty() && h.rbegin()->first > at && g.rbegin()->first > at;
        },
        40000))
        << host->output() << guest->output();
    const int hostFrame = FrameAt(h, at), guestFrame = FrameAt(g, at);
    EXPECT_GT(hostFrame, 300) << "the match plays on";
    // Even means even at 60 frames a second; a machine that cannot keep up with the clock at all
    // (a sanitized build on a busy machine) falls behind for want of time, not of step.
    if (std::max(hostFrame, guestFrame) < 540)
        GTEST_SKIP() << "this machine played " << std::max(hostFrame, guestFrame)
                     << " frames in 10 s, too slow to tell whether the two keep in step";
    EXPECT_LE(std::abs(hostFrame - guestFrame), 40 / 16.7)
        << "host " << hostFrame << ", guest " << guestFrame;
}

// Two real processes on the real clock through the relay at 80 ms round trip, the guest a slow
// machine for a while: from its frame 300 to 360 every frame costs it 100 ms (six frames' time)
// of processor. The host follows it instead of outrunning it, and its player is told the other
// machine is falling behind, until the guest keeps the pace again; the two still agree at every
// checksum of the match. (How evenly they play is measured in bench/.)
TEST_F(NetMatchTest, AMachineThatFallsBehindIsFollowedAndItsOpponentIsTold) {
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    const Net::Relay::Link link{40, 5, 0.02};
    Start(&link, true, {"--frame-cost", "100:300:360"});
    ExpectAWholeMatch();
    const std::string out = host->output();
    const size_t told = out.find("notice peer");
    ASSERT_NE(told, std::string::npos) << out;
    EXPECT_NE(out.find("notice none", told), std::string::npos) << "the notice goes\n" << out;
}

// Killing either machine in the middle of a bout: the other ends the session within six
// seconds, goes to its title (the host by way of its waiting screen, where its player gives up
// hosting) and quits normally; no settings lost, the guest's untouched.
class NetKillTest : public NetMatchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NetKillTest, TheSurvivorCarriesOnAlone) {
    const bool killHost = GetParam();
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    const std::string guestIni = ReadFile(guestDir + "/Game.ini");
    Start();
    Process& victim = killHost ? *host : *guest;
    Process& survivor = killHost ? *guest : *host;
    ASSERT_TRUE(Await([&] { return survivor.Saw("scene GamePlay"); })) << survivor.output();
    victim.Kill();
    const auto t0 = Clock::now();
    ASSERT_TRUE(Await([&] { return survivor.Saw("net: the other machine fell silent"); }, 10000))
        << survivor.output();
    EXPECT_LE(Clock::now() - t0, std::chrono::seconds(6));
    ASSERT_TRUE(Await([&] { return survivor.Exit() != -1; }, 20000)) << survivor.output();
    EXPECT_EQ(survivor.Exit(), 0);
    const std::string out = survivor.output();
    EXPECT_NE(out.find("scene Title", out.find("fell silent")), std::string::npos) << out;
    if (!killHost) {
        EXPECT_NE(out.find("scene NetLobby", out.find("fell silent")), std::string::npos)
            << "the host waits for the next guest first\n"
            << out;
    }
    EXPECT_EQ(ReadFile(guestDir + "/Game.ini"), guestIni);
    const std::string hostIni = ReadFile(hostDir + "/Game.ini");
    EXPECT_NE(hostIni.find("Win=1"), std::string::npos) << hostIni;
    EXPECT_NE(hostIni.find("Hardware=0"), std::string::npos) << hostIni;
}

INSTANTIATE_TEST_SUITE_P(Either, NetKillTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& which) {
                             return which.param ? "Host" : "Guest";
                         });

// The real program: a --join address that cannot be found, or a port already taken, is one line
// and exit code 2, at once, before any window.
TEST(NetCommandLineTest, ABadAddressOrABusyPortFailsFast) {
    std::string error;
    auto relay = Net::Relay::Open(1, 1, error);  // holds a UDP port on 127.0.0.1
    ASSERT_TRUE(relay) << error;
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    std::vector<Case> cases = {{{"--join", "no-such-host.invalid"}, "no-such-host.invalid"},
                               {{"--join", "no-such-host.invalid:5000"}, "no-such-host.invalid"},
                               {{"--host", std::to_string(relay->port())}, "in use"},
                               {{"--join", "::1"}, "only IPv4 is supported"},
                               {{"--join", "[::1]:47100"}, "only IPv4 is supported"},
                               {{"--join", "fe80::1%lo"}, "only IPv4 is supported"}};
    // A low port as an ordinary user (the test drops root's rights for the game), where the
    // system keeps low ports for the administrator.
    int unprivilegedFrom = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> unprivilegedFrom;
    const std::string low = "ports below 1024 need administrator privileges";
    if (unprivilegedFrom > 80 && geteuid() == 0)
        cases.push_back(
            {{"--reuid=65534", "--regid=65534", "--clear-groups", GAME_PATH, "--host", "80"}, low});
    else if (unprivilegedFrom > 80)
        cases.push_back({{"--host", "80"}, low});
    for (const Case& c : cases) {
        const auto t0 = Clock::now();
        const bool asUser = c.args[0].rfind("--reuid", 0) == 0;
        Process game(asUser ? "/usr/bin/setpriv" : GAME_PATH, c.args);
        while (game.Exit() == -1 && Clock::now() - t0 < std::chrono::seconds(10)) {
            pollfd fd{game.fd(), POLLIN, 0};
            poll(&fd, 1, 5);
            game.Read();
        }
        EXPECT_EQ(game.Exit(), 2) << c.args[0];
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
        const std::string out = game.output();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

}  // namespace

namespace {

// Spectators: a third process watches through the relay (a bad link) from the middle of the
// match; it catches up and writes the state lines the players wrote.
class NetWatchTest : public NetMatchTest {
  protected:
    // The host and guest, then a watcher through the relay once the first bout is on.
    std::unique_ptr<Process> StartWatching(const Net::Relay::Link& link) {
        Start();
        std::smatch m;
        const std::string out = host->output();
        std::regex_search(out, m, std::regex("port (\\d+)\n"));
        const int port = std::stoi(m[1]);
        EXPECT_TRUE(Await([&] { return host->Saw("scene GamePlay"); })) << host->output();
        std::string error;
        relay = Net::Relay::Open(port + Net::kSpectatePortOffset, 77, error);
        EXPECT_TRUE(relay) << error;
        relay->SetLink(link);
        fs::create_directories(root + "/watch");
        WriteIni(root + "/watch", "[Debug]\nLog=1\n");
        return std::make_unique<Process>(
            NET_PEER_PATH,
            std::vector<std::string>{root + "/watch", "--watch", std::to_string(relay->port())});
    }
    // The longest real time one of the host's frames took, as it printed.
    int LongestFrameMs() {
        std::smatch m;
        const std::string out = host->output();
        if (!std::regex_search(out, m, std::regex("longest frame (\\d+) ms"))) return -1;
        return std::stoi(m[1]);
    }
};

TEST_F(NetWatchTest, AWatcherJoiningMidMatchSeesTheChecksumsThePlayersSaw) {
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    std::unique_ptr<Process> watcher = StartWatching({30, 10, 0.05});
    ASSERT_TRUE(Await([&] { return BothExited() && watcher->Exit() != -1; }, kWholeMatchMs))
        << "host:\n"
        << host->output() << "\nwatcher:\n"
        << watcher->output();
    EXPECT_EQ(watcher->Exit(), 0) << watcher->output();
    EXPECT_TRUE(watcher->Saw("watching")) << watcher->output();
    const auto h = Checksums(hostDir), g = Checksums(guestDir), w = Checksums(root + "/watch");
    EXPECT_EQ(h, g);
    // Every line the watcher wrote is the players' line of that frame, from the match's start
    // (before it came) to its end.
    ASSERT_GE(w.size(), 8u) << watcher->output();
    for (const auto& [frame, state] : w) {
        ASSERT_TRUE(h.count(frame)) << "frame " << frame;
        EXPECT_EQ(state, h.at(frame)) << "frame " << frame;
    }
    // The first line the watcher wrote is the match's first (the watcher came during a bout).
    std::vector<std::string> replays;
    for (const auto& e : fs::directory_iterator(hostDir + "/replays")) replays.push_back(e.path());
    ASSERT_EQ(replays.size(), 1u);
    Scene::Replay replay;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(ReadFile(replays[0]), replay, error)) << error;
    EXPECT_LT(w.begin()->first, replay.firstFrame + 60);
    int matchLines = 0;
    for (const auto& [frame, state] : h)
        matchLines += frame >= w.begin()->first && frame <= w.rbegin()->first;
    EXPECT_EQ(int(w.size()), matchLines) << "the watcher played the whole match";
    // To its last frame, the host having said it was the last.
    EXPECT_NE(ReadFile(root + "/watch/Log.txt")
                  .find("watch: the match was watched to its end, " +
                        std::to_string(replay.inputs.size()) + " frames"),
              std::string::npos)
        << replay.inputs.size() << " frames:\n"
        << ReadFile(root + "/watch/Log.txt");
    const std::string hostLog = ReadFile(hostDir + "/Log.txt");
    EXPECT_NE(hostLog.find("spectators: one came (1 watching)"), std::string::npos) << hostLog;
}

// A watcher who comes while the host still waits for its guest is taken at once and waits
// with the host; when the guest comes it watches the whole match.
TEST_F(NetWatchTest, AWatcherBeforeTheGuestWaitsForTheMatch) {
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    host = std::make_unique<Process>(NET_PEER_PATH, std::vector<std::string>{hostDir, "--host"});
    std::smatch m;
    std::string out;
    ASSERT_TRUE(Await([&] {
        out = host->output();
        return std::regex_search(out, m, std::regex("port (\\d+)\n"));
    })) << out;
    const int port = std::stoi(m[1]);
    fs::create_directories(root + "/watch");
    WriteIni(root + "/watch", "[Debug]\nLog=1\n");
    Process watcher(NET_PEER_PATH,
                    {root + "/watch", "--watch", std::to_string(port + Net::kSpectatePortOffset)});
    ASSERT_TRUE(Await([&] {
        return ReadFile(hostDir + "/Log.txt").find("spectators: one came (1 watching)") !=
                   std::string::npos ||
               watcher.Exit() != -1;
    })) << watcher.output();
    ASSERT_EQ(watcher.Exit(), -1) << "the watcher gave up:\n" << watcher.output();
    EXPECT_FALSE(watcher.Saw("watching")) << "no match yet";
    guest = std::make_unique<Process>(
        NET_PEER_PATH, std::vector<std::string>{guestDir, "--join", std::to_string(port)});
    ASSERT_TRUE(Await([&] { return BothExited() && watcher.Exit() != -1; }, kWholeMatchMs))
        << "host:\n"
        << host->output() << "\nwatcher:\n"
        << watcher.output();
    EXPECT_EQ(watcher.Exit(), 0) << watcher.output();
    const auto h = Checksums(hostDir), w = Checksums(root + "/watch");
    ASSERT_GE(w.size(), 8u) << watcher.output();
    EXPECT_TRUE(watcher.Saw("watching")) << watcher.output();
    for (const auto& [frame, state] : w)
        EXPECT_EQ(h.count(frame) ? h.at(frame) : "none", state) << "frame " << frame;
}

// A host that vanishes mid-match (its process killed) ends the watch in the middle of a bout:
// the watcher says the host left and ends cleanly, whatever it was holding, with the exit code
// of a watch cut short.
TEST_F(NetWatchTest, AWatcherWhoseHostVanishesEndsCleanly) {
    WriteIni(hostDir, kHostRules);
    WriteIni(guestDir, kGuestOwn);
    std::unique_ptr<Process> watcher = StartWatching({});
    ASSERT_TRUE(Await([&] { return watcher->Saw("watching"); })) << watcher->output();
    host->Kill();
    ASSERT_TRUE(Await([&] { return watcher->Exit() != -1; })) << watcher->output();
    EXPECT_EQ(watcher->Exit(), 1) << watcher->output();
    EXPECT_TRUE(watcher->Saw("watch: the host left before the match was over"))
        << watcher->output();
    EXPECT_TRUE(watcher->Saw("exit")) << watcher->output();
}

// A watcher that stops (its process stopped or killed) costs the players nothing: no frame of
// theirs waits for it, and the host drops it.
class NetWatcherGoneTest : public NetWatchTest, public ::testing::WithParamInterface<int> {};

TEST_P(NetWatcherGoneTest, ThePlayersNeverWaitForIt) {
    WriteIni(hostDir, "[Game]\nWin=2\nGallery=1\nRoof=0\n[Debug]\nLog=1\n");
    WriteIni(guestDir, kGuestOwn);
    std::unique_ptr<Process> watcher = StartWatching({});
    ASSERT_TRUE(Await([&] { return watcher->Saw("watching"); })) << watcher->output();
    watcher->Signal(GetParam());
    ASSERT_TRUE(Await([&] { return BothExited(); }, kWholeMatchMs)) << host->output();
    EXPECT_EQ(host->Exit(), 0) << host->output();
    EXPECT_EQ(Checksums(hostDir), Checksums(guestDir));
    const int longest = LongestFrameMs();
    EXPECT_GE(longest, 0) << host->output();
    // A net frame normally takes a few ms; a wait for the watcher would be seconds.
    EXPECT_LT(longest, 1500) << host->output();
    watcher->Kill();
}

INSTANTIATE_TEST_SUITE_P(StoppedOrKilled, NetWatcherGoneTest, ::testing::Values(SIGSTOP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& which) {
                             return which.param == SIGSTOP ? "Stopped" : "Killed";
                         });

}  // namespace

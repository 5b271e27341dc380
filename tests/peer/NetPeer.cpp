// One machine of a net-play match, for the tests that run two of them as processes: the real
// game (the program's own start-up, loop and net play) with a scripted player at the keyboard.
//
//   net_peer DIR --host            listen on a free port (Game.ini's with --host-port) and
//                                  print "port N"
//   net_peer DIR --join PORT       join 127.0.0.1:PORT
//   net_peer DIR --join CODE       join by an invite code
//   ... --real-time                (after either) the loop on the real clock, at the game's
//                                  pace, printing "tick F MS" as it plays session frame F (MS:
//                                  the machine's monotonic clock, as std::chrono::steady_clock),
//                                  every 60 frames "counts W R L" (the session's ms waited,
//                                  rollbacks, longest) and "notice N MS" whenever the notice of
//                                  a lagging session changes (none, peer or link)
//   ... --frame-cost MS[:FROM:TO]  (after either, real time) a slow machine: each pass that
//                                  plays a session frame (from FROM to TO when given) takes at
//                                  least MS ms, busy on the processor after the frame's own work
//   net_peer DIR --replay FILE     play a replay to its end, as the game does
//   net_peer DIR --watch PORT      watch the match of the host whose spectators' port is PORT
//                                  (through a relay, say), to the end of the match
//   net_peer DIR --watch CODE      watch by the host's invite code
//
// A host types the reply code once a file DIR/reply holds it, as its player would.
// DIR holds Game.ini and Log.txt. The loop's clock is injected (see main()) unless real. The player
// confirms the rules on the first visit of the rules screen and leaves it on the second; picks
// a wrestler; once the roof has come down, strikes in a rhythm of its own; confirms each verdict;
// back on the waiting screen after a session (a host whose guest went away), gives up hosting;
// and at the title, once the session is over, presses Escape. What happens is printed to standard
// output, a line each.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "computer/ComputerPlayer.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "net/Session.h"
#include "net/Watch.h"
#include "platform/Platform.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Journal.h"
#include "scene/LoadResource.h"
#include "scene/NetLobby.h"
#include "scene/NetPlay.h"
#include "scene/Select.h"
#include "scene/Title.h"
#include "scene/Watchers.h"

namespace {

using Framework::Application;

namespace Key = Platform::Key;

int64_t fakeNow = 1000;
Scene::NetPlay* netPlay = nullptr;  // the application's

const char* KindOf(const Framework::SceneBase* s) {
    if (dynamic_cast<const Scene::GamePlay*>(s)) return "GamePlay";
    if (dynamic_cast<const Scene::Select*>(s)) return "Select";
    if (dynamic_cast<const Scene::GameSetting*>(s)) return "GameSetting";
    if (dynamic_cast<const Scene::NetLobby*>(s)) return "NetLobby";
    if (dynamic_cast<const Scene::Title*>(s)) return "Title";
    return "Other";
}

// A press: down in `down` of every `period` frames of the scene, from frame `from` on.
bool Beat(const Framework::SceneBase* s, int from, int period, int down, int offset = 0) {
    return s->frameCount >= from && (s->frameCount + offset) % period < down;
}

class Player {
  public:
    Player(bool host, const std::string& dir) : host_(host), me_(host ? 0 : 1), dir_(dir) {}

    // After every pass: notes what changed and sets this machine's keys for the next sample.
    void Act(Application& app) {
        const Framework::SceneBase* s = app.scene;
        if (s != last_) {
            last_ = s;
            std::printf("scene %s\n", KindOf(s));
            if (dynamic_cast<const Scene::GameSetting*>(s)) ++rulesVisits_;
            if (dynamic_cast<const Scene::GamePlay*>(s)) roofReported_ = cushionReported_ = false;
        }
        bool z = false, x = false, escape = false;
        if (auto* g = dynamic_cast<const Scene::GamePlay*>(s)) {
            if (!g->roofJoint && !roofReported_) {
                roofReported_ = true;
                std::printf("roof broken\n");
            }
            for (const b2Body* c : g->cushionBodies)
                if (c && !cushionReported_) {
                    cushionReported_ = true;
                    std::printf("cushion thrown\n");
                }
            // No strike before the roof is down, so that every bout sees the gallery bring it
            // down; then strikes in a rhythm of each player's own.
            if (g->boutDecided)
                x = Beat(s, 0, 6, 2);
            else if (g->fightStarted && !g->roofJoint)
                z = Beat(s, 0, me_ == 0 ? 37 : 53, 2, me_ * 11);
        } else if (dynamic_cast<const Scene::Select*>(s)) {
            z = Beat(s, 12, 8, 2);
        } else if (dynamic_cast<const Scene::GameSetting*>(s)) {
            // Player 1 drives the rules screen: confirm first, leave after the match.
            if (host_) (rulesVisits_ == 1 ? z : x) = Beat(s, 12, 8, 2);
        } else if (dynamic_cast<const Scene::NetLobby*>(s) && rulesVisits_ > 0) {
            // A host whose guest went away waits for the next one; this player gives up.
            x = Beat(s, 12, 8, 2);
        } else if (dynamic_cast<const Scene::NetLobby*>(s) && host_ && !replyTyped_) {
            std::string reply;
            if (std::ifstream(dir_ + "/reply") >> reply) {
                replyTyped_ = true;
                Platform::TypeText({reply, 0, true});
            }
        } else if (dynamic_cast<const Scene::Title*>(s) && !netPlay->Playing()) {
            escape = s->frameCount >= 10;
        }
        Platform::SetKey(Key::Z, z);
        Platform::SetKey(Key::X, x);
        Platform::SetKey(Key::Escape, escape);
        std::fflush(stdout);
    }

  private:
    bool host_;
    int me_;
    std::string dir_;
    bool replyTyped_ = false;
    const Framework::SceneBase* last_ = nullptr;
    int rulesVisits_ = 0;
    bool roofReported_ = false, cushionReported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: net_peer DIR --host [--host-port] | --join PORT|CODE [--real-time]"
                     " [--frame-cost MS[:FROM:TO]]\n");
        return 2;
    }
    if (std::string(argv[2]) == "--replay" && argc == 4) {
        Platform::GetHooks().executableDir = std::string(argv[1]) + "/";
        Platform::GetHooks().clock = [] { return fakeNow; };
        Platform::GetHooks().sleep = [](int ms) { fakeNow += 16 * ms; };
        std::string error;
        std::unique_ptr<Scene::ReplayPlayer> replay = Scene::ReplayPlayer::Open(argv[3], error);
        if (!replay) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        Application& app = Application::GetInstance();
        app.launch.cpuLevel = 0;
        app.netPlay = replay.release();
        return app.Run(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor);
    }
    if (std::string(argv[2]) == "--watch" && argc == 4) {
        Platform::GetHooks().executableDir = std::string(argv[1]) + "/";
        Platform::GetHooks().clock = [] { return fakeNow; };
        static Scene::Watcher* watcher = nullptr;
        Platform::GetHooks().sleep = [](int ms) {
            static bool told = false;
            if (watcher) watcher->link().Poll(1);
            if (watcher && watcher->player() && !told) {
                told = true;
                std::printf("watching\n");
                std::fflush(stdout);
            }
            fakeNow += 16 * ms;
        };
        Framework::LaunchOptions options;
        options.watch = true;
        // A port of 127.0.0.1, or the host's invite code.
        const std::string target = argv[3];
        const bool port = target.find_first_not_of("0123456789") == std::string::npos;
        options.joinHost = port ? "127.0.0.1" : target;
        options.port =
            port ? std::atoi(argv[3]) - Net::kSpectatePortOffset : Framework::kPortNotGiven;
        std::string error;
        std::unique_ptr<Scene::Watcher> w = Scene::Watcher::Start(options, error);
        if (!w) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        Application& app = Application::GetInstance();
        app.launch = options;
        app.netPlay = watcher = w.release();
        const int code = app.Run(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor);
        std::printf("exit\n");
        return code;
    }
    Framework::LaunchOptions options;
    options.host = std::string(argv[2]) == "--host";
    options.join = !options.host;
    options.port = 0;
    if (options.host && argc >= 4 && std::string(argv[3]) == "--host-port")
        options.port = Framework::kPortNotGiven;
    if (!options.host) {
        if (argc < 4) return 2;
        const std::string target = argv[3];
        const bool port = !target.empty() && std::isdigit(static_cast<unsigned char>(target[0])) &&
                          target.find_first_not_of("0123456789") == std::string::npos;
        options.joinHost = port ? "127.0.0.1" : target;
        options.port = port ? std::atoi(argv[3]) : Framework::kPortNotGiven;
    }
    bool realTime = false;
    double frameCostMs = 0;
    long costFrom = 0, costTo = -1;
    for (int i = 3; i < argc; ++i) {
        realTime = realTime || std::string(argv[i]) == "--real-time";
        if (std::string(argv[i]) == "--frame-cost" && i + 1 < argc &&
            std::sscanf(argv[i + 1], "%lf:%ld:%ld", &frameCostMs, &costFrom, &costTo) < 1)
            return 2;
    }
    Platform::Hooks& hooks = Platform::GetHooks();
    hooks.executableDir = std::string(argv[1]) + "/";
    if (realTime) {
        // Each pass's sleep waits for the other machine instead, as long as the sleep.
        hooks.sleep = [](int ms) {
            if (netPlay->hasSession()) netPlay->session().Poll(uint32_t(ms));
        };
    } else {
        hooks.clock = [] { return fakeNow; };
        // Each pass's sleep waits for the other machine instead (at most a millisecond) and
        // counts as a whole frame: frames come as fast as the two machines can agree on them.
        hooks.sleep = [](int ms) {
            if (netPlay->hasSession()) netPlay->session().Poll(1);
            fakeNow += 16 * ms;
        };
    }

    // The host draws the session's seed from here: the same match every run.
    Platform::SeedRandom(20240601);
    Application& app = Application::GetInstance();
    app.launch = options;
    std::string error;
    std::unique_ptr<Scene::NetPlay> net = Scene::NetPlay::Start(options, error);
    if (!net) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options.host) std::printf("port %d\n", net->session().port());
    std::fflush(stdout);
    app.netPlay = netPlay = net.release();

    // As Application::Run(), with the player between passes.
    if (app.PreInitLibrary() != 0 ||
        app.InitLibrary(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor) != 0)
        return 1;
    Player player(options.host, argv[1]);
    // The longest a frame of the session took on the real clock: spectators must never add to
    // it.
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastFrame = Clock::now();
    int64_t longestMs = 0;
    int lastCount = app.frameCount;
    uint32_t ticked = 0;
    Net::Lag told = Net::Lag::None;
    while (true) {
        const Clock::time_point passStart = Clock::now();
        if (!app.running || !app.RunPass()) break;
        player.Act(app);
        const Clock::time_point now = Clock::now();
        const long long nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        if (realTime && netPlay->Playing() && netPlay->session().rollback()->frame() != ticked) {
            const Net::Rollback& core = *netPlay->session().rollback();
            ticked = core.frame();
            std::printf("tick %u %lld\n", ticked, nowMs);
            if (ticked % 60 == 0)
                std::printf("counts %lld %u %u\n", static_cast<long long>(netPlay->waitedMs()),
                            core.counts().rollbacks, core.counts().longest);
            if (netPlay->lag() != told) {
                told = netPlay->lag();
                const char* names[] = {"none", "peer", "link"};
                std::printf("notice %s %lld\n", names[int(told)], nowMs);
            }
            std::fflush(stdout);
            // A slow machine: the rest of the frame's time is burnt on the processor.
            if (frameCostMs > 0 && long(ticked) >= costFrom &&
                (costTo < 0 || long(ticked) <= costTo))
                while (std::chrono::duration<double, std::milli>(Clock::now() - passStart).count() <
                       frameCostMs) {
                }
        }
        if (app.frameCount != lastCount || !netPlay->Playing()) {
            if (netPlay->Playing())
                longestMs = std::max<int64_t>(
                    longestMs,
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - lastFrame).count());
            lastFrame = now;
            lastCount = app.frameCount;
        }
    }
    std::printf("longest frame %lld ms\n", static_cast<long long>(longestMs));
    app.netPlay->Quit();
    Platform::Close();
    std::printf("exit\n");
    return 0;
}

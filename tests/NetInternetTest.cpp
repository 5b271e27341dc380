// Two friends on two home networks meet over a small internet built inside this machine
// (tests/internet/internet.sh: network namespaces, veth pairs, routers masquerading with
// nftables, documentation addresses only), with real servers there: miniupnpd on a home's
// router where a case asks for it, and coturn as the STUN server on the internet side (two
// addresses, so that it names a second one to ask, RFC 5780). Each case runs two real game
// processes (tests/peer/NetPeer.cpp), each in its home, and checks what their players are
// told, and that both machines agree frame by frame once they play.
//
// Needs root (namespaces), iproute2, nftables, miniupnpd, miniupnpc and coturn (./test installs
// them): without them every case fails, saying what is missing. Each case builds its internet under
// a name of its own (its test process's id) and takes it all away afterwards, servers included,
// also when it fails. A run killed outright cannot: its servers and players die with it
// (Process.h), and the next case takes away the namespaces and folders of test processes that are
// gone.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"

namespace {

using Clock = std::chrono::steady_clock;
using Harness::Process;
namespace fs = std::filesystem;

const std::string kScript = std::string(GAME_SOURCE_DIR) + "/tests/internet/internet.sh";
const char* kStun = "198.51.100.1:3478";
const char* kRouter1 = "198.51.100.2";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A command's standard output, run through the shell.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The program a process runs, as the kernel names it; empty when there is no such process, or
// only its remains (a zombie).
std::string ProgramOf(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const std::string stat = ReadFile(dir + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.compare(close, 3, ") Z") == 0) return "";
    return ReadFile(dir + "/comm");
}

// Whatever a test process that is gone left: the namespaces and folders named after it (their
// servers die with the namespaces). A process of that number running another program now is
// no owner either.
void ClearStale() {
    const std::string self = ProgramOf(getpid());
    auto gone = [&](const std::string& pid) {
        return std::stol(pid) != getpid() && ProgramOf(pid_t(std::stol(pid))) != self;
    };
    std::istringstream lines(Shell("ip netns list"));
    const std::regex ours("^gi([0-9]+)-");
    std::set<std::string> owners;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, ours)) owners.insert(m[1]);
    }
    for (const std::string& pid : owners)
        if (gone(pid)) Shell(kScript + " down gi" + pid);
    std::error_code ec;
    const std::regex folder("game-internet-([0-9]+)-.*");
    for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
        std::smatch m;
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, m, folder) && gone(m[1])) fs::remove_all(entry.path(), ec);
    }
}

// Why this machine cannot build the internet; empty when it can.
std::string Unable() {
    if (geteuid() != 0) return "network namespaces need root";
    for (const char* tool : {"/usr/sbin/ip", "/usr/sbin/nft", "/usr/sbin/miniupnpd",
                             "/usr/bin/upnpc", "/usr/bin/turnserver"})
        if (access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
    const std::string probe = "game-probe-" + std::to_string(getpid());
    const std::string out = Shell("ip netns add " + probe + " && ip netns del " + probe);
    if (!out.empty()) return "cannot make a network namespace: " + out;
    return "";
}

// A home's router (internet.sh says what each does).
enum class Router {
    ConeDropping,   ///< one public port for every destination; drops what comes unasked
    ConeAccepting,  ///< the same, but takes in what comes to itself unasked
    Symmetric,      ///< a public port of its own for each destination
    Upnp,           ///< ConeAccepting, with miniupnpd answering UPnP only
    NatPmp,         ///< ConeAccepting, with miniupnpd answering NAT-PMP and UPnP (its default)
};
const char* ScriptName(Router r) {
    switch (r) {
        case Router::ConeDropping:
            return "cone-drop-input";
        case Router::ConeAccepting:
            return "cone-accept-input";
        case Router::Symmetric:
            return "symmetric";
        case Router::Upnp:
            return "upnp";
        case Router::NatPmp:
            return "natpmp";
    }
    return "";
}

class NetInternetTest : public ::testing::Test {
  protected:
    // The internet with a router of each kind, the STUN server, and miniupnpd on each router
    // that speaks UPnP. Fails (fatally) when the machine cannot.
    void Build(Router home1, Router home2) {
        const std::string why = Unable();
        ASSERT_EQ(why, "") << "cannot build the internet of this test";
        ClearStale();
        prefix = "gi" + std::to_string(getpid());
        std::string pattern = "/tmp/game-internet-" + std::to_string(getpid()) + "-XXXXXX";
        root = mkdtemp(pattern.data());
        built = true;
        const std::string out =
            Shell(kScript + " up " + prefix + " " + ScriptName(home1) + " " + ScriptName(home2));
        ASSERT_EQ(out, "") << out;
        // The STUN server, answering on two addresses (miniupnpd's test of its own router asks
        // for answers from the second, and the players ask it to tell their routers apart).
        servers.push_back(
            InNamespace("inet", "/usr/bin/turnserver",
                        {"-n", "--no-cli", "--stun-only", "--listening-ip=198.51.100.1",
                         "--listening-ip=198.51.100.5", "--listening-port=3478", "--no-tls",
                         "--no-dtls", "--log-file=stdout", "--simple-log",
                         "--db=" + root + "/turndb", "--pidfile=" + root + "/turn.pid"}));
        Process* turn = servers.back().get();
        ASSERT_TRUE(Await([&] { return turn->Saw("Total General servers"); }, 10000))
            << turn->output();
        const Router kinds[] = {home1, home2};
        for (int home = 1; home <= 2; ++home) {
            const Router r = kinds[home - 1];
            if (r != Router::Upnp && r != Router::NatPmp) continue;
            const std::string name = "r" + std::to_string(home);
            const bool natpmp = r == Router::NatPmp;
            std::ofstream(root + "/" + name + "-miniupnpd.conf")
                << "ext_ifname=wan\nlistening_ip=lan\nenable_upnp=yes\nenable_natpmp="
                << (natpmp ? "yes" : "no") << "\nsecure_mode=" << (secureMode ? "yes" : "no")
                << "\next_perform_stun=yes\next_stun_host=198.51.100.1\n"
                   "ext_stun_port=3478\nlease_file="
                << root << "/" << name << "-leases\nuuid=3b5a0c2e-8f1d-4c1e-9a7b-1d2e3f4a5b6"
                << home << "\nallow 1024-65535 192.0.2." << (home == 1 ? 0 : 64)
                << "/26 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
            servers.push_back(InNamespace(name, "/usr/sbin/miniupnpd",
                                          {"-d", "-f", root + "/" + name + "-miniupnpd.conf", "-P",
                                           root + "/" + name + "-miniupnpd.pid"}));
            Process* daemon = servers.back().get();
            const char* ready = natpmp ? "Listening for NAT-PMP" : "HTTP listening";
            ASSERT_TRUE(Await([&] { return daemon->Saw(ready); }, 15000)) << daemon->output();
            ASSERT_TRUE(daemon->Saw("Port forwarding is now enabled")) << daemon->output();
        }
    }
    void TearDown() override {
        if (HasFailure())
            for (auto& s : servers) std::printf("server:\n%s\n", s->output().c_str());
        host.reset();
        guest.reset();
        servers.clear();
        if (built) Shell(kScript + " down " + prefix);
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
        if (clearAfter) ClearStale();
    }
    std::unique_ptr<Process> InNamespace(const std::string& ns, const std::string& program,
                                         std::vector<std::string> args) {
        args.insert(args.begin(), {"netns", "exec", prefix + "-" + ns, program});
        return std::make_unique<Process>("/usr/sbin/ip", args);
    }
    // One player: its Game.ini (STUN server on the internet side, the router asked or not)
    // and the game in its namespace.
    std::unique_ptr<Process> Player(const std::string& ns, const std::vector<std::string>& args,
                                    bool mapping) {
        const std::string dir = root + "/" + ns;
        fs::create_directories(dir);
        std::ofstream(dir + "/Game.ini")
            << "[Draw]\nHardware=0\nFpsControl=0\n[Sound]\nBgm=0\nSe=0\n[Debug]\nLog=1\n"
            << "[Game]\nWin=1\nGallery=1\nRoof=0\n[Net]\nStun=" << stun
            << "\nPortMapping=" << (mapping ? 1 : 0) << "\n";
        std::vector<std::string> all = {dir};
        all.insert(all.end(), args.begin(), args.end());
        return InNamespace(ns, NET_PEER_PATH, all);
    }
    bool Await(const std::function<bool()>& done, int deadlineMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
        while (!done()) {
            if (Clock::now() > end) return false;
            std::vector<pollfd> fds;
            for (Process* p : {host.get(), guest.get()})
                if (p) fds.push_back({p->fd(), POLLIN, 0});
            for (auto& s : servers) fds.push_back({s->fd(), POLLIN, 0});
            poll(fds.data(), fds.size(), 5);
            for (auto& s : servers) s->Read();
        }
        return true;
    }
    // The code a process logged after `word` ("invite", "reply").
    std::string CodeOf(Process& p, const std::string& word) {
        std::smatch m;
        std::string out;
        EXPECT_TRUE(Await(
            [&] {
                out = p.output();
                return std::regex_search(out, m, std::regex(word + " ([0-9A-Z-]+)\n"));
            },
            20000))
            << out;
        return m.size() > 1 ? std::string(m[1]) : "";
    }
    // The "frame N state X" lines of a machine's log, by frame.
    std::map<int, std::string> Checksums(const std::string& ns) {
        std::map<int, std::string> found;
        const std::string log = ReadFile(root + "/" + ns + "/Log.txt");
        const std::regex line("frame (\\d+) state ([0-9A-F]{8})");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line);
             it != std::sregex_iterator(); ++it)
            found[std::stoi((*it)[1])] = (*it)[2];
        return found;
    }
    // Both machines play: the bout has begun on both, and every frame both have checked so
    // far has the same state on both.
    void ExpectPlayingInStep() {
        ASSERT_TRUE(Await(
            [&] { return host->Saw("scene GamePlay") && guest->Saw("scene GamePlay"); }, 60000))
            << "host:\n"
            << host->output() << "\nguest:\n"
            << guest->output();
        std::map<int, std::string> h, g;
        ASSERT_TRUE(Await(
            [&] {
                h = Checksums("h1");
                g = Checksums(guestNs);
                return h.size() >= 8 && g.size() >= 8;
            },
            60000));
        int compared = 0;
        for (const auto& [frame, state] : h)
            if (g.count(frame)) {
                EXPECT_EQ(g[frame], state) << "frame " << frame;
                ++compared;
            }
        EXPECT_GE(compared, 8);
    }
    // What miniupnpd forwards now on home 1's router: its lease file and its NAT chain.
    std::string Forwarded() {
        return ReadFile(root + "/r1-leases") +
               Shell("ip netns exec " + prefix +
                     "-r1 nft list chain inet filter prerouting_miniupnpd"
                     " | grep dnat");
    }

    bool built = false;
    bool clearAfter = false;  ///< runs of its own were killed: what they left goes too
    std::string prefix, root;
    std::string guestNs = "h2";
    std::string stun = kStun;  ///< the players' STUN server
    bool secureMode = true;    ///< miniupnpd maps ports only to the machine asking
    std::vector<std::unique_ptr<Process>> servers;
    std::unique_ptr<Process> host, guest;
};

// 1 and 4: home 1's router forwards the port on the host's asking; a guest on the internet
// side joins with the invite code alone, they play in step; once the match is over the router
// forwards nothing any more.
TEST_F(NetInternetTest, TheRoutersMappingLetsTheGuestInWithTheCodeAlone) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::NatPmp, Router::ConeDropping));
    host = Player("h1", {"--host"}, true);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    EXPECT_TRUE(host->Saw(std::string("net: Port forwarded: ") + kRouter1)) << host->output();
    EXPECT_TRUE(host->Saw(" NAT-PMP\n")) << host->output();
    EXPECT_TRUE(host->Saw(std::string("net: Public address: ") + kRouter1)) << host->output();
    EXPECT_NE(Forwarded(), "");
    guestNs = "out";
    guest = Player("out", {"--join", invite}, false);
    ExpectPlayingInStep();
    EXPECT_TRUE(guest->Saw(std::string("net: Connected via mapped ") + kRouter1))
        << guest->output();
    EXPECT_FALSE(guest->Saw("reply ")) << "no reply code needed";
    // To the end of the match, and out of both programs.
    ASSERT_TRUE(Await([&] { return host->Exit() != -1 && guest->Exit() != -1; }, 180000))
        << host->output();
    EXPECT_EQ(host->Exit(), 0) << host->output();
    EXPECT_EQ(Forwarded(), "") << "the mapping outlived the session";
}

// 4: a host ended by SIGTERM (a desktop's logout) still takes its mapping away; the router
// speaks UPnP only here (NAT-PMP in the case above).
TEST_F(NetInternetTest, TheMappingGoesWithAHostEndedBySigterm) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::Upnp, Router::ConeDropping));
    host = Player("h1", {"--host"}, true);
    ASSERT_FALSE(CodeOf(*host, "invite").empty());
    EXPECT_TRUE(host->Saw(std::string("net: Port forwarded: ") + kRouter1)) << host->output();
    EXPECT_TRUE(host->Saw(" UPnP\n")) << host->output();
    ASSERT_NE(Forwarded(), "");
    host->Signal(SIGTERM);
    ASSERT_TRUE(Await([&] { return host->Exit() != -1; }, 10000)) << host->output();
    EXPECT_EQ(host->Exit(), 0) << host->output();
    EXPECT_EQ(Forwarded(), "");
}

// A watcher on the internet side comes in with the host's invite code alone, before any
// opponent: the host asked its router (UPnP) for the spectators' port alongside its own.
TEST_F(NetInternetTest, AWatcherOutsideComesInThroughTheRoutersMapping) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::Upnp, Router::ConeDropping));
    host = Player("h1", {"--host"}, true);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    EXPECT_TRUE(host->Saw(" UPnP\n")) << host->output();
    std::unique_ptr<Process> watcher = Player("out", {"--watch", invite}, false);
    ASSERT_TRUE(Await(
        [&] {
            return ReadFile(root + "/h1/Log.txt").find("spectators: one came") !=
                       std::string::npos ||
                   watcher->Exit() != -1;
        },
        20000))
        << watcher->output();
    EXPECT_EQ(watcher->Exit(), -1) << "the watcher gave up:\n" << watcher->output();
}

// 2: both behind routers that forward nothing (the host asks, and is told so once): the invite
// code alone gets nowhere, the guest's reply code typed by the host opens both routers from
// inside, and they play.
TEST_F(NetInternetTest, InviteAndReplyCodesPunchThroughTwoRouters) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::ConeDropping, Router::ConeDropping));
    host = Player("h1", {"--host"}, true);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    const std::string out = host->output();
    EXPECT_NE(out.find("net: No port forwarding: no router answered NAT-PMP or UPnP\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("net: Asking the router"), out.rfind("net: Asking the router")) << out;
    guest = Player("h2", {"--join", invite}, false);
    const std::string reply = CodeOf(*guest, "reply");
    ASSERT_FALSE(reply.empty());
    std::ofstream(root + "/h1/reply") << reply << "\n";
    ExpectPlayingInStep();
    EXPECT_TRUE(host->Saw("net: Punching through to 203.0.113.2:")) << host->output();
    EXPECT_TRUE(guest->Saw("net: Connected via punched public " + std::string(kRouter1)))
        << guest->output();
}

// 3: home 2's router gives the way to the host another port than the STUN server saw: the
// punching cannot meet, and both players are told what to do. Nothing tells the guest when the
// host typed its reply code, so each side's time is counted from the earliest moment the
// punching could start on its side: the host's from the typing, the guest's from the showing
// of its reply code (here the host types it at once). Both within 15 s; the guest waits on, in
// case the host is slow to type, and its advice names the host's port, not its own.
TEST_F(NetInternetTest, ASymmetricRouterEndsInWhatToDoOnBothSides) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::ConeDropping, Router::Symmetric));
    host = Player("h1", {"--host"}, false);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    std::smatch port;
    const std::string hostOut = host->output();
    ASSERT_TRUE(std::regex_search(hostOut, port, std::regex("port (\\d+)\n"))) << hostOut;
    // The guest's router is the one in the way, and both sides know it (the reply code says
    // so): only a port forwarded helps, the host's, or the guest's with the guest hosting.
    const std::string advice =
        "In the way: the guest's router (a port per destination) - "
        "forward UDP port " +
        std::string(port[1]) + " on the host's router - or the guest hosts, forwarding UDP port " +
        std::string(port[1]) +
        " on its router - a TURN relay (either side, any routers): [Net] Turn=, docs/netplay.md "
        "- join the same VPN";
    guest = Player("h2", {"--join", invite}, false);
    const std::string reply = CodeOf(*guest, "reply");
    const auto shown = Clock::now();
    ASSERT_FALSE(reply.empty());
    std::ofstream(root + "/h1/reply") << reply << "\n";
    const auto typed = Clock::now();
    auto seconds = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 1000.0;
    };
    double hostTold = -1, guestTold = -1;
    ASSERT_TRUE(Await(
        [&] {
            if (hostTold < 0 && host->Saw("net: No way through. Try one of these: " + advice))
                hostTold = seconds(Clock::now() - typed);
            if (guestTold < 0 &&
                guest->Saw("net: Not through yet. If the host typed your code, try: " + advice))
                guestTold = seconds(Clock::now() - shown);
            return hostTold >= 0 && guestTold >= 0;
        },
        25000))
        << "host:\n"
        << host->output() << "\nguest:\n"
        << guest->output();
    std::printf("told what to do: host %.1f s after typing, guest %.1f s after its reply code\n",
                hostTold, guestTold);
    EXPECT_LE(hostTold, 15.0);
    EXPECT_LE(guestTold, 15.0);
    // Not before the host's punching could be over, typed at once.
    EXPECT_GE(guestTold, 10.0);
    EXPECT_EQ(guest->Exit(), -1) << "the guest waits on";
    EXPECT_FALSE(guest->Saw("scene GameSetting")) << guest->output();
}

// 4, with a slow router: a host ended (SIGTERM) while the router's answer to its NAT-PMP request
// is still on the way takes the mapping away all the same, for the router made it on asking.
TEST_F(NetInternetTest, AMappingStillBeingAskedForGoesWithAHostEndedEarly) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::NatPmp, Router::ConeDropping));
    // The router's answers to mapping requests are lost (its answer saying its address is
    // not): the host is still waiting for one when it is told to end.
    const std::string out =
        Shell("ip netns exec " + prefix +
              "-r1 nft 'add chain inet filter output { type filter hook output priority 0; }' && "
              "ip netns exec " +
              prefix + "-r1 nft add rule inet filter output udp sport 5351 @th,72,8 0x81 drop");
    ASSERT_EQ(out, "");
    host = Player("h1", {"--host"}, true);
    ASSERT_TRUE(Await([&] { return Forwarded() != ""; }, 10000)) << host->output();
    host->Signal(SIGTERM);
    ASSERT_TRUE(Await([&] { return host->Exit() != -1; }, 10000)) << host->output();
    EXPECT_EQ(host->Exit(), 0) << host->output();
    EXPECT_FALSE(host->Saw("net: Port forwarded")) << "answered after all: " << host->output();
    EXPECT_EQ(Forwarded(), "") << "the mapping outlived the host";
}

// The STUN server named by a name the home's name server never answers: the host's waiting
// screen is not held up by the lookup, which gives up with the asking (3 s), long before the C
// library would (some 15 s here); the invite then carries what there is.
TEST_F(NetInternetTest, AStunNameNobodyAnswersHoldsNothingUp) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::ConeDropping, Router::ConeDropping));
    const std::string etc = "/etc/netns/" + prefix + "-h1";
    fs::create_directories(etc);
    std::ofstream(etc + "/resolv.conf") << "nameserver 198.51.100.9\noptions attempts:5\n";
    ASSERT_EQ(Shell("ip netns exec " + prefix +
                    "-inet nft add rule inet watch forward udp dport 53 drop"),
              "");
    stun = "stun.example.net:3478";
    host = Player("h1", {"--host"}, false);
    const auto started = Clock::now();
    ASSERT_FALSE(CodeOf(*host, "invite").empty());
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    std::printf("invite after an unanswered STUN name: %.1f s from the host's start\n",
                waited / 1000.0);
    EXPECT_LE(waited, 6000) << host->output();
    EXPECT_TRUE(host->Saw("net: No answer from STUN server stun.example.net:3478\n"))
        << host->output();
}

// 5: a code with one character changed is refused with a message, and nothing leaves the
// guest's machine.
TEST_F(NetInternetTest, AMistypedCodeIsRefusedAndNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::ConeDropping, Router::ConeDropping));
    host = Player("h1", {"--host"}, false);
    std::string invite = CodeOf(*host, "invite");
    ASSERT_GT(invite.size(), 6u);
    invite[6] = invite[6] == '7' ? '8' : '7';
    guestNs = "out";
    guest = Player("out", {"--join", invite}, false);
    ASSERT_TRUE(Await([&] { return guest->Exit() != -1; }, 10000)) << guest->output();
    EXPECT_EQ(guest->Exit(), 2);
    EXPECT_TRUE(guest->Saw("is no invite code: mistyped")) << guest->output();
    // Not one packet from the guest's machine crossed the internet.
    const std::string counted =
        Shell("ip netns exec " + prefix + "-inet nft list chain inet watch forward");
    EXPECT_NE(counted.find("packets 0 "), std::string::npos) << counted;
}

// The host's router speaks NAT-PMP (miniupnpd's default): the host asks it for the
// spectators' port too, and a watcher outside comes in with the invite code alone.
TEST_F(NetInternetTest, AWatcherOutsideComesInThroughANatPmpRouter) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::NatPmp, Router::ConeDropping));
    host = Player("h1", {"--host"}, true);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    EXPECT_TRUE(host->Saw(" NAT-PMP\n")) << host->output();
    EXPECT_FALSE(host->Saw("no watchers from outside")) << host->output();
    std::unique_ptr<Process> watcher = Player("out", {"--watch", invite}, false);
    ASSERT_TRUE(Await(
        [&] {
            return ReadFile(root + "/h1/Log.txt").find("spectators: one came") !=
                       std::string::npos ||
                   watcher->Exit() != -1;
        },
        20000))
        << watcher->output();
    EXPECT_EQ(watcher->Exit(), -1) << "the watcher gave up:\n" << watcher->output();
}

// A host that found neither a mapping nor its public address (no STUN server, a router that
// forwards nothing) says its invite is for its LAN alone, and that watchers from outside
// cannot come; a guest outside given that invite is told so, shows no reply code (the host
// could not punch to it) and gives up.
TEST_F(NetInternetTest, ALanOnlyInviteFromOutsideSaysSoAndAsksForNoReply) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::ConeAccepting, Router::ConeDropping));
    stun = "";
    host = Player("h1", {"--host"}, true);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    EXPECT_TRUE(host->Saw("net: LAN only: no mapping, no public address\n")) << host->output();
    EXPECT_TRUE(host->Saw("no watchers from outside\n")) << host->output();
    stun = kStun;
    guestNs = "out";
    guest = Player("out", {"--join", invite}, true);
    ASSERT_TRUE(Await([&] { return guest->Exit() != -1; }, 20000)) << guest->output();
    EXPECT_TRUE(guest->Saw("net: no game answered at ")) << guest->output();
    EXPECT_TRUE(guest->Saw("net: A LAN-only invite: only the host's own network can join\n"))
        << guest->output();
    EXPECT_FALSE(guest->Saw("reply ")) << guest->output();
    EXPECT_FALSE(guest->Saw("Asking 198.51.100.1")) << "asked STUN for a reply code";
}

// A guest whose router refuses NAT-PMP at once (no such service there: the port is closed)
// and speaks no UPnP either, joining a host whose router forwards, from farther than the
// guest's router: held still while the guest starts, as a host some milliseconds away answers
// after the guest's router has. The guest's first attempts still get in at once; asking its
// own router (whose UPnP discovery holds the whole game for seconds) waits until they had
// their chance.
TEST_F(NetInternetTest, AGuestOfARouterRefusingNatPmpReachesAFarMappedHostAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Build(Router::Upnp, Router::ConeAccepting));
    host = Player("h1", {"--host"}, true);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    ASSERT_TRUE(host->Saw(" UPnP\n")) << host->output();
    host->Signal(SIGSTOP);
    const auto started = Clock::now();
    guest = Player("h2", {"--join", invite}, true);
    const bool trying = Await([&] { return guest->Saw("net: Trying the internet"); }, 10000);
    host->Signal(SIGCONT);
    ASSERT_TRUE(trying) << guest->output();
    ASSERT_TRUE(Await([&] { return guest->Saw("net: Connected via mapped"); }, 10000))
        << guest->output();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("guest in %.2f s\n", seconds);
    EXPECT_LT(seconds, 2.0) << guest->output();
}

// Another machine of the house (192.0.2.3, mapped by miniupnpc's client, which a router out of
// secure mode takes from anyone) already has the game's public port: the router refuses the
// host's asking (718, a conflict), and the host asks for the next pair of ports, where a guest
// outside finds it with the invite alone.
TEST_F(NetInternetTest, AnUpnpPortTakenInTheHouseMovesToTheNextPair) {
    secureMode = false;
    ASSERT_NO_FATAL_FAILURE(Build(Router::Upnp, Router::ConeDropping));
    const std::string taken =
        Shell("ip netns exec " + prefix + "-h1 upnpc -i -e other -a 192.0.2.3 47100 47100 UDP");
    ASSERT_NE(taken.find("is redirected to internal 192.0.2.3:47100"), std::string::npos) << taken;
    host = Player("h1", {"--host", "--host-port"}, true);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    EXPECT_TRUE(host->Saw(std::string("net: Port forwarded: ") + kRouter1 + ":47102 UPnP\n"))
        << host->output();
    EXPECT_FALSE(host->Saw("refused")) << host->output();
    EXPECT_FALSE(host->Saw("no watchers from outside")) << host->output();
    guestNs = "out";
    guest = Player("out", {"--join", invite}, false);
    ExpectPlayingInStep();
    EXPECT_TRUE(guest->Saw(std::string("net: Connected via mapped ") + kRouter1 + ":47102"))
        << guest->output();
}

// Host router by guest router: whether the two meet (then in step), by which way, and what
// each side advises when they do not. The pairs are chosen to cover each router on each
// side and every way in (the router's mapping, punching, the guest's mapping reached by the
// host's punch) and every router in the way, within a few minutes: each case costs 10 to 25
// seconds. A relay column (none here) is the place for a relayed case.
struct Pairing {
    Router host, guest;
    const char* relay;  ///< "none"
    /// The guest's "Connected via ..." from its start; empty: no way through, and then the
    /// advice both sides give after the "try" line.
    const char* via;
    const char* advice;
};

void PrintTo(const Pairing& p, std::ostream* out) {
    *out << ScriptName(p.host) << " host, " << ScriptName(p.guest) << " guest, relay " << p.relay;
}

// Every PORT in `text` replaced with `port`.
std::string WithPort(std::string text, const std::string& port) {
    for (size_t at; (at = text.find("PORT")) != std::string::npos;) text.replace(at, 4, port);
    return text;
}

class NetInternetPairTest : public NetInternetTest,
                            public ::testing::WithParamInterface<Pairing> {};

TEST_P(NetInternetPairTest, MeetOrAdviseWhatHelps) {
    const Pairing c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Build(c.host, c.guest));
    host = Player("h1", {"--host"}, true);
    const std::string invite = CodeOf(*host, "invite");
    ASSERT_FALSE(invite.empty());
    std::smatch port;
    const std::string hostOut = host->output();
    ASSERT_TRUE(std::regex_search(hostOut, port, std::regex("port (\\d+)\n"))) << hostOut;
    const auto started = Clock::now();
    guest = Player("h2", {"--join", invite}, true);
    auto seconds = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 1000.0;
    };
    // The reply code, typed as soon as it shows, unless the invite alone let the guest in.
    auto typed = Clock::now();
    bool replied = false;
    double connected = -1, afterTyping = -1;
    ASSERT_TRUE(Await(
        [&] {
            if (guest->Saw("net: Connected via")) return true;
            const std::string out = guest->output();
            std::smatch m;
            if (!std::regex_search(out, m, std::regex("reply ([0-9A-Z-]+)\n"))) return false;
            std::ofstream(root + "/h1/reply") << m[1] << "\n";
            typed = Clock::now();
            replied = true;
            return true;
        },
        20000))
        << guest->output();
    if (c.via[0] != '\0') {
        ASSERT_TRUE(Await(
            [&] {
                if (!guest->Saw("net: Connected via")) return false;
                connected = seconds(Clock::now() - started);
                afterTyping = seconds(Clock::now() - typed);
                return true;
            },
            20000))
            << "host:\n"
            << host->output() << "\nguest:\n"
            << guest->output();
        std::printf("%s host, %s guest: connected %.2f s after the guest started",
                    ScriptName(c.host), ScriptName(c.guest), connected);
        if (replied)
            std::printf(", %.2f s after the reply code was typed", seconds(Clock::now() - typed));
        std::printf("\n");
        EXPECT_TRUE(guest->Saw("net: Connected via " + WithPort(c.via, port[1])))
            << guest->output();
        ExpectPlayingInStep();
        return;
    }
    ASSERT_TRUE(replied) << guest->output();
    bool hostTold = false, guestTold = false;
    const std::string advice = WithPort(c.advice, port[1]);
    EXPECT_TRUE(Await(
        [&] {
            hostTold = hostTold || host->Saw("net: No way through. Try one of these: " + advice);
            guestTold =
                guestTold ||
                guest->Saw("net: Not through yet. If the host typed your code, try: " + advice);
            return hostTold && guestTold;
        },
        25000))
        << "host:\n"
        << host->output() << "\nguest:\n"
        << guest->output();
    EXPECT_FALSE(guest->Saw("net: Connected via")) << guest->output();
    std::printf("%s host, %s guest: no way through, as advised\n", ScriptName(c.host),
                ScriptName(c.guest));
}

std::string PairName(const ::testing::TestParamInfo<Pairing>& info) {
    auto name = [](Router r) {
        switch (r) {
            case Router::ConeDropping:
                return "ConeDropping";
            case Router::ConeAccepting:
                return "ConeAccepting";
            case Router::Symmetric:
                return "Symmetric";
            case Router::Upnp:
                return "Upnp";
            case Router::NatPmp:
                return "NatPmp";
        }
        return "";
    };
    return std::string(name(info.param.host)) + "Host" + name(info.param.guest) + "Guest" +
           (std::string(info.param.relay) == "none" ? "" : "Relayed");
}

INSTANTIATE_TEST_SUITE_P(
    RouterPairs, NetInternetPairTest,
    ::testing::Values(
        // Punching between routers that take in what comes to them unasked.
        Pairing{Router::ConeAccepting, Router::ConeAccepting, "none", "punched public", ""},
        Pairing{Router::ConeDropping, Router::ConeAccepting, "none", "punched public", ""},
        Pairing{Router::ConeAccepting, Router::ConeDropping, "none", "punched public", ""},
        // The host's router forwards on asking: the invite alone, whatever the guest's router.
        Pairing{Router::NatPmp, Router::Symmetric, "none", "mapped 198.51.100.2:PORT", ""},
        Pairing{Router::Upnp, Router::ConeAccepting, "none", "mapped 198.51.100.2:PORT", ""},
        // The guest's router forwards on asking: the host's punch reaches it through its
        // mapping, even from a symmetric router's other port.
        Pairing{Router::ConeAccepting, Router::NatPmp, "none", "punched public", ""},
        Pairing{Router::Symmetric, Router::Upnp, "none", "punched public", ""},
        // A router that gives each destination a port of its own is in the way.
        Pairing{Router::Symmetric, Router::ConeAccepting, "none", "",
                "In the way: the host's router (a port per destination) - forward UDP port "
                "PORT on the host's router - a TURN relay (either side, any routers): [Net] "
                "Turn=, docs/netplay.md - join the same VPN"},
        Pairing{Router::ConeAccepting, Router::Symmetric, "none", "",
                "In the way: the guest's router (a port per destination) - forward UDP port "
                "PORT on the host's router - or the guest hosts, forwarding UDP port PORT on "
                "its router - a TURN relay (either side, any routers): [Net] Turn=, "
                "docs/netplay.md - join the same VPN"},
        Pairing{Router::Symmetric, Router::Symmetric, "none", "",
                "In the way: both routers (a port per destination) - forward UDP port PORT on "
                "the host's router - a TURN relay (either side, any routers): [Net] Turn=, "
                "docs/netplay.md - join the same VPN"}),
    PairName);

// A run killed outright (SIGKILL: nothing of it can clean up) leaves nothing behind either: its
// servers and players die with it, and the next run takes its internet and folder away.
TEST_F(NetInternetTest, ARunKilledOutrightLeavesNothingBehind) {
    ASSERT_EQ(Unable(), "") << "cannot build the internet of this test";
    clearAfter = true;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    auto run = [&](const std::string& test) {
        return std::make_unique<Process>(self, std::vector<std::string>{"--gtest_filter=" + test});
    };
    auto pidsOf = [&](const std::string& name) {
        std::vector<pid_t> pids;
        for (const char* ns : {"inet", "r1", "h1", "r2", "h2", "out"}) {
            std::istringstream in(Shell("ip netns pids " + name + "-" + ns));
            for (long pid; in >> pid;) pids.push_back(pid_t(pid));
        }
        return pids;
    };
    // The first run, killed once both players and the STUN server run.
    std::unique_ptr<Process> first =
        run("NetInternetTest.ASymmetricRouterEndsInWhatToDoOnBothSides");
    const std::string killed = "gi" + std::to_string(first->pid());
    std::vector<pid_t> children;
    ASSERT_TRUE(Await(
        [&] {
            first->Read();
            children = pidsOf(killed);
            return !Shell("ip netns pids " + killed + "-h2").empty() && children.size() >= 3;
        },
        60000))
        << first->output();
    first->Signal(SIGKILL);
    ASSERT_TRUE(Await([&] { return first->Exit() != -1; }, 5000));
    // Its children die with it.
    EXPECT_TRUE(Await(
        [&] {
            return std::none_of(children.begin(), children.end(),
                                [](pid_t p) { return ProgramOf(p) != ""; });
        },
        5000))
        << children.size() << " processes outlived the test that started them";
    ASSERT_NE(Shell("ip netns list").find(killed + "-inet"), std::string::npos)
        << "nothing was left to clear";
    // The next run clears what the first left, and leaves nothing of its own.
    std::unique_ptr<Process> second = run("NetInternetTest.AMistypedCodeIsRefusedAndNothingIsSent");
    const std::string next = "gi" + std::to_string(second->pid());
    ASSERT_TRUE(Await(
        [&] {
            second->Read();
            return second->Exit() != -1;
        },
        120000))
        << second->output();
    EXPECT_EQ(second->Exit(), 0) << second->output();
    const std::string left = Shell("ip netns list");
    EXPECT_EQ(left.find(killed + "-"), std::string::npos) << left;
    EXPECT_EQ(left.find(next + "-"), std::string::npos) << left;
    for (const auto& entry : fs::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        for (const Process* p : {first.get(), second.get()})
            EXPECT_NE(name.rfind("game-internet-" + std::to_string(p->pid()) + "-", 0), 0u) << name;
    }
}

}  // namespace

// Two friends whose routers both give each destination a port of their own (no punching can
// meet) play through a TURN relay: the small internet of tests/internet/internet.sh, both home
// routers made symmetric, coturn on the internet side as STUN and TURN server with a user and a
// realm. Each case runs two real game processes (tests/peer/NetPeer.cpp), one in each home,
// and checks what their players are told, and that both machines agree frame by frame.
//
// Needs root (namespaces), iproute2, nftables and coturn: a case fails, saying which is
// missing (./test installs them). Each case builds its internet under a name of its own ("gt"
// and its test process's id) and takes it all away afterwards, coturn with it, also when it
// fails; a run killed outright leaves namespaces the next case takes away.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
const char* kServer = "198.51.100.1:3478";
const char* kUser = "sumo";
const char* kPassword = "hakkeyoi";
const char* kRealm = "sumo.example.org";
// The relayed ports coturn hands out.
const int kFirstRelayPort = 49152, kLastRelayPort = 49200;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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

// The namespaces and folders of runs of this test whose process is gone (killed outright).
void ClearStale() {
    std::istringstream lines(Shell("ip netns list"));
    const std::regex ours("^gt([0-9]+)-inet");
    std::set<std::string> owners;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, ours)) owners.insert(m[1]);
    }
    auto gone = [](const std::string& pid) {
        return std::stol(pid) != getpid() && !fs::exists("/proc/" + pid);
    };
    for (const std::string& pid : owners)
        if (gone(pid)) Shell(kScript + " down gt" + pid);
    std::error_code ec;
    const std::regex folder("game-relay-([0-9]+)-.*");
    for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
        std::smatch m;
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, m, folder) && gone(m[1])) fs::remove_all(entry.path(), ec);
    }
}

struct Relays {
    bool host = true;   ///< the host has the TURN server in its Game.ini
    bool guest = true;  ///< the guest has
    std::string hostPassword = kPassword;
};

class NetRelayTest : public ::testing::Test {
  protected:
    /// `symmetric`: both routers give each destination a port of its own; else both keep one
    /// port for all (and drop what comes unasked), as punching needs.
    void Build(bool symmetric = true) {
        ASSERT_EQ(geteuid(), 0u) << "network namespaces need root";
        for (const char* tool : {"/usr/sbin/ip", "/usr/sbin/nft", "/usr/bin/turnserver"})
            ASSERT_EQ(access(tool, X_OK), 0) << tool << " is not installed (./test installs it)";
        ClearStale();
        prefix = "gt" + std::to_string(getpid());
        std::string pattern = "/tmp/game-relay-" + std::to_string(getpid()) + "-XXXXXX";
        root = mkdtemp(pattern.data());
        built = true;
        const std::string kind = symmetric ? "symmetric" : "plain";
        const std::string out = Shell(kScript + " up " + prefix + " " + kind + " " + kind);
        ASSERT_EQ(out, "") << out;
        // What goes through coturn, both ways, counted (the relay's cost).
        const std::string ports = "{ 3478, " + std::to_string(kFirstRelayPort) + "-" +
                                  std::to_string(kLastRelayPort) + " }";
        std::ofstream(root + "/relay.nft")
            << "table inet relay {\n"
            << "  chain in { type filter hook input priority 0; policy accept;\n"
            << "    ip daddr 198.51.100.1 udp dport " << ports << " counter\n  }\n"
            << "  chain out { type filter hook output priority 0; policy accept;\n"
            << "    ip saddr 198.51.100.1 udp sport " << ports << " counter\n  }\n}\n";
        ASSERT_EQ(Shell("ip netns exec " + prefix + "-inet nft -f " + root + "/relay.nft"), "");
        servers.push_back(std::make_unique<Process>(
            "/usr/sbin/ip",
            std::vector<std::string>{"netns",
                                     "exec",
                                     prefix + "-inet",
                                     "/usr/bin/turnserver",
                                     "-n",
                                     "--no-cli",
                                     "--listening-ip=198.51.100.1",
                                     "--relay-ip=198.51.100.1",
                                     "--listening-port=3478",
                                     "--min-port=" + std::to_string(kFirstRelayPort),
                                     "--max-port=" + std::to_string(kLastRelayPort),
                                     "--lt-cred-mech",
                                     std::string("--user=") + kUser + ":" + kPassword,
                                     std::string("--realm=") + kRealm,
                                     "--no-tls",
                                     "--no-dtls",
                                     "--log-file=stdout",
                                     "--simple-log",
                                     "--db=" + root + "/turndb",
                                     "--pidfile=" + root + "/turn.pid"}));
        ASSERT_TRUE(Await([&] { return servers[0]->Saw("Total General servers"); }, 10000))
            << servers[0]->output();
    }
    void TearDown() override {
        host.reset();
        guest.reset();
        servers.clear();
        if (built) Shell(kScript + " down " + prefix);
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    // One player in its home: its Game.ini (the STUN server, and the TURN server with the
    // password given, or none) and the game.
    std::unique_ptr<Process> Player(const std::string& ns, const std::vector<std::string>& args,
                                    bool relay, const std::string& password = kPassword,
                                    const std::string& server = kServer) {
        const std::string dir = root + "/" + ns;
        fs::create_directories(dir);
        std::ofstream ini(dir + "/Game.ini");
        ini << "[Draw]\nHardware=0\nFpsControl=0\n[Sound]\nBgm=0\nSe=0\n[Debug]\nLog=1\n"
            << "[Game]\nWin=1\nGallery=1\nRoof=0\n[Net]\nStun=" << kServer << "\nPortMapping=0\n";
        if (relay)
            ini << "Turn=" << server << "\nTurnUser=" << kUser << "\nTurnPassword=" << password
                << "\n";
        ini.close();
        std::vector<std::string> all = {"netns", "exec", prefix + "-" + ns, NET_PEER_PATH, dir};
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<Process>("/usr/sbin/ip", all);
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
    std::map<int, std::string> Checksums(const std::string& ns) {
        std::map<int, std::string> found;
        const std::string log = ReadFile(root + "/" + ns + "/Log.txt");
        const std::regex line("frame (\\d+) state ([0-9A-F]{8})");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line);
             it != std::sregex_iterator(); ++it)
            found[std::stoi((*it)[1])] = (*it)[2];
        return found;
    }
    // Bytes through coturn so far, both ways, UDP payloads with their IP and UDP headers.
    long RelayBytes() {
        const std::string out =
            Shell("ip netns exec " + prefix + "-inet nft list table inet relay");
        long total = 0;
        const std::regex counter("bytes (\\d+)");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), counter);
             it != std::sregex_iterator(); ++it)
            total += std::stol((*it)[1]);
        return total;
    }
    // The relayed addresses coturn holds open now.
    int RelayedPorts() {
        std::istringstream out(Shell("ip netns exec " + prefix + "-inet ss -Hauln"));
        int open = 0;
        for (std::string line; std::getline(out, line);) {
            std::smatch m;
            if (std::regex_search(line, m, std::regex("198\\.51\\.100\\.1:(\\d+)")) &&
                std::stoi(m[1]) >= kFirstRelayPort && std::stoi(m[1]) <= kLastRelayPort)
                ++open;
        }
        return open;
    }
    // The host in home 1 and the guest in home 2 meet by invite and reply code; both are
    // through once each is on the select screen's way (the bout begins on both).
    void Meet(const Relays& r) {
        host = Player("h1", {"--host"}, r.host, r.hostPassword);
        const std::string invite = CodeOf(*host, "invite");
        ASSERT_FALSE(invite.empty());
        guest = Player("h2", {"--join", invite}, r.guest);
        const std::string reply = CodeOf(*guest, "reply");
        ASSERT_FALSE(reply.empty());
        std::ofstream(root + "/h1/reply") << reply << "\n";
        typed = Clock::now();
    }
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
                g = Checksums("h2");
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

    bool built = false;
    std::string prefix, root;
    std::vector<std::unique_ptr<Process>> servers;
    std::unique_ptr<Process> host, guest;
    Clock::time_point typed;
};

// One relay is enough, whichever side has it: with both, the host's own; with the guest's
// alone, the host sends to the guest's relayed address. Either way both players are told they
// play via the relay, and the whole match stays in step to its end. Routers that punching gets
// through are not relayed, relay or not.
TEST_F(NetRelayTest, ARelayedMatchStaysInStepWhereNothingPunches) {
    struct Case {
        const char* what;
        bool symmetric;
        Relays relays;
        const char* hostSays;
        const char* guestSays;
    };
    const Case cases[] = {
        {"both have the relay: the host's carries it",
         true,
         {true, true},
         "net: Connected via relay 198.51.100.1:",
         "net: Connected via relay 198.51.100.1:"},
        {"the guest's alone",
         true,
         {false, true},
         "net: Connected via relay 198.51.100.1:",
         "net: Connected via relay 198.51.100.1:"},
        {"routers that punching gets through",
         false,
         {true, true},
         "net: Connected via punched 203.0.113.2:",
         "net: Connected via punched public 198.51.100.2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(c.symmetric);
        Meet(c.relays);
        EXPECT_TRUE(Await([&] { return host->Saw(c.hostSays); }, 30000)) << host->output();
        const double connectS =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - typed).count() /
            1000.0;
        EXPECT_TRUE(Await([&] { return guest->Saw(c.guestSays); }, 5000)) << guest->output();
        // The direct ways have their 3 s first: a relay costs the server's bandwidth and adds to
        // the round trip.
        if (c.symmetric) {
            EXPECT_GE(connectS, 2.9);  // (ENet counts whole ms of another clock)
        }
        ExpectPlayingInStep();
        // The host keeps its relay (for its next guest); a guest's that carries nothing is
        // given back at once.
        EXPECT_TRUE(Await([&] { return RelayedPorts() == 1; }, 5000))
            << RelayedPorts() << " relayed ports held";
        const long before = RelayBytes();
        const auto start = Clock::now();
        // To the end of the match and out of both programs, which release their relays.
        ASSERT_TRUE(Await([&] { return host->Exit() != -1 && guest->Exit() != -1; }, 180000))
            << host->output() << "\n"
            << guest->output();
        EXPECT_EQ(host->Exit(), 0) << host->output();
        EXPECT_EQ(guest->Exit(), 0) << guest->output();
        const double minutes =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() /
            60000.0;
        // The players' loops run on an injected clock here, faster than the game's pace: what
        // a minute of play costs is measured on the real clock by bench/relay.
        std::printf(
            "%s: connected %.1f s after the reply code was typed; %ld bytes through "
            "coturn in %.2f min\n",
            c.what, connectS, RelayBytes() - before, minutes);
        // Each side released what it held: coturn closes the relayed ports at once (a relay
        // not released would hold its port for its 600 s lifetime).
        EXPECT_TRUE(Await([&] { return RelayedPorts() == 0; }, 5000)) << RelayedPorts();
        TearDown();
        built = false;
        root.clear();
    }
}

// A relay that cannot be had is said on the host's screen, and the invite comes without it,
// within the 3.5 s the relay is given: nothing waits on a server that will never let this side
// in, or never answers.
TEST_F(NetRelayTest, ARelayRefusedOrSilentIsSaidNotWaitedOn) {
    struct Case {
        const char* what;
        const char *password, *server, *said;
    };
    const Case cases[] = {
        {"a wrong password", "wrong", kServer,
         "net: TURN server 198.51.100.1:3478 refused the user name or password\n"},
        {"a server that never answers", kPassword, "198.51.100.9:3478",
         "net: No answer from TURN server 198.51.100.9:3478\n"},
    };
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = Player("h1", {"--host"}, true, c.password, c.server);
        const auto started = Clock::now();
        ASSERT_FALSE(CodeOf(*host, "invite").empty());
        EXPECT_LE(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count(),
            5000);
        EXPECT_TRUE(host->Saw(c.said)) << host->output();
        EXPECT_FALSE(host->Saw("net: Relayed address")) << host->output();
        host.reset();
    }
}

// A host ended by SIGTERM (a desktop's logout) gives its relay back. One killed outright
// cannot; started again on the same port within the relay's lifetime, it finds the server still
// holding that relay for the same address and port (437): the new run takes it back and gets
// its relayed address all the same.
TEST_F(NetRelayTest, ARelayGoesWithSigtermAndOneLeftByAKillIsTakenBack) {
    Build();
    const int signals[] = {SIGTERM, SIGKILL, SIGTERM};
    for (int signal : signals) {
        SCOPED_TRACE(signal == SIGTERM ? "ended by SIGTERM" : "killed");
        host = Player("h1", {"--host", "--host-port"}, true);
        ASSERT_FALSE(CodeOf(*host, "invite").empty());
        EXPECT_TRUE(host->Saw("net: Relayed address: 198.51.100.1:")) << host->output();
        EXPECT_FALSE(host->Saw("refused a relay")) << host->output();
        EXPECT_TRUE(Await([&] { return RelayedPorts() == 1; }, 5000))
            << RelayedPorts() << " relayed ports held";
        host->Signal(signal);
        ASSERT_TRUE(Await([&] { return host->Exit() != -1; }, 10000));
        if (signal == SIGTERM)
            EXPECT_TRUE(Await([&] { return RelayedPorts() == 0; }, 5000)) << "not given back";
        else
            EXPECT_TRUE(Await([&] { return RelayedPorts() == 1; }, 5000))
                << RelayedPorts() << " relayed ports held";
    }
}

}  // namespace

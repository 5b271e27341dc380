// Net play over a bad network, measured: two sessions in this process play lockstep at the
// game's pace (a frame falls due 16 ms after the last one fell due, as the game's loop paces
// them) through the relay, at round trips of 0, 80 and 160 ms with 2 % of the datagrams lost.
// Run through ./bench/run, or alone: build/bench/net_bench [SECONDS per round trip].
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/Relay.h"
#include "net/Session.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t, Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(t - since).count();
}

constexpr double kFrameIntervalMs = 16.0;  // the game's pacing
constexpr double kFramePeriodMs = 1000.0 / 60.0;

// One machine: its frames fall due on the game's schedule, and wait for the other's inputs.
struct Side {
    Net::Session* session = nullptr;
    Clock::time_point nextDue = {};
    bool pending = false;
    Clock::time_point dueAt = {};
    double waitedMs = 0;
    long frames = 0;

    void Tick(Clock::time_point now, int salt) {
        Net::Rollback& l = *session->rollback();
        for (uint32_t f = l.replayFrom(), to = l.frame(); f < to; ++f) l.Replay(f);
        if (!pending) {
            if (now < nextDue) return;
            pending = true;
            dueAt = now;
            nextDue = now + std::chrono::microseconds(long(kFrameIntervalMs * 1000));
            if (l.NeedsLocalInput()) {
                l.SetLocalInput(uint8_t((l.frame() * 7 + salt) & Net::kInputMask));
                session->SendInputs();
            }
        }
        if (!l.CanAdvance()) return;
        waitedMs += Ms(now, dueAt);
        l.Advance();
        ++frames;
        pending = false;
    }
};

struct Result {
    int rttMs = 0;
    int measuredRttMs = 0;
    int delay = 0;
    double stalledPerMinute = 0;
    double hostToGuestBytesPerSecond = 0;
    double guestToHostBytesPerSecond = 0;
    bool ok = false;
};

Result Measure(int rttMs, double seconds) {
    Result r;
    r.rttMs = rttMs;
    std::string error;
    const std::string build = "bench";
    auto host = Net::Session::Host(0, build, error);
    if (!host) return r;
    Net::Rules rules;
    host->SetRules(rules);
    auto relay = Net::Relay::Open(host->port(), uint32_t(rttMs + 1), error);
    if (!relay) return r;
    relay->SetLink({rttMs / 2, 0, 0.02});
    auto guest = Net::Session::Join("127.0.0.1", relay->port(), build, error);
    if (!guest) return r;
    guest->SetReady();

    const auto handshake = Clock::now();
    while (host->phase() != Net::Phase::Playing || guest->phase() != Net::Phase::Playing) {
        host->Poll();
        guest->Poll();
        relay->Poll(1);
        if (Ms(Clock::now(), handshake) > 5000) return r;
    }
    r.measuredRttMs = host->roundTripMs();
    r.delay = host->rules().delay;

    const Net::Stats hostBefore = host->stats(), guestBefore = guest->stats();
    const auto start = Clock::now();
    Side a, b;
    a.session = host.get();
    b.session = guest.get();
    a.nextDue = b.nextDue = start;
    while (Ms(Clock::now(), start) < seconds * 1000) {
        host->Poll();
        guest->Poll();
        const auto now = Clock::now();
        a.Tick(now, 1);
        b.Tick(now, 5);
        relay->Poll(1);
        if (host->phase() != Net::Phase::Playing || guest->phase() != Net::Phase::Playing) return r;
    }
    const double elapsed = Ms(Clock::now(), start) / 1000.0;
    // Frames lost: the time a machine stood still waiting, in frame periods; the worse side.
    const double waited = std::max(a.waitedMs, b.waitedMs);
    r.stalledPerMinute = waited / kFramePeriodMs * 60.0 / elapsed;
    r.hostToGuestBytesPerSecond = double(host->stats().bytesSent - hostBefore.bytesSent) / elapsed;
    r.guestToHostBytesPerSecond =
        double(guest->stats().bytesSent - guestBefore.bytesSent) / elapsed;
    r.ok = true;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    struct Row {
        std::string figure, target;
        double measured;
        std::string unit;
        bool counted, met;
    };
    std::vector<Row> rows;
    for (int rtt : {0, 80, 160}) {
        const Result r = Measure(rtt, seconds);
        const std::string at = "RTT " + std::to_string(rtt) + " ms, 2 % loss";
        if (!r.ok) {
            rows.push_back({"Net session at " + at, "plays", -1, "", true, false});
            continue;
        }
        const bool goal = rtt == 80;
        rows.push_back({"Stalled frames / min, " + at, goal ? "= 0" : "-",
                        std::round(r.stalledPerMinute), "", goal, r.stalledPerMinute < 0.5});
        rows.push_back(
            {"Added input latency (D), " + at, "-", double(r.delay), "frm", false, true});
        rows.push_back({"Bandwidth host to guest, " + at, "<= 4000", r.hostToGuestBytesPerSecond,
                        "B/s", true, r.hostToGuestBytesPerSecond <= 4000});
        rows.push_back({"Bandwidth guest to host, " + at, "<= 4000", r.guestToHostBytesPerSecond,
                        "B/s", true, r.guestToHostBytesPerSecond <= 4000});
    }
    std::printf("\n%-50s %-8s %12s\n", "figure", "target", "measured");
    int met = 0, counted = 0;
    for (const Row& r : rows) {
        counted += r.counted;
        met += r.counted && r.met;
        std::printf("%-50s %-8s %9.1f %-3s %s\n", r.figure.c_str(), r.target.c_str(), r.measured,
                    r.unit.c_str(), r.counted && !r.met ? "MISSED" : "");
    }
    std::printf("targets met: %d of %d\n", met, counted);
    return 0;
}

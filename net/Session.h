#pragma once
// One net-play session between two machines over ENet: the host waits on a UDP port, the guest
// connects, both say Hello (protocol version and build identity, refused on any difference),
// the host measures the round trip, chooses the input delay and sends its rules and a random
// seed, and both then play with
// rollback (Rollback.h), the local delay following from the host's lockstep delay. The game sees no
// ENet type.
//
// Meeting by codes (Advertise(), JoinCode(), Answer()): the host's invite names its router's
// mapping, its endpoint as a STUN server saw it and its LAN addresses; the guest tries them all
// from one socket. With no answer, the guest's reply code names a second socket of its own, and
// that socket is kept from the host's router until the host has punched: many home routers take
// in what comes to them unasked and keep a note of it, and a datagram from the guest reaching the
// host's router first would make it send the host's punch from another public port, which the
// guest's router refuses (the guest's own datagrams then land in the host's router for as long
// as they keep coming). So until the host's punch arrives, the reply socket sends towards the
// host only datagrams with two hops to live, which open the guest's router for the host's
// address and port and die before the host's router; the host's punch then comes through, and
// the guest connects to where it came from (the host's router's port for the guest, whatever
// it is). Each side also asks the STUN server's second address (RFC 5780) from the same socket:
// another public port there means a router that gives each destination a port of its own, which
// no punching meets; its code then names the public address with this machine's own port (the
// one to forward) and says so, and both sides' advice names the router in the way.
//
// Single-threaded and non-blocking: everything happens inside the calls below, Poll() above all,
// which the game calls on every pass of its loop. Only Linger() waits, for a goodbye to be
// answered. Times are ENet's millisecond clock (the real one, whatever the game's loop uses).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Invite.h"
#include "Lookup.h"
#include "PortMap.h"
#include "Protocol.h"
#include "Rollback.h"
#include "Stun.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace Net {

/// The longest the other machine may stay silent before the session is over, in ms. Before
/// play ENet pings an idle link every kPingIntervalMs; during play inputs flow both ways every
/// frame, also while a machine waits. Silence means the other machine or the network is gone.
constexpr uint32_t kTimeoutMs = 5000;
constexpr uint32_t kPingIntervalMs = 250;
/// Inputs go out with every frame; while a machine waits, they are sent again this often, in
/// ms (two frames: a frame's own datagram is never doubled by a resend just before it).
constexpr uint32_t kResendMs = 33;

enum class Phase {
    Listening,    ///< host: waiting for a guest
    Connecting,   ///< guest: waiting for the host to answer
    Handshaking,  ///< connected: Hello, round trip, rules
    Playing,      ///< rollback() is there
    Ended,        ///< see end()
};

/// Why a session ended.
enum class End {
    None,             ///< not ended
    Cancelled,        ///< this side left before play began
    ConnectFailed,    ///< guest: no host answered
    VersionMismatch,  ///< the builds differ; peerIdentity() names the other
    Busy,             ///< guest: the host already has an opponent
    Quit,             ///< this side quit the program
    PeerQuit,         ///< the other side quit its program
    Finished,         ///< the players left the rules screen (either side first)
    Desync,           ///< the states differed; endFrame() names the frame
    Lost,             ///< the other side went silent or dropped the connection
    Unreachable,      ///< guest by code: no path opened, the host's reply code or not
};

/// Finding a way between two machines behind home routers: how long each part may take, in ms.
/// STUN is asked again every kStunRetryMs, kStunTries times in all; the name's lookup, the
/// answers and the second question (see Mapping) all within kStunWaitMs of asking, not counting
/// any time the game was held up meanwhile (by UPnP's discovery, see PortMap.h).
constexpr uint32_t kStunRetryMs = 500;
constexpr int kStunTries = 6;
constexpr uint32_t kStunWaitMs = kStunRetryMs * kStunTries;
/// Guest by code: how long the direct paths are tried before its reply code is shown, how
/// often an attempt that has not been answered is started again (so that one falls in the
/// host's punching), and how long after the reply code the guest gives up.
constexpr uint32_t kDirectMs = 3000;
constexpr uint32_t kRetryMs = 1000;
constexpr uint32_t kAnswerWaitMs = 60000;
/// Host, once given the reply code: how long and how often it sends to the guest's endpoints.
constexpr uint32_t kPunchMs = 10000;
constexpr uint32_t kPunchGapMs = 200;
/// Guest by code: how long after its reply code was shown, with no path found, it says what
/// the players can do (and waits on). Nothing tells the guest when the host typed the code;
/// typed at once, the host's punching is over kPunchMs later, and the guest's next attempts
/// would have come through by then, so the players hear what to do within 15 s of the
/// earliest moment the punching could start. A host slower to type it gets the same advice
/// from its own side kPunchMs after typing.
constexpr uint32_t kAdviceMs = kPunchMs + 2 * kRetryMs;
/// Host, once given the reply code: how long the direct paths have to open before a TURN relay
/// (this side's, else the guest's) is opened too. Punching between routers that allow it gets
/// through within the guest's first retry, a second or so.
constexpr uint32_t kRelayAfterMs = 3000;

/// How a side's router maps its socket to public ports, as STUN answers from the same socket
/// to two of the server's addresses tell (the server names its second one, RFC 5780).
enum class Mapping : uint8_t {
    Unknown,      ///< no answer, or a server with one address only
    Independent,  ///< one public port for every destination: punching can meet it
    Dependent,    ///< a port of its own for each destination (symmetric): only forwarding helps
};

/// One step of finding the way, as the session reports it; the scene shows each.
enum class Step {
    MappingAsked,      ///< the router is asked to forward the port
    MappingGot,        ///< detail: the public endpoint and how ("198.51.100.2:47100 UPnP")
    MappingNoRouter,   ///< no router answered NAT-PMP or UPnP
    MappingNoAddress,  ///< the router (UPnP) does not say its public address
    MappingRefused,    ///< the router (UPnP) refused the port; detail: its error code
    StunAsked,         ///< detail: the STUN server
    PublicAddress,     ///< detail: this machine's endpoint as the STUN server saw it
    /// The STUN server's second address saw the same public port: the router keeps one port
    /// for every destination
    RouterIndependent,
    /// The second address saw another port: detail: the public address and this machine's own
    /// port, which the code carries in place of the port only the STUN server can use
    RouterDependent,
    StunNoAnswer,   ///< detail: the STUN server (or why it could not be asked)
    NotReachable,   ///< host: neither a mapping nor a STUN answer; only LAN guests can come
    LanOnlyInvite,  ///< guest: the invite names LAN addresses only: no reply code can help
    /// host: no mapping of the spectators' port: watchers outside the LAN cannot come; detail:
    /// the port
    WatchersLanOnly,
    TryingLan,     ///< guest: detail: the endpoint
    TryingPublic,  ///< guest: detail: the endpoint
    NeedReply,     ///< guest: no direct path; the reply code is to go to the host
    Punching,      ///< detail: the endpoints sent to
    /// host: nothing came through the punched paths in kPunchMs; detail: the host's UDP port
    /// (the one to forward)
    PunchFailed,
    /// guest: still no path kAdviceMs after its reply code (it waits on, up to
    /// kAnswerWaitMs); detail: the host's UDP port, as its invite says
    NoWayYet,
    ConnectedVia,       ///< detail: the path ("LAN 192.168.1.2:47100", "public ...", "punched ...")
    ConnectedViaRelay,  ///< detail: the relayed address the connection goes through
    RelayAsked,         ///< detail: the TURN server
    RelayAddress,       ///< detail: this side's relayed address
    RelayNoAnswer,      ///< detail: the TURN server (not found, or silent)
    RelayDenied,        ///< detail: the TURN server, which refused the user name or password
    RelayRefused,       ///< detail: the TURN server's error code
    GuestGone,          ///< host: the last guest went (or was refused); waiting for the next
};
/// What each side's router does, as far as this side knows (PunchFailed and NoWayYet).
struct Routers {
    Mapping host = Mapping::Unknown, guest = Mapping::Unknown;
};
struct Report {
    Step step;
    std::string detail;
    Routers routers = {};  ///< PunchFailed and NoWayYet only
    /// PunchFailed and NoWayYet only: a TURN relay is configured on this side (whether or not
    /// it answered: its own step says how it went), or the other side's code carried a
    /// relayed address. False: no relay was there to try.
    bool relay = false;
};

/// Traffic counters since the session began. Bytes are ENet's UDP payloads (its headers
/// included, IP and UDP headers not).
struct Stats {
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint32_t datagramsSent = 0;
    uint32_t datagramsReceived = 0;
    uint32_t malformed = 0;  ///< packets that are no message of ours
    uint32_t refused = 0;    ///< messages an honest peer could not have sent
};

/// A TURN server ("host:port"; empty: none) and the user name and password it knows.
struct TurnServer {
    std::string server, user, password;
};

class TurnBridge;

class Session {
  public:
    /// Listens on UDP `port` of every interface (0: any free port, see port()). Null, with a
    /// one-line `error`, when the port cannot be opened (taken, or below 1024 without the
    /// rights).
    static std::unique_ptr<Session> Host(int port, const std::string& identity, std::string& error);
    /// Starts connecting to `host` (a name or IPv4 address) on `port`. Null, with a one-line
    /// `error`, when the name cannot be resolved or is an IPv6 address.
    static std::unique_ptr<Session> Join(const std::string& host, int port,
                                         const std::string& identity, std::string& error);
    /// Starts connecting to every endpoint of a host's invite code at once (the first to
    /// answer is kept). A second socket is the one the reply code names: when `stun`
    /// ("host:port") is not empty it asks it for its public endpoint, with `mapPort` it asks
    /// the router to forward it, and until the host's punch arrives it sends towards the host
    /// only what dies before the host's router (see PollReach), so that the host's router has
    /// seen nothing of it before the host punches. An invite of LAN addresses only leads to no
    /// reply code. Null, with a one-line `error`, when no socket opens.
    static std::unique_ptr<Session> JoinCode(const Code& invite, const std::string& stun,
                                             const std::string& identity, std::string& error,
                                             bool mapPort = false);
    /// Host: asks the router to forward the port and, when `stun` is not empty, the STUN server
    /// for the public endpoint; invite() follows once both have answered or given up. Nothing
    /// is contacted before this call. The STUN server's name is looked up without waiting; one
    /// not found, or not within kStunRetryMs * kStunTries, is reported (StunNoAnswer). `mapPort`
    /// false leaves the router alone (tests on one machine).
    void Advertise(const std::string& stun, bool mapPort = true);
    /// Host (before Advertise()) or guest by code (right after JoinCode()): asks `turn` for a
    /// relayed address on this session's socket, which the invite or reply code then carries
    /// (the code waits for the answer, as for STUN's). A guest lets the host's addresses in at
    /// once; the host lets the guest's in, or sends to the guest's relayed address, only when
    /// no direct path opened within kRelayAfterMs of Answer(). Released when the socket goes.
    void UseRelay(const TurnServer& turn);
    /// Host: the invite code, once Advertise() has found what it can; empty before.
    const std::string& invite() const { return invite_; }
    /// Guest by code: its reply code, once the direct paths failed (Step::NeedReply).
    const std::string& reply() const { return reply_; }
    /// Host: the guest's reply code. Sends to the guest's endpoints for kPunchMs, so that its
    /// attempts come through this side's router. false when `reply` is no reply code.
    bool Answer(const Code& reply);
    /// Every step so far, oldest first.
    const std::vector<Report>& reports() const { return reports_; }
    /// Whether a port mapping is held on the router (tests).
    bool mapped() const;
    /// This side's router, once STUN has answered (Unknown before).
    Mapping mapping() const { return mapping_; }
    /// Drops the connection at once, with only ENet's unreliable notice.
    ~Session();

    /// Host: the rules and seed to send to the guest. Until they are given the host neither
    /// measures the round trip nor starts play; a guest that arrives earlier waits.
    void SetRules(const Rules& rules);
    /// Host: the local delay both sides play with, 0 .. kMaxLocalDelay; -1 (the default):
    /// LocalDelayFor the round trip measured. Before the guest arrives.
    void SetLocalDelay(int frames) { localDelay_ = frames; }
    /// Guest: this side is ready to play; it says Hello (and so lets the host measure the
    /// round trip) only from now on, when its passes are quick again.
    void SetReady();
    /// Receives and handles whatever arrived, advances the handshake, resends inputs. Waits up
    /// to waitMs for something to arrive (the game never waits).
    void Poll(uint32_t waitMs = 0);
    /// Sends this side's unacknowledged inputs now (after Rollback::SetLocalInput). Playing only.
    void SendInputs();
    /// Ends the session (Quit or Finished as given, Cancelled before play) and says goodbye on
    /// the reliable channel. Poll() keeps resending it until the other machine answers or has
    /// been silent for kTimeoutMs. Allowed in any phase; never waits.
    void Leave(ByeReason reason);
    /// Polls until the goodbye is answered, at most maxMs (for a program about to end).
    void Linger(uint32_t maxMs);
    /// Host, once ended: waits for a new guest on the same port, as if just opened. The old
    /// guest's goodbye still goes on in the background; everything else is forgotten, the rules
    /// too (SetRules() again).
    void Listen();
    /// Ends hosting (leaving first when a session is on): nobody is answered any more, and the
    /// port is released as soon as the goodbye is answered (or given up, see Leave()).
    void Close();
    /// The port is released.
    bool closed() const { return host_ == nullptr; }

    Phase phase() const { return phase_; }
    End end() const { return end_; }
    bool isHost() const { return isHost_; }
    /// The session's rules, seed and input delay: valid while Playing and after.
    const Rules& rules() const { return rules_; }
    /// Valid while Playing and after (null before).
    Rollback* rollback() { return rollback_.get(); }
    /// The UDP port this side listens on.
    int port() const;
    /// The other side's build identity, once it said Hello or refused.
    const std::string& peerIdentity() const { return peerIdentity_; }
    /// Desync: the frame whose checksums differed; otherwise the frame the session ended in.
    uint32_t endFrame() const { return endFrame_; }
    /// The round trip measured before play (host), in ms; -1 before.
    int roundTripMs() const { return roundTripMs_; }
    /// The round trip as the connection sees it now (both sides), in ms; -1 without one.
    int currentRoundTripMs() const;
    Stats stats() const;

    /// Sets ENet's millisecond clock, which every session's times follow, to `ms`; it runs on
    /// from there (tests that step through the timings of finding the way).
    static void SetClock(uint32_t ms);

    /// This machine's IPv4 addresses other than the loopback one (the loopback one when there
    /// is no other), for the host to tell its guest.
    static std::vector<std::string> LocalAddresses();

  private:
    Session();
    /// Timeouts, from the first packet on.
    void Configure(ENetPeer* peer);
    /// What can only be set once connected.
    void Connected(ENetPeer* peer);
    void Handle(const ENetEvent& event);
    void HandleMessage(const Message& message);
    // One per message type (HandleMessage visits them all: a type left out does not compile).
    void On(const Hello& m);
    void On(const Net::Refuse& m);
    void On(const Ping& m);
    void On(const Pong& m);
    void On(const Rules& m);
    void On(const Inputs& m);
    void On(const Bye& m);
    void Measure();
    void StartPlaying();
    void Send(ENetPeer* peer, const Message& message);
    void Finish(End why, uint32_t frame = 0);
    void Refuse(ENetPeer* peer, RefuseReason reason);
    void SayHello();
    /// Takes `host` as this session's ENet host, its intercept set.
    void Adopt(ENetHost* host);
    /// Sets `host`'s intercept, for this session.
    void Own(ENetHost* host);
    /// Lets the socket go.
    void DestroyHost();
    /// ENet's intercept: STUN answers and punching datagrams, which are not ENet's.
    static int Intercept(ENetHost* host, ENetEvent* event);
    void Say(Step step, const std::string& detail = "", Routers routers = {});
    void AskStun(const std::string& server);
    void PollStun(uint32_t now);
    void PollReach(uint32_t now);
    void PollGuest(uint32_t now);
    /// The relay's answers, reported; a peer come through it; the host's turn to open it.
    void PollRelay(uint32_t now);
    void MakeCode();
    /// The socket whose public endpoint the codes carry: the guest's reply socket while there
    /// is one, the session's own otherwise.
    ENetHost* reachHost() const { return replyHost_ ? replyHost_ : host_; }
    void SendRaw(ENetHost* from, const Endpoint& to, const std::vector<uint8_t>& bytes,
                 int ttl = 0);
    /// Guest by code: keeps the socket of the attempt that was answered and closes the other.
    void Keep(ENetHost* kept);
    void Drop(ENetHost*& host);
    /// Hands the opponent over to departing_, with a goodbye of ENet's own after whatever is
    /// queued for it.
    void Depart();

    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;       ///< the opponent; null before and after
    ENetPeer* departing_ = nullptr;  ///< the last opponent, until it answers our goodbye
    uint32_t departSince_ = 0;
    bool closing_ = false;  ///< Close() was called
    bool isHost_ = false;
    Phase phase_ = Phase::Listening;
    End end_ = End::None;
    std::string identity_;
    std::string peerIdentity_;
    Rules rules_;
    int localDelay_ = -1;  ///< see SetLocalDelay
    bool rulesSet_ = false;
    std::unique_ptr<Rollback> rollback_;
    bool helloSeen_ = false;
    bool ready_ = false;  ///< guest: SetReady() was called
    bool helloSent_ = false;
    uint32_t endFrame_ = 0;
    int roundTripMs_ = -1;
    // Round-trip measurement by the host.
    uint32_t measureStart_ = 0;
    uint32_t lastPing_ = 0;
    uint8_t pingsSent_ = 0;
    std::vector<uint32_t> samples_;
    uint32_t lastSend_ = 0;
    uint32_t heard_ = 0;  ///< when the opponent was last heard (or the guest began connecting)
    Stats counts_;

    // Finding the way (see Advertise(), JoinCode(), Answer()).
    std::unique_ptr<PortMap> portMap_;
    enum class Ask { None, Asking, Done };
    Ask stun_ = Ask::None;
    Endpoint stunServer_;
    std::string stunName_;
    std::unique_ptr<Lookup> lookup_;  ///< the STUN server's name, while it is looked up
    uint32_t stunAskedAt_ = 0;
    StunTransaction transaction_{};
    uint32_t stunSentAt_ = 0;
    uint32_t stunPolledAt_ = 0;  ///< the last pass that looked at the STUN exchange
    bool hasPublic_ = false;
    Endpoint public_;
    Endpoint stunOther_;  ///< the server's second address, once named; port 0: none
    Mapping mapping_ = Mapping::Unknown;
    Mapping peerMapping_ = Mapping::Unknown;  ///< the other side's, as its code says
    bool advertising_ = false;
    bool advertised_ = false;  ///< the invite was made (or there was nothing to make it of)
    PortMap::State mapSaid_ = PortMap::State::Idle;  ///< the router's answer last reported
    std::string invite_, reply_;
    /// Guest by code: one attempt per endpoint of the invite.
    struct Candidate {
        ENetPeer* peer;
        Endpoint to;
        const char* path;  ///< "LAN", "mapped", "public" or "punched ..."
        ENetHost* from;    ///< the socket it is sent from
    };
    std::vector<Candidate> candidates_;
    /// Guest by code: the socket the reply code names, until one socket's attempt is answered.
    ENetHost* replyHost_ = nullptr;
    struct Open {
        Endpoint to;
        const char* path;  ///< what a connection there after the host's punch is called
    };
    std::vector<Open> openTo_;  ///< guest by code: the host's public endpoints
    uint32_t lastOpen_ = 0;
    std::vector<Endpoint> punchedBy_;  ///< guest by code: punches heard, not yet answered
    bool lanOnly_ = false;             ///< guest by code: the invite names LAN addresses only
    uint32_t joinedAt_ = 0;            ///< guest by code: when it began, ENet's clock
    uint32_t replyAt_ = 0;             ///< guest by code: when its reply code was shown; 0 before
    bool advised_ = false;             ///< guest by code: Step::NoWayYet was said
    uint16_t hostPort_ = 0;            ///< guest by code: the host's UDP port, as its invite says
    uint32_t lastRetry_ = 0;
    std::vector<Endpoint> punchTo_;  ///< host: the guest's endpoints, while punching
    uint32_t punchUntil_ = 0;
    uint32_t lastPunch_ = 0;
    std::vector<Report> reports_;
    // The TURN relay (see UseRelay()).
    std::unique_ptr<TurnBridge> turn_;
    bool relayConfigured_ = false;       ///< UseRelay() was given a server (turn_ may have gone)
    int relaySaid_ = -1;                 ///< the relay's state last reported
    std::vector<uint32_t> relayPermit_;  ///< the other side's public addresses, from its code
    bool hasPeerRelay_ = false;          ///< the other side's code carried a relayed address
    Endpoint peerRelay_;
    bool relayOpened_ = false;  ///< host: the relay was opened for the guest
};

}  // namespace Net

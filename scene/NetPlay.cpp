#include "NetPlay.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GameSetting.h"
#include "Hud.h"
#include "Journal.h"
#include "NetLobby.h"
#include "Snapshot.h"
#include "StateDigest.h"
#include "Title.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/SceneBase.h"
#include "framework/Settings.h"
#include "framework/Text.h"
#include "net/Session.h"
#include "platform/Platform.h"

namespace Scene {

using Framework::Application;
using Framework::ButtonState;
using Framework::Format;
using Framework::LaunchOptions;
using Framework::Text;
using T = Framework::TextId;

namespace {

// What a code that cannot be used is, in the run's language and for the command line.
struct CodeProblem {
    T shown;
    const char* logged;
};
CodeProblem ProblemOf(Net::CodeError e) {
    switch (e) {
        case Net::CodeError::Character:
            return {T::CodeCharacter, "a character no code has"};
        case Net::CodeError::Length:
            return {T::CodeLength, "too short or too long for a code"};
        case Net::CodeError::Ipv6:
            return {T::CodeIpv6, "an IPv6 address: only IPv4 is supported"};
        case Net::CodeError::WrongKind:
            return {T::CodeIsReply, "a reply code: type the host's invite code"};
        default:
            return {T::CodeCheck, "mistyped: check each character"};
    }
}

// A word of code characters (no dots or colons, as addresses and full host names have) that
// is long enough to be a code or has a digit in it, as nearly every code, even half of one,
// has: a mistyped or cut code is refused instead of being looked up as a host name. A host is
// named by its address or full name.
bool LooksLikeCode(const std::string& text) {
    size_t n = 0;
    bool digit = false;
    for (char c : text) {
        if (c == '-' || c == ' ') continue;
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
        digit = digit || std::isdigit(static_cast<unsigned char>(c));
        ++n;
    }
    return n >= 10 || (n > 0 && digit);
}

// Each step the session reports as its line (and its logged English form); a step is shown
// until a later one of its group replaces it.
struct StepText {
    Net::Step step;
    T text;
    int group;  ///< 0: every one stays
};
constexpr StepText kStepTexts[] = {
    {Net::Step::MappingAsked, T::NetMappingAsked, 1},
    {Net::Step::MappingGot, T::NetMappingGot, 1},
    {Net::Step::MappingNoRouter, T::NetMappingNoRouter, 1},
    {Net::Step::MappingNoAddress, T::NetMappingNoAddress, 1},
    {Net::Step::MappingRefused, T::NetMappingRefused, 1},
    {Net::Step::StunAsked, T::NetStunAsked, 2},
    {Net::Step::PublicAddress, T::NetPublicAddress, 2},
    {Net::Step::RouterIndependent, T::NetRouterIndependent, 2},
    {Net::Step::RouterDependent, T::NetRouterDependent, 2},
    {Net::Step::StunNoAnswer, T::NetStunNoAnswer, 2},
    {Net::Step::NotReachable, T::NetNotReachable, 0},
    {Net::Step::LanOnlyInvite, T::NetLanOnlyInvite, 0},
    {Net::Step::WatchersLanOnly, T::NetWatchersLanOnly, 0},
    {Net::Step::TryingLan, T::NetTryingLan, 0},
    {Net::Step::TryingPublic, T::NetTryingPublic, 0},
    {Net::Step::NeedReply, T::NetGiveReply, 0},
    {Net::Step::Punching, T::NetPunching, 3},
    {Net::Step::PunchFailed, T::NetNoWay, 3},
    {Net::Step::NoWayYet, T::NetNoWayYet, 3},
    {Net::Step::ConnectedVia, T::NetConnectedVia, 3},
    {Net::Step::ConnectedViaRelay, T::NetConnectedViaRelay, 3},
    {Net::Step::RelayAsked, T::NetRelayAsked, 4},
    {Net::Step::RelayAddress, T::NetRelayAddress, 4},
    {Net::Step::RelayNoAnswer, T::NetRelayNoAnswer, 4},
    {Net::Step::RelayDenied, T::NetRelayDenied, 4},
    {Net::Step::RelayRefused, T::NetRelayRefused, 4},
    {Net::Step::GuestGone, T::NetGuestGone, 3},
};
const StepText& TextOf(Net::Step step) {
    for (const StepText& s : kStepTexts)
        if (s.step == step) return s;
    return kStepTexts[0];
}
// What the players can do when nothing came through, for the pair of routers as far as this
// side knows them: which router is in the way, if either maps each destination to a port of its
// own; a port forwarded on the host's router lets any guest in; the other way round helps only
// with the port forwarded on the router in the way, when that is the guest's; a TURN relay when
// neither side tried one; a VPN always.
// (Nothing else helps: with both routers keeping one port for every destination the punching
// meets, and a guest whose router forwards on asking is reached through its mapping.)
std::vector<std::string> AdviceOf(Framework::Language language, const Net::Report& r) {
    auto text = [&](T id) { return Framework::TextIn(language, id); };
    const int port = std::atoi(r.detail.c_str());
    const bool host = r.routers.host == Net::Mapping::Dependent;
    const bool guest = r.routers.guest == Net::Mapping::Dependent;
    std::vector<std::string> lines = {text(TextOf(r.step).text)};
    if (host || guest)
        lines.push_back(text(host && guest ? T::NetBothSymmetric
                             : host        ? T::NetHostSymmetric
                                           : T::NetGuestSymmetric));
    lines.push_back(Format(text(T::NetForwardPort), port));
    if (guest && !host) lines.push_back(Format(text(T::NetGuestHosts), port));
    // A TURN relay on either side gets through any pair of routers. One configured here has
    // its own line on the screen already (its address, or how it failed); one in the other
    // side's code was tried: setting one is no advice then.
    if (!r.relay) lines.push_back(text(T::NetUseRelay));
    lines.push_back(text(T::NetUseVpn));
    return lines;
}

// A step's line, and after a failure what the players can do (the port to forward is the
// host's, which such a step's detail names).
std::vector<std::string> LinesOf(Framework::Language language, const Net::Report& r) {
    if (r.step == Net::Step::PunchFailed || r.step == Net::Step::NoWayYet)
        return AdviceOf(language, r);
    return {Format(Framework::TextIn(language, TextOf(r.step).text), r.detail.c_str())};
}

// A tag of net play's over the picture: yellow on black in a yellow frame, `width` px wide from
// x, below the clock's band.
void DrawTag(int x, int width, const char* text) {
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawBox(x, 20, x + width, 40, Scene::Hud::kBlack, true);
    Platform::DrawBox(x, 20, x + width, 40, Scene::Hud::kYellow, false);
    Platform::DrawText(x + 6, 22, Scene::Hud::kYellow, "%s", text);
}

}  // namespace

std::string BuildIdentity(uint32_t simulation) {
    const Application& app = Application::GetInstance();
#if defined(__clang__)
    const std::string compiler = Format("clang %d.%d", __clang_major__, __clang_minor__);
#elif defined(__GNUC__)
    const std::string compiler = Format("gcc %d.%d", __GNUC__, __GNUC_MINOR__);
#else
    const std::string compiler = "cc";
#endif
#if defined(__x86_64__)
    const char* arch = "x86_64";
#elif defined(__aarch64__)
    const char* arch = "arm64";
#elif defined(__i386__)
    const char* arch = "i386";
#else
    const char* arch = "other";
#endif
    return Format("Game %d.%d.%d / ", app.versionMajor, app.versionMinor, app.versionPatch) +
           Scene::PhysicsVersion() + " / " + compiler + " " + arch +
           Format(" / %08" PRIX32, simulation);
}

std::string BuildIdentity() {
    static const uint32_t simulation = SimulationChecksum();
    return BuildIdentity(simulation);
}

// The settings a session borrows from the application, taken in the constructor and given
// back in the destructor, so that no way out of a session can forget one.
class NetPlay::Borrowed {
  public:
    Borrowed(Application& app, const Net::Rules& rules, bool host)
        : app_(app),
          host_(host),
          win_(app.win),
          gallery_(app.gallery),
          roof_(app.roof),
          inputDevice_(app.inputDevice),
          halfDraw_(app.halfDraw),
          useSettingsFile_(app.useSettingsFile) {
        if (!host) {
            app.win = rules.win;
            app.gallery = rules.gallery;
            app.roof = rules.roof;
            app.halfDraw = rules.halfDraw;
            app.useSettingsFile = false;  // the rules screen's saving stays in memory
        }
        // Device 0 keeps the default setup in every scene: player 1's keys and joypad 1, which
        // is what this machine's own player reads.
        app.inputDevice = 0;
        Framework::RestoreDefaultInput();
        for (int k = 0; k < 2; ++k) app.inputs[k].external = true;
    }
    ~Borrowed() {
        // The host played by its own rules and saved them as it does alone: they stay.
        if (!host_) {
            app_.win = win_;
            app_.gallery = gallery_;
            app_.roof = roof_;
            app_.halfDraw = halfDraw_;
            app_.useSettingsFile = useSettingsFile_;
        }
        app_.inputDevice = inputDevice_;
        // The application may be taking itself apart, its inputs already gone.
        if (app_.inputs)
            for (int k = 0; k < 2; ++k) app_.inputs[k].external = false;
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

  private:
    Application& app_;
    const bool host_;
    const int32_t win_, gallery_, roof_, inputDevice_;
    const bool halfDraw_, useSettingsFile_;
};

std::unique_ptr<NetPlay> NetPlay::Start(const LaunchOptions& options, std::string& error) {
    Application& app = Application::GetInstance();
    // Game.ini's port and STUN server, when they are needed before the window (it is read
    // again then).
    const bool joining = !options.host && !options.joinHost.empty();
    if (options.port == Framework::kPortNotGiven || joining) app.LoadSettings();
    const int port = options.port != Framework::kPortNotGiven ? options.port : app.netPort;
    std::unique_ptr<Net::Session> session;
    Net::Code code;
    const Net::CodeError problem = options.host || options.joinHost.empty()
                                       ? Net::CodeError::Empty
                                       : Net::DecodeCode(options.joinHost, code);
    if (options.host) {
        session = Net::Session::Host(port, BuildIdentity(), error);
    } else if (options.joinHost.empty()) {
        // The join screen asks for the code.
    } else if (problem == Net::CodeError::None || LooksLikeCode(options.joinHost)) {
        const Net::CodeError e =
            problem == Net::CodeError::None && code.reply ? Net::CodeError::WrongKind : problem;
        if (e != Net::CodeError::None) {
            error = "'" + options.joinHost + "' is no invite code: " + ProblemOf(e).logged +
                    " (nothing was sent)";
            return nullptr;
        }
        session =
            Net::Session::JoinCode(code, app.stunServer, BuildIdentity(), error, app.portMapping);
        if (session) session->UseRelay({app.turnServer, app.turnUser, app.turnPassword});
    } else {
        session = Net::Session::Join(options.joinHost, port, BuildIdentity(), error);
    }
    if (!session && !error.empty()) return nullptr;
    std::unique_ptr<NetPlay> net(new NetPlay(std::move(session)));
    if (!options.host)
        net->joinTarget_ = problem == Net::CodeError::None
                               ? options.joinHost
                               : options.joinHost + ":" + std::to_string(port);
    return net;
}

bool NetPlay::EnterCode(const std::string& text, std::string& why) {
    Net::Code code;
    Net::CodeError e = Net::DecodeCode(text, code);
    const bool host = session_ && session_->isHost();
    if (e == Net::CodeError::None && code.reply != host) e = Net::CodeError::WrongKind;
    if (e != Net::CodeError::None) {
        why = Text(e == Net::CodeError::WrongKind && host ? T::CodeIsInvite : ProblemOf(e).shown);
        Platform::Log("net: code refused: " + std::string(ProblemOf(e).logged));
        return false;
    }
    if (host) return session_->Answer(code);
    std::string error;
    const Application& app = Application::GetInstance();
    session_ =
        Net::Session::JoinCode(code, app.stunServer, BuildIdentity(), error, app.portMapping);
    if (!session_) {
        why = error;
        return false;
    }
    session_->UseRelay({app.turnServer, app.turnUser, app.turnPassword});
    joinTarget_ = text;
    told_ = 0;
    session_->SetReady();
    return true;
}

bool NetPlay::TakesReply() const {
    return session_ && session_->isHost() && session_->phase() == Net::Phase::Listening;
}

void NetPlay::Tell() {
    if (!session_) return;
    const std::vector<Net::Report>& reports = session_->reports();
    for (; told_ < reports.size(); ++told_) {
        const std::vector<std::string> lines =
            LinesOf(Framework::Language::English, reports[told_]);
        std::string logged = "net:";
        for (const std::string& line : lines) logged += " " + line;
        Say("", logged);
    }
    if (!inviteTold_ && !session_->invite().empty()) {
        inviteTold_ = true;
        Say("", "invite " + session_->invite());
        Platform::SetClipboardText(session_->invite());
    }
    if (!replyTold_ && !session_->reply().empty()) {
        replyTold_ = true;
        Say("", "reply " + session_->reply());
        Platform::SetClipboardText(session_->reply());
    }
}

NetPlay::NetPlay(std::unique_ptr<Net::Session> session) : session_(std::move(session)) {}
NetPlay::~NetPlay() = default;

bool NetPlay::Pass() {
    Application& app = Application::GetInstance();
    if (session_) session_->Poll();
    if (phase_ == Phase::Playing) return PlayPass(app);
    // Watchers may come before the guest: they wait for the match with the host.
    if (phase_ == Phase::Lobby && session_ && session_->isHost())
        spectators_.Idle(app, session_->port());
    if (!app.CheckFrameTime()) return true;
    const bool more = app.StepFrame();
    AfterLocalFrame(app);
    return more;
}

void NetPlay::AfterLocalFrame(Application& app) {
    if (messageFrames_ > 0) --messageFrames_;
    if (phase_ != Phase::Lobby) return;
    // The loading screen has led to the title: the waiting screen takes its place.
    if (!lobbyShown_ && dynamic_cast<Scene::Title*>(app.scene)) {
        lobbyShown_ = true;
        OpenLobby(app);
    }
    if (!dynamic_cast<Scene::NetLobby*>(app.scene) || !session_) return;
    Tell();
    if (session_->phase() == Net::Phase::Playing) StartSession(app);
    if (session_->phase() == Net::Phase::Ended) EndSession(app);
}

void NetPlay::OpenLobby(Application& app) {
    phase_ = Phase::Lobby;
    if (!session_) return app.SwitchScene(new Scene::JoinScreen(*this));
    if (!dynamic_cast<Scene::NetLobby*>(app.scene)) app.SwitchScene(new Scene::NetLobby(*this));
    if (!session_->isHost()) return session_->SetReady();
    session_->Listen();
    // Only now, with the waiting screen up, is anything outside this machine asked.
    session_->UseRelay({app.turnServer, app.turnUser, app.turnPassword});
    session_->Advertise(app.stunServer, app.portMapping);
    const bool delayKnown = Framework::Known(Framework::SettingId::NetDelay, app.netDelay);
    if (!delayKnown)
        Platform::Warn(
            Format("settings: [Net] Delay=%d is not 0 to 3 frames (or -1); the round "
                   "trip chooses the delay",
                   int(app.netDelay)));
    session_->SetLocalDelay(delayKnown ? app.netDelay : -1);
    Net::Rules rules;
    rules.win = app.win;
    rules.gallery = app.gallery;
    rules.roof = app.roof;
    rules.halfDraw = app.halfDraw;
    rules.seed = uint32_t(Platform::Random(0xFFFF)) << 16 | uint32_t(Platform::Random(0xFFFF));
    session_->SetRules(rules);
}

void NetPlay::StartSession(Application& app) {
    const Net::Rules& s = session_->rules();
    borrowed_ = std::make_unique<Borrowed>(app, s, session_->isHost());
    for (int k = 0; k < 2; ++k) {
        // Both machines start from the same blank history of both players' buttons.
        app.inputs[k].rawBits = 0;
        for (ButtonState& b : app.inputs[k].buttons) b = ButtonState();
    }
    app.frameCount = 0;  // its parity decides which frames are drawn, so it must agree too
    Platform::SeedRandom(s.seed);
    app.SwitchScene(new Scene::GameSetting());
    phase_ = Phase::Playing;
    framePending_ = false;
    lastDueMs_ = startedMs_ = Platform::Millis();
    sync_ = Net::TimeSync();
    waitedMs_ = 0;
    heard_.clear();
    loggedChecksum_ = 0xFFFFFFFF;
    titleFrom_ = kNotOnTitle;
    Say("", session_->isHost()
                ? Format("net: playing against %s; round trip %d ms, input delay %d frames",
                         session_->peerIdentity().c_str(), session_->roundTripMs(),
                         session_->rollback()->delay())
                : Format("net: playing against %s; input delay %d frames",
                         session_->peerIdentity().c_str(), session_->rollback()->delay()));
}

bool NetPlay::PlayPass(Application& app) {
    if (session_->phase() == Net::Phase::Ended) {
        EndSession(app);
        return true;
    }
    Net::Rollback& core = *session_->rollback();
    const int64_t now = Platform::Millis();
    const int64_t sessionMs = Platform::MillisBetween(startedMs_, now);
    const bool fallsDueNow = !framePending_;
    Net::Lag held = Net::Lag::None;
    if (fallsDueNow) {
        // Time synchronisation (net/Rollback.h): the frame falls due at a pace both machines can
        // keep. Held back for the other machine only from when the game's pace would play it.
        const int32_t interval = app.frameTimer->intervalMs;
        const int64_t since = Platform::MillisBetween(lastDueMs_, now);
        Net::Lag why = Net::Lag::None;
        const bool due = since >= sync_.FrameMs(core, interval, &why) && app.CheckFrameTime();
        if (!due && since >= interval) held = why;
        if (due) {
            lastDueMs_ = now;
            framePending_ = true;
            waitSince_ = now;
            // This machine's input goes out as soon as its frame falls due, before the work of
            // a correction: the other machine's guesses are put right that much sooner.
            if (core.NeedsLocalInput()) {
                core.SetLocalInput(uint8_t(Platform::ReadPad(1)) & Net::kInputMask);
                session_->SendInputs();
            }
        }
    }
    // A correction, so that the frame played next follows from the right past.
    if (core.replayFrom() < core.frame()) Replay(app);
    if (!framePending_) {
        sync_.NoteHeld(held, sessionMs);
        return true;
    }
    if (!core.CanAdvance()) {
        sync_.NoteHeld(Net::TimeSync::Blame(core), sessionMs);
        return Wait(app);
    }
    sync_.NoteHeld(Net::Lag::None, sessionMs);
    framePending_ = false;
    // Only a frame held over to a later pass waited: the clock also moves on while this pass
    // sends this machine's input, which is no wait.
    if (!fallsDueNow) waitedMs_ += Platform::MillisBetween(waitSince_, Platform::Millis());
    const bool more = PlayFrame(app, core.frame(), false);
    sync_.NoteProgress(core, sessionMs);
    LogChecksum();
    // Frames before this were played with both players' real inputs: the replay and the
    // spectators take them.
    const uint32_t settled = std::min({core.confirmed(), core.replayFrom(), core.frame()});
    SettleMatch(settled);
    SettleMusic(settled);
    if (session_->isHost()) spectators_.Confirmed(app, session_->port(), settled);
    // Effects older than any replay can reach are forgotten.
    heard_.erase(std::remove_if(heard_.begin(), heard_.end(),
                                [&](const Heard& h) {
                                    return h.frame + Net::kMaxRollback + 1 < core.frame();
                                }),
                 heard_.end());
    // The rules screen was left: over on both machines, once no guess led there. Only the
    // frames before the title need be known: the other machine's inputs of the frames played
    // since are on their way, and on a real network they always are.
    if (titleFrom_ != kNotOnTitle && core.confirmed() >= titleFrom_) {
        session_->Leave(Net::ByeReason::Finished);
        EndSession(app);
    }
    return more;
}

bool NetPlay::HearSoundEffect(int handle) {
    if (phase_ != Phase::Playing) return true;
    if (replaying_)
        for (Heard& h : heard_)
            if (h.frame == soundFrame_ && h.handle == handle && !h.again) {
                h.again = true;  // heard when the frame was first played
                return false;
            }
    heard_.push_back({soundFrame_, handle, true});
    return true;
}

bool NetPlay::DeferMusic(const Framework::Rc::Sound* track) {
    if (phase_ != Phase::Playing || changingMusic_) return false;
    music_.push_back({soundFrame_, track});
    return true;
}

void NetPlay::SettleMusic(uint32_t settled) {
    auto change = music_.begin();
    changingMusic_ = true;
    for (; change != music_.end() && change->frame < settled; ++change) {
        if (change->track)
            Framework::PlayBgm(change->track);
        else
            Framework::StopBgm();
    }
    changingMusic_ = false;
    music_.erase(music_.begin(), change);
}

bool NetPlay::PlayFrame(Application& app, uint32_t f, bool replay) {
    Net::Rollback& core = *session_->rollback();
    soundFrame_ = f;
    replaying_ = replay;
    snapshots_[f % snapshots_.size()].Take(app);
    if (f % Net::kChecksumInterval == 0) {
        core.NoteChecksum(f, StateChecksum(app, f));
        LogChecksum();
    }
    const bool replayStarts = replay && f == core.replayFrom();
    const std::array<uint8_t, 2> both = replay ? core.Replay(f) : core.Advance();
    const int me = session_->isHost() ? 0 : 1;
    app.inputs[me].rawBits = both[0];
    app.inputs[1 - me].rawBits = both[1];
    // A replay starts from the snapshot of frame f: on the title there, the frames before f,
    // which the correction leaves alone, led to it no later than f.
    if (replayStarts) {
        const bool onTitle = dynamic_cast<Scene::Title*>(app.scene) != nullptr;
        titleFrom_ = onTitle ? std::min(titleFrom_, f) : kNotOnTitle;
    }
    const bool more = replay ? app.SimulateFrame() : app.StepFrame();
    if (!dynamic_cast<Scene::Title*>(app.scene))
        titleFrom_ = kNotOnTitle;
    else if (titleFrom_ == kNotOnTitle)
        titleFrom_ = f + 1;
    return more;
}

void NetPlay::Replay(Application& app) {
    Net::Rollback& core = *session_->rollback();
    const uint32_t from = core.replayFrom(), to = core.frame();
    for (Heard& h : heard_) h.again = h.frame < from;
    // Changes the right past still asks for, it asks for again.
    music_.erase(std::remove_if(music_.begin(), music_.end(),
                                [from](const MusicChange& m) { return m.frame >= from; }),
                 music_.end());
    snapshots_[from % snapshots_.size()].Restore(app);
    for (uint32_t f = from; f < to; ++f) PlayFrame(app, f, true);
    replaying_ = false;
    // What the right past no longer sounds is cut, if it still plays.
    for (const Heard& h : heard_)
        if (!h.again) Platform::StopSound(h.handle);
    heard_.erase(
        std::remove_if(heard_.begin(), heard_.end(), [](const Heard& h) { return !h.again; }),
        heard_.end());
}

bool NetPlay::Wait(Application& app) {
    const int64_t now = Platform::Millis();
    if (now - waitSince_ >= kWaitMarkMs && now - lastWaitPresent_ >= 16) {
        // Over the last picture, which the back buffer still holds.
        DrawTag(app.screenWidth - 80, 76, Text(T::NetWaitMark));
        DrawLag();
        Platform::Present();
        lastWaitPresent_ = now;
    }
    return app.EndPass();
}

void NetPlay::LogChecksum() {
    // Only once confirmed: a checksum of a frame played on a guess may still change.
    uint32_t frame, value;
    if (!session_->rollback()->LatestChecksum(frame, value) || frame == loggedChecksum_) return;
    loggedChecksum_ = frame;
    LogStateLine(frame, value);
}

void NetPlay::LogCounts() {
    const Net::Stats counts = session_->stats();
    Platform::Log(Format("net: %" PRIu32 " malformed and %" PRIu32 " refused messages",
                         counts.malformed, counts.refused));
    if (const Net::Rollback* core = session_->rollback())
        Platform::Log(
            Format("net: frames %" PRIu32 " waited %d rollbacks %" PRIu32 " longest %" PRIu32,
                   core->frame(), int((double(waitedMs_) + Net::kFrameMs / 2) / Net::kFrameMs),
                   core->counts().rollbacks, core->counts().longest));
}

void NetPlay::EndSession(Application& app) {
    borrowed_.reset();
    music_.clear();  // asked for only on guesses
    const Net::Session& s = *session_;
    LogCounts();
    // A host whose guest went away, or was refused, waits for the next one.
    const bool waitOn = s.isHost() && s.end() != Net::End::Finished &&
                        s.end() != Net::End::Cancelled && s.end() != Net::End::Quit;
    if (!waitOn) {
        phase_ = Phase::Over;
        session_->Close();
        if (!dynamic_cast<Scene::Title*>(app.scene)) app.SwitchScene(new Scene::Title());
    }

    const uint32_t frame = s.endFrame();
    switch (s.end()) {
        case Net::End::None:
        case Net::End::Cancelled:
        case Net::End::Quit:
            break;
        case Net::End::ConnectFailed:
            Say(Text(T::NetNoAnswer), "net: no game answered at " + joinTarget_);
            break;
        case Net::End::VersionMismatch:
            Say(Format(Text(T::NetOtherVersion), s.peerIdentity().c_str()),
                "net: refused: the other game is " + s.peerIdentity() + ", this one " +
                    BuildIdentity());
            break;
        case Net::End::Busy:
            Say(Text(T::NetBusy), "net: refused: the host already has an opponent");
            break;
        case Net::End::PeerQuit:
            Say(Text(T::NetPeerQuit), "net: the other player quit the game");
            break;
        case Net::End::Finished:
            Say(Text(T::NetOver), "net: the session is over");
            break;
        case Net::End::Lost:
            Say(Text(T::NetLost), "net: the other machine fell silent");
            break;
        case Net::End::Unreachable:
            Say(Text(T::NetUnreachable),
                "net: no way through: forward the host's UDP port on its router, or use a VPN");
            break;
        case Net::End::Desync: {
            const Net::Rollback* core = session_->rollback();
            const Net::Lockstep::Desync d = core ? core->desync() : Net::Lockstep::Desync();
            KeepDesyncReplay(frame, s.isHost() ? "host" : "guest");
            Say(Format(Text(T::NetDesync), frame),
                d.found ? Format("net: the games drifted apart at frame %" PRIu32
                                 ": this machine %08" PRIX32 ", the other %08" PRIX32,
                                 frame, d.local, d.remote)
                        : Format("net: the other machine saw the games drift apart at frame "
                                 "%" PRIu32,
                                 frame));
            break;
        }
    }
    // Nothing more of the match will be settled.
    EndNetMatch();
    if (waitOn) OpenLobby(app);
}

void NetPlay::Say(const std::string& shown, const std::string& logged) {
    Platform::Log(logged);
    std::fprintf(stderr, "%s\n", logged.c_str());
    if (shown.empty()) return;
    message_ = shown;
    messageFrames_ = kMessageFrames;
}

void NetPlay::DrawLag() const {
    const Net::Lag shown = lag();
    if (shown == Net::Lag::None) return;
    const char* text = Text(shown == Net::Lag::Peer ? T::NetPeerBehind : T::NetLinkLagging);
    DrawTag(4, Platform::TextWidth(text, int(std::strlen(text))) + 12, text);
}

void NetPlay::DrawOverlay() {
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth;
    DrawLag();
    // How many watch, where the clock's band has room (and the waiting screen too).
    if (spectators_.count() > 0) {
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        Platform::DrawText(W - 84, 1, Scene::Hud::kWhite, Text(T::Spectators), spectators_.count());
    }
    if (messageFrames_ <= 0) return;
    const int width = Platform::TextWidth(message_.c_str(), int(message_.size()));
    Platform::SetBlendMode(Platform::Blend::Alpha, 192);
    Platform::DrawBox(0, 40, W, 64, Scene::Hud::kBlack, true);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawText((W - width) / 2, 44, Scene::Hud::kWhite, "%s", message_.c_str());
}

std::vector<std::string> NetPlay::LobbyLines() const {
    if (!session_) return {};
    // The session's steps, each until a later one of its group; what to do when nothing came
    // through.
    std::vector<std::string> steps;
    const std::vector<Net::Report>& reports = session_->reports();
    const Framework::Language language = Framework::Language(Application::GetInstance().language);
    for (size_t i = 0; i < reports.size(); ++i) {
        const int group = TextOf(reports[i].step).group;
        bool replaced = false;
        for (size_t j = i + 1; j < reports.size(); ++j)
            replaced = replaced || (group != 0 && TextOf(reports[j].step).group == group);
        if (replaced) continue;
        for (const std::string& line : LinesOf(language, reports[i])) steps.push_back(line);
    }
    switch (session_->phase()) {
        case Net::Phase::Listening: {
            std::vector<std::string> lines = {
                Text(T::NetWaiting),
                "",
                Format(Text(T::NetPort), session_->port()),
                Text(T::NetAddresses),
            };
            for (const std::string& a : Net::Session::LocalAddresses()) lines.push_back("  " + a);
            lines.insert(lines.end(), steps.begin(), steps.end());
            if (!session_->invite().empty()) {
                lines.push_back(Format(Text(T::NetInvite), session_->invite().c_str()));
                // Room for what the punching ends in.
                if (steps.size() < 4) lines.push_back(Text(T::NetInviteCopied));
            }
            return lines;
        }
        case Net::Phase::Connecting: {
            std::vector<std::string> lines = {Format(Text(T::NetConnecting), joinTarget_.c_str())};
            lines.insert(lines.end(), steps.begin(), steps.end());
            if (!session_->reply().empty())
                lines.push_back(Format(Text(T::NetYourReply), session_->reply().c_str()));
            return lines;
        }
        case Net::Phase::Handshaking: {
            // A match through a relay says so while it starts: its round trip is the longer.
            std::vector<std::string> lines = {Text(T::NetFound)};
            for (const Net::Report& r : reports)
                if (r.step == Net::Step::ConnectedViaRelay)
                    lines.push_back(LinesOf(language, r).front());
            return lines;
        }
        case Net::Phase::Playing:
        case Net::Phase::Ended:
            break;
    }
    return {};
}

void NetPlay::Cancel() {
    if (session_) session_->Close();
    phase_ = Phase::Over;
}

void NetPlay::Quit() {
    borrowed_.reset();
    spectators_.Quit();
    if (!session_) return;
    // Quitting ends a session under way as any other end does.
    if (phase_ == Phase::Playing) LogCounts();
    session_->Leave(Net::ByeReason::Quit);
    session_->Linger(Net::kTimeoutMs);
    // The router's mapping goes with the port, before the program ends.
    session_->Close();
}

}  // namespace Scene

#include "Watchers.h"

#include "Hud.h"
#include "Journal.h"
#include "LoadResource.h"
#include "NetPlay.h"
#include "ReplayFile.h"
#include "framework/InputControl.h"
#include "framework/Text.h"
#include "framework/rc/Resources.h"
#include "net/Watch.h"
#include "platform/Platform.h"

namespace Scene {

using Framework::Application;
using Framework::Text;
using T = Framework::TextId;

namespace {

// The watcher's screen until the host's match comes. The title's menu is not the watcher's to
// use: PLAY GAME would take it from the watch into a game of its own, CONFIGURATION to its
// settings. This one only says where it connects, what it waits for, and how to leave.
class WaitingScreen final : public Framework::SceneBase {
  public:
    explicit WaitingScreen(const Watcher& watcher) : watcher_(watcher) {}
    void Draw() override {
        const Application& app = Application::GetInstance();
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        Platform::DrawImage(app.screenWidth / 2, app.screenHeight / 2, 8.0, 0.0,
                            Framework::Rc::back2[0].handle, false, false);
        Platform::DrawText(32, 32, Hud::kYellow, "%s", Text(T::WatchTitle));
        int y = 96;
        for (const std::string& line : watcher_.WaitingLines()) {
            Platform::DrawText(64, y, Hud::kWhite, "%s", line.c_str());
            y += 24;
        }
        Platform::DrawText(32, app.screenHeight - 48, Hud::kWhite, "%s", Text(T::WatchLeaveKeys));
    }

  private:
    const Watcher& watcher_;
};

}  // namespace

SpectatorHost::SpectatorHost() = default;
SpectatorHost::~SpectatorHost() = default;

int SpectatorHost::count() const {
    return feed_ ? feed_->count() : 0;
}

void SpectatorHost::Quit() {
    if (feed_) feed_->Close(kLingerMs);
}

bool SpectatorHost::Open(int port) {
    if (!feed_ && !failed_) {
        std::string error;
        feed_ = Net::SpectatorFeed::Open(port + Net::kSpectatePortOffset, BuildIdentity(), error);
        failed_ = !feed_;
        if (failed_) Platform::Warn("net: no spectators: " + error);
    }
    return feed_ != nullptr;
}

void SpectatorHost::Confirmed(const Application& app, int port, uint32_t settled) {
    if (!Open(port)) return;
    // The match is the one the replay records; it begins in the frame before its first.
    if (const MatchRecorder* recorder = dynamic_cast<const MatchRecorder*>(app.journal)) {
        const Replay& r = recorder->replay();
        if (recorder->recording() && match_ != r.firstFrame && int64_t(r.firstFrame) <= settled) {
            Replay header = r;
            header.build = BuildIdentity();
            header.inputs.clear();
            const std::string bytes = EncodeReplay(header);
            feed_->Begin(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            match_ = r.firstFrame;
            sent_ = 0;
        }
        if (match_ == r.firstFrame) {
            for (; sent_ < r.inputs.size() && int64_t(r.firstFrame) + int64_t(sent_) < settled;
                 ++sent_)
                feed_->Add({uint8_t(r.inputs[sent_][0]), uint8_t(r.inputs[sent_][1])});
            if (!recorder->recording() && sent_ == r.inputs.size()) {
                feed_->Finish();
                match_ = -1;
            }
        }
    }
    feed_->Poll();
    for (const std::string& line : feed_->TakeNews()) Platform::Log("net: " + line);
}

std::unique_ptr<Watcher> Watcher::Start(const Framework::LaunchOptions& options,
                                        std::string& error) {
    Application& app = Application::GetInstance();
    app.LoadSettings();
    std::unique_ptr<Watcher> watcher(new Watcher());
    Net::Code code;
    if (Net::DecodeCode(options.joinHost, code) == Net::CodeError::None && !code.reply) {
        watcher->link_ = Net::SpectatorLink::Connect(code, BuildIdentity(), error);
    } else {
        const int port = options.port != Framework::kPortNotGiven ? options.port : app.netPort;
        watcher->link_ = Net::SpectatorLink::Connect(
            options.joinHost, port + Net::kSpectatePortOffset, BuildIdentity(), error);
    }
    if (!watcher->link_) return nullptr;
    watcher->target_ = options.joinHost;
    if (options.port != Framework::kPortNotGiven)
        watcher->target_ += ":" + std::to_string(options.port);
    return watcher;
}

Watcher::~Watcher() = default;

bool Watcher::Pass() {
    Application& app = Application::GetInstance();
    Net::SpectatorLink& link = *link_;
    link.Poll();
    // A host that went after sending the whole match leaves it to be watched to its end.
    const bool playingOut = link.end() == Net::SpectatorLink::End::Lost && link.finished() &&
                            player_ && !player_->done();
    if (link.state() == Net::SpectatorLink::State::Ended && endedAt_ < 0 && !playingOut) {
        // The host went once its match had ended (the watch is done), or left it unfinished
        // (or before any began): a watch cut short.
        const bool lost = link.end() == Net::SpectatorLink::End::Lost;
        const bool over = lost && link.match() > 0 && link.finished();
        struct Said {
            T shown;
            const char* logged;
        };
        const Said said =
            link.end() == Net::SpectatorLink::End::Full
                ? Said{T::WatchFull, "the match has its spectators already"}
            : link.end() == Net::SpectatorLink::End::Dropped
                ? Said{T::WatchDropped, "dropped: more than 5 s behind the match"}
            : link.end() == Net::SpectatorLink::End::VersionMismatch
                ? Said{T::NetOtherVersion, "refused: the host's game is another build"}
            : over ? Said{T::WatchLost, "the host's match is over"}
            : lost && link.match() == 0
                ? Said{T::WatchHostLeftEarly, "the host left before its match began"}
            : lost ? Said{T::WatchHostLeft, "the host left before the match was over"}
                   : Said{T::WatchNoAnswer, "no match to watch answered"};
        message_ = Text(said.shown);
        // Another build names the host's, as a player refused for it is told.
        if (said.shown == T::NetOtherVersion)
            message_ = Framework::Format(Text(T::NetOtherVersion), link.peerIdentity().c_str());
        // Turned away, left behind or cut short, the watch failed; a match that ended is a
        // watch done.
        if (!over) app.exitCode = 1;
        Platform::Warn(std::string("watch: ") + said.logged +
                       (link.peerIdentity().empty() ? "" : " (" + link.peerIdentity() + ")"));
        endedAt_ = Platform::Millis();
    }
    if (endedAt_ >= 0) {
        if (Platform::Millis() - endedAt_ >= kEndMs) return false;
        if (player_) return ShowEnd(app);
    }
    if (link.match() != match_ && !link.header().empty()) {
        Replay header;
        std::string error;
        const std::string bytes(link.header().begin(), link.header().end());
        if (!DecodeReplay(bytes, header, error)) {
            Platform::Warn("watch: the host's match cannot be read: " + error);
            return false;
        }
        // The old match's journal reads the old player's inputs: it goes first.
        delete app.journal;
        app.journal = nullptr;
        player_ = ReplayPlayer::Live(std::move(header));
        match_ = link.match();
        given_ = 0;
        toldDone_ = false;
    }
    if (!player_) return Wait(app);
    for (; given_ < link.frames().size(); ++given_)
        player_->Append(link.frames()[given_][0], link.frames()[given_][1]);
    if (link.finished()) player_->Finish();
    const bool more = player_->Pass();
    if (player_->done() && !toldDone_) {
        toldDone_ = true;
        Platform::Log("watch: the match was watched to its end, " +
                      std::to_string(player_->played()) + " frames");
    }
    link.Acknowledge(size_t(player_->played()));
    return more;
}

bool Watcher::Wait(Application& app) {
    if (!app.CheckFrameTime()) return true;
    // Button 2 leaves, as it does while the match is watched (Escape does everywhere); the
    // screens get no keys.
    const int pad = Platform::ReadPad(1);
    const bool leave = (pad & ~lastPad_ & Platform::PadButton(2)) != 0;
    lastPad_ = pad;
    if (leave) return false;
    // Loading ends in the title (which starts the tune): the waiting screen takes its place.
    if (!dynamic_cast<LoadResource*>(app.scene) && !dynamic_cast<WaitingScreen*>(app.scene))
        app.SwitchScene(new WaitingScreen(*this));
    for (int k = 0; k < 2; ++k) {
        app.inputs[k].external = true;
        app.inputs[k].rawBits = 0;
    }
    return app.StepFrame();
}

bool Watcher::ShowEnd(Application& app) {
    if (!app.CheckFrameTime()) return true;
    // Over the match's last picture, which the back buffer still holds: the corner's "Watching"
    // gives way to the message.
    const char* text = message_.c_str();
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawBox(0, 0, 8 + Platform::TextWidth(text, int(message_.size())), 23, Hud::kBlack,
                      true);
    DrawOverlay();
    Platform::Present();
    return app.EndPass();
}

std::vector<std::string> Watcher::WaitingLines() const {
    if (!message_.empty()) return {message_};
    const bool connecting = link_->state() == Net::SpectatorLink::State::Connecting;
    return {
        Framework::Format(Text(connecting ? T::NetConnecting : T::WatchConnected), target_.c_str()),
        Text(T::WatchWaiting)};
}

bool Watcher::HearSoundEffect(int) {
    return !(player_ && player_->catchingUp());
}

void Watcher::DrawOverlay() {
    // Before the first match the waiting screen says it all.
    if (!player_) return;
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    const char* text = !message_.empty() ? message_.c_str() : Text(T::Watching);
    Platform::DrawText(4, 4, Hud::kYellow, "%s", text);
}

}  // namespace Scene

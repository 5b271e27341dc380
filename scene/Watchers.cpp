#include "Watchers.h"

#include "Hud.h"
#include "Journal.h"
#include "NetPlay.h"
#include "ReplayFile.h"
#include "framework/InputControl.h"
#include "framework/Text.h"
#include "net/Watch.h"
#include "platform/Platform.h"

namespace Scene {

using Framework::Application;
using Framework::Text;
using T = Framework::TextId;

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
        const bool over = link.end() == Net::SpectatorLink::End::Lost;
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
                   : Said{T::WatchNoAnswer, "no match to watch answered"};
        message_ = Text(said.shown);
        // Another build names the host's, as a player refused for it is told.
        if (said.shown == T::NetOtherVersion)
            message_ = Framework::Format(Text(T::NetOtherVersion), link.peerIdentity().c_str());
        // Turned away or left behind, the watch failed; a match that ended is a watch done.
        if (!over) app.exitCode = 1;
        Platform::Warn(std::string("watch: ") + said.logged +
                       (link.peerIdentity().empty() ? "" : " (" + link.peerIdentity() + ")"));
        endedAt_ = Platform::Millis();
    }
    if (endedAt_ >= 0 && Platform::Millis() - endedAt_ >= kEndMs) return false;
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
    // The title is only a backdrop here: a watcher who chose PLAY GAME or CONFIGURATION would
    // leave the watch for a game of its own, or change its settings. Its screens get no keys;
    // button 2 leaves, as it does while the match is watched (Escape does everywhere).
    const int pad = Platform::ReadPad(1);
    const bool leave = (pad & ~lastPad_ & Platform::PadButton(2)) != 0;
    lastPad_ = pad;
    if (leave) return false;
    for (int k = 0; k < 2; ++k) {
        app.inputs[k].external = true;
        app.inputs[k].rawBits = 0;
    }
    return app.StepFrame();
}

void Watcher::DrawOverlay() {
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    const char* text = !message_.empty() ? message_.c_str()
                       : player_         ? Text(T::Watching)
                                         : Text(T::WatchWaiting);
    Platform::DrawText(4, 4, Hud::kYellow, "%s", text);
}

}  // namespace Scene

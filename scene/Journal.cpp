#include "Journal.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "GamePlay.h"
#include "Hud.h"
#include "LoadResource.h"
#include "NetPlay.h"
#include "Select.h"
#include "StateDigest.h"
#include "Title.h"
#include "framework/InputControl.h"
#include "framework/Text.h"
#include "net/Lockstep.h"
#include "platform/Platform.h"

namespace Scene {

using Framework::Application;

namespace {

// The screens a match is played on.
bool InMatch(const Framework::SceneBase* scene) {
    return dynamic_cast<const Select*>(scene) || dynamic_cast<const GamePlay*>(scene);
}

// Net play logs the state of every frame of a session itself.
bool NetPlaying(const Application& app) {
    const NetPlay* net = dynamic_cast<const NetPlay*>(app.netPlay);
    return net && net->Playing();
}

// The state line of the frame about to be played, as net play writes it, when the log is on.
void NoteState(const Application& app) {
    if (app.log && app.frameCount % Net::kChecksumInterval == 0)
        LogStateChecksum(uint32_t(app.frameCount));
}

const std::string& Identity() {
    static const std::string identity = BuildIdentity();
    return identity;
}

// Replays sort by name as they were saved: the oldest go first.
void Prune(const std::string& dir) {
    std::vector<std::string> replays;
    for (const std::string& name : Platform::ListFiles(dir))
        if (name.size() > std::string(kReplaySuffix).size() &&
            name.compare(name.size() - std::string(kReplaySuffix).size(), std::string::npos,
                         kReplaySuffix) == 0)
            replays.push_back(name);
    for (size_t i = 0; i + kMaxReplays < replays.size(); ++i)
        if (!Platform::RemoveFile(dir + replays[i]))
            Platform::Warn("replay: could not remove the old replay " + dir + replays[i]);
}

}  // namespace

std::string ReplayDir() {
    return Platform::LogDir() + "replays/";
}

void BeginMatch() {
    Application& app = Application::GetInstance();
    if (!app.journal) app.journal = new MatchRecorder();
    MatchRecorder* recorder = dynamic_cast<MatchRecorder*>(app.journal);
    if (!recorder) return;
    const uint32_t seed =
        uint32_t(Platform::Random(0xFFFF)) << 16 | uint32_t(Platform::Random(0xFFFF));
    Platform::SeedRandom(seed);
    recorder->Begin(app, seed);
}

void KeepDesyncReplay(uint32_t frame, const char* machine) {
    MatchRecorder* recorder = dynamic_cast<MatchRecorder*>(Application::GetInstance().journal);
    if (!recorder || !recorder->recording()) return;
    char tag[64];
    std::snprintf(tag, sizeof tag, "-desync-f%" PRIu32 "-%s", frame, machine);
    const std::string path = recorder->Save(tag);
    if (!path.empty()) Platform::Warn("net: this machine's replay of the match: " + path);
}

void SettleMatch(uint32_t settled) {
    if (MatchRecorder* recorder = dynamic_cast<MatchRecorder*>(Application::GetInstance().journal))
        recorder->Settle(settled);
}

void EndNetMatch() {
    if (MatchRecorder* recorder = dynamic_cast<MatchRecorder*>(Application::GetInstance().journal))
        recorder->Save("");
}

void MatchRecorder::Begin(Application& app, uint32_t seed) {
    if (recording_ && left_ > 0) Save("");
    replay_ = Replay();
    settled_ = left_ = -1;
    replay_.win = app.win;
    replay_.gallery = app.gallery;
    replay_.roof = app.roof;
    replay_.halfDraw = app.halfDraw;
    replay_.seed = seed;
    // Called in the frame before the select screen's first.
    replay_.firstFrame = app.frameCount + 1;
    for (int k = 0; k < 2; ++k) {
        replay_.rawBits[k] = app.inputs[k].rawBits;
        for (int b = 0; b < Framework::ButtonCount; ++b)
            replay_.buttons[k][b] = app.inputs[k].buttons[b];
    }
    recording_ = true;
}

void MatchRecorder::BeforeInputs(Application& app) {
    if (!recording_) return;
    const int64_t slot = int64_t(app.frameCount) - replay_.firstFrame;
    if (InMatch(app.scene)) {
        left_ = -1;  // a frame played again went back into the match
        if (!NetPlaying(app)) NoteState(app);
        return;
    }
    if (settled_ < 0) {
        Save("");
        return;
    }
    // Net play: maybe only a guess left the match; Settle() knows.
    if (left_ < 0 || slot < left_) left_ = slot;
    Settle(uint32_t(settled_));
}

void MatchRecorder::Settle(uint32_t settled) {
    settled_ = settled;
    if (!recording_ || left_ < 0 || replay_.firstFrame + left_ > int64_t(settled)) return;
    if (left_ > 0) {
        Save("");
        return;
    }
    // Only a guess began this match.
    recording_ = false;
    replay_ = Replay();
}

void MatchRecorder::AfterInputs(Application& app) {
    if (!recording_ || left_ >= 0) return;
    const int64_t slot = int64_t(app.frameCount) - replay_.firstFrame;
    if (slot < 0 || slot >= kMaxReplayFrames) return;
    replay_.inputs.resize(size_t(slot) + 1);
    replay_.inputs[size_t(slot)] = {uint32_t(app.inputs[0].rawBits),
                                    uint32_t(app.inputs[1].rawBits)};
    if (const GamePlay* bout = dynamic_cast<const GamePlay*>(app.scene);
        bout && replay_.columns[0] < 0)
        for (int k = 0; k < 2; ++k) {
            replay_.columns[k] = bout->spriteColumns[k];
            replay_.rows[k] = bout->spriteRows[k];
        }
}

void MatchRecorder::Quit(Application&) {
    if (recording_) Save("");
}

std::string MatchRecorder::Save(const std::string& tag) {
    if (!recording_) return "";
    recording_ = false;
    // A match left on its select screen holds nothing worth watching again; a desync's is kept
    // whatever it holds, for finding the fault.
    if (tag.empty() && replay_.columns[0] < 0) return "";
    // Net play keeps only what is settled, and nothing played outside the match.
    int64_t keep = int64_t(replay_.inputs.size());
    if (left_ >= 0) keep = std::min(keep, left_);
    if (settled_ >= 0) keep = std::min(keep, int64_t(settled_) - replay_.firstFrame);
    replay_.inputs.resize(size_t(std::max<int64_t>(0, keep)));
    replay_.build = Identity();
    replay_.date = Platform::UtcStamp();
    const std::string dir = ReplayDir();
    char seed[16];
    std::snprintf(seed, sizeof seed, "%08" PRIX32, replay_.seed);
    std::string path = dir + replay_.date + "-" + seed + tag + kReplaySuffix;
    // Two matches of one second and seed (tests, a quick quit) keep both.
    for (int n = 2; Platform::CheckFile(path, kMaxReplayBytes) != Platform::FileStatus::Missing;
         ++n)
        path = dir + replay_.date + "-" + seed + tag + "-" + std::to_string(n) + kReplaySuffix;
    if (!Platform::MakeFolders(dir) || !Platform::ReplaceFile(path, EncodeReplay(replay_))) {
        Platform::Warn("replay: could not save the match in " + dir);
        return "";
    }
    Prune(dir);
    return path;
}

std::unique_ptr<ReplayPlayer> ReplayPlayer::Open(const std::string& path, std::string& error) {
    std::string bytes;
    const Platform::FileStatus status = Platform::ReadFile(path, kMaxReplayBytes, bytes);
    if (status != Platform::FileStatus::Ok) {
        error = "cannot read the replay " + path + ": " + Platform::Describe(status);
        return nullptr;
    }
    Replay replay;
    if (!DecodeReplay(bytes, replay, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    if (replay.build != Identity()) {
        error = path + " was recorded by " + replay.build + "; this game is " + Identity() +
                ", which plays it differently";
        return nullptr;
    }
    return std::unique_ptr<ReplayPlayer>(new ReplayPlayer(std::move(replay)));
}

namespace {

// A replay's journal: plays the recorded inputs in place of the players'.
class ReplayFeed final : public Framework::InputJournal {
  public:
    explicit ReplayFeed(const Replay& replay) : replay_(replay) {}
    void BeforeInputs(Application& app) override {
        NoteState(app);
        const int64_t slot = int64_t(app.frameCount) - replay_.firstFrame;
        if (slot < 0 || slot >= int64_t(replay_.inputs.size())) return;
        for (int k = 0; k < 2; ++k)
            app.inputs[k].rawBits = int32_t(replay_.inputs[size_t(slot)][k]);
    }
    void AfterInputs(Application&) override {}
    void Quit(Application&) override {}

  private:
    const Replay& replay_;
};

}  // namespace

void ReplayPlayer::Start(Application& app) {
    started_ = true;
    // For this run only: nothing of a replay is saved to Game.ini.
    app.useSettingsFile = false;
    app.win = replay_.win;
    app.gallery = replay_.gallery;
    app.roof = replay_.roof;
    app.halfDraw = replay_.halfDraw;
    // Player 1's keys and first joypad stay the viewer's in every scene.
    app.inputDevice = 0;
    Framework::RestoreDefaultInput();
    for (int k = 0; k < 2; ++k) {
        Framework::InputControl& in = app.inputs[k];
        in.external = true;
        in.rawBits = replay_.rawBits[k];
        for (int b = 0; b < Framework::ButtonCount; ++b) in.buttons[b] = replay_.buttons[k][b];
    }
    delete app.journal;
    app.journal = new ReplayFeed(replay_);
    Platform::SeedRandom(replay_.seed);
    app.SwitchScene(Select::NewMatch());
    app.frameCount = replay_.firstFrame;
}

bool ReplayPlayer::Over(const Application& app) const {
    return !InMatch(app.scene) ||
           int64_t(app.frameCount) - replay_.firstFrame >= int64_t(replay_.inputs.size());
}

std::unique_ptr<ReplayPlayer> ReplayPlayer::Live(Replay header) {
    std::unique_ptr<ReplayPlayer> player(new ReplayPlayer(std::move(header)));
    player->replay_.inputs.clear();
    player->live_ = true;
    return player;
}

int64_t ReplayPlayer::played() const {
    if (!started_) return 0;
    return std::max<int64_t>(0,
                             int64_t(Application::GetInstance().frameCount) - replay_.firstFrame);
}

bool ReplayPlayer::Step(Application& app, int frames, int shown) {
    bool more = true;
    for (int i = 0; i < frames && more; ++i) {
        if (Over(app)) {
            done_ = live_ && finished_;
            more = live_;
            break;
        }
        app.showFrames = i >= frames - shown;
        more = app.StepFrame();
    }
    app.showFrames = true;
    return more;
}

bool ReplayPlayer::Pass() {
    Application& app = Application::GetInstance();
    const int64_t ahead = int64_t(replay_.inputs.size()) - played();
    // A watcher far behind catches up at full speed, without waiting for frames to be due.
    catchingUp_ = live_ && started_ && ahead > int64_t(kCatchUpFrames);
    if (!catchingUp_ && !app.CheckFrameTime()) return true;
    if (!started_) {
        // A watcher's next match starts wherever the last one left the game.
        if (live_ && !dynamic_cast<LoadResource*>(app.scene)) {
            Start(app);
            return app.EndPass();
        }
        const bool more = app.StepFrame();
        if (!live_ && dynamic_cast<Title*>(app.scene)) Start(app);
        return more;
    }
    // Button 2 leaves even a watcher who waits, its match over, for the host's next.
    const int pad = Platform::ReadPad(1);
    const int pressed = pad & ~lastPad_;
    lastPad_ = pad;
    if (pressed & Platform::PadButton(2)) return false;
    if (done_) return app.EndPass();
    if (pressed & Platform::PadButton(1)) fast_ = !fast_;
    if (live_) {
        // A few frames behind the host, so that a late batch does not stop the picture.
        if (catchingUp_) return Step(app, kUnthrottledFrames, app.halfDraw ? 2 : 1);
        if (ahead > int64_t(kLiveLag) || (finished_ && ahead > 0)) return Step(app, 1, 1);
        if (finished_) done_ = true;
        return app.EndPass();
    }
    // Without frame wait a pass takes a batch: the loop's 1 ms sleep per pass would otherwise
    // cost more than a frame does. Unthrottled, drawing is what costs: only a batch's last frame
    // is shown (its last two with HalfDraw, which draws one of them); the others are played
    // unseen, to the same state.
    if (app.noFrameWait) return Step(app, kUnthrottledFrames, app.halfDraw ? 2 : 1);
    const int frames = fast_ ? kFastFrames : 1;
    return Step(app, frames, frames);
}

void ReplayPlayer::DrawOverlay() {
    if (!started_) return;
    const char* text =
        Framework::Text(fast_ ? Framework::TextId::ReplayFast : Framework::TextId::ReplayNormal);
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawText(4, 4, Hud::kYellow, "%s", text);
}

}  // namespace Scene

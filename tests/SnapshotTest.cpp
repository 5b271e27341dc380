// Net play goes back in time when a guess at the other machine's input was wrong: it restores
// the snapshot of an earlier frame and plays on from there. That is only sound when a restored
// and replayed frame is, bit for bit, the frame as first played. These tests play whole
// matches on one machine with both players' inputs scripted and random, and after every frame
// go back 1 to 8 frames and play them again, comparing every state checksum on the way. A
// frame is first played drawn and played again unseen, as net play does: a screen whose
// unseen drawing does less to its state than its drawing fails here too.
#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>

#include "Harness.h"
#include "framework/InputControl.h"
#include "net/Protocol.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Select.h"
#include "scene/Snapshot.h"
#include "scene/StateDigest.h"
#include "scene/Title.h"

namespace {

using Scene::GamePlay;

struct Rules {
    const char* name;
    int32_t win, gallery, roof;
    bool halfDraw;
    int32_t winsToEnd;   ///< the champion's wins
    bool roofComesDown;  ///< in these bouts
    /// Frames that change the screen (and build a bout's world) are played again too. Without,
    /// each world built first is the one that lasts, as in a match with few corrections: one
    /// that kept a byte outside the arena would be restored without it.
    bool replaysScreenChanges;
};

// Two wins a match, the gallery early and the roof weakest; then three wins, a later gallery,
// the strongest roof (it never comes off) and every other frame drawn; then the first again,
// never going back past the frame that brought the screen on.
const Rules kRuleSets[] = {
    {"TwoWinsEarlyGalleryWeakRoof", 2, 1, 0, false, 2, true, true},
    {"ThreeWinsLaterGalleryStrongRoofHalfDraw", 3, 2, 3, true, 3, false, true},
    {"TwoWinsFirstBuiltWorldsLast", 2, 1, 0, false, 2, true, false},
};

class SnapshotSyncTest : public Harness::GameTest, public ::testing::WithParamInterface<Rules> {
  protected:
    // This frame's bits of both players: the menus scripted (player 1 confirms the rules, both
    // pick a wrestler, both confirm each verdict, and once the match is over player 1 leaves
    // the rules for the title), the bouts random: strikes at random moments and the
    // directions pressed at random, which a bout ignores.
    std::array<uint8_t, 2> Inputs() {
        const Framework::SceneBase* s = scene();
        const bool beat = s->frameCount >= 12 && s->frameCount % 8 < 2;
        std::array<uint8_t, 2> bits = {0, 0};
        if (auto* g = dynamic_cast<const GamePlay*>(s)) {
            for (int k = 0; k < 2; ++k) {
                if (g->boutDecided) {
                    bits[k] = beat ? Platform::PadButton(2) : 0;
                    continue;
                }
                const int directions = Platform::kPadUp | Platform::kPadDown | Platform::kPadLeft |
                                       Platform::kPadRight;
                bits[k] = uint8_t(std::uniform_int_distribution<int>(0, directions)(rng));
                // A press held 1..6 frames about every 40.
                if (held_[k] > 0) {
                    --held_[k];
                    bits[k] |= Platform::PadButton(1);
                } else if (std::uniform_int_distribution<int>(0, 39)(rng) == 0) {
                    held_[k] = std::uniform_int_distribution<int>(0, 5)(rng);
                    bits[k] |= Platform::PadButton(1);
                }
            }
        } else if (dynamic_cast<const Scene::Select*>(s)) {
            bits = {uint8_t(beat ? Platform::PadButton(1) : 0),
                    uint8_t(beat ? Platform::PadButton(1) : 0)};
        } else if (dynamic_cast<const Scene::GameSetting*>(s)) {
            bits[0] = beat ? Platform::PadButton(matchOver_ ? 2 : 1) : 0;
        }
        return bits;
    }

    void Play(const std::array<uint8_t, 2>& bits, bool replay) {
        for (int k = 0; k < 2; ++k) app().inputs[k].rawBits = bits[k] & Net::kInputMask;
        ASSERT_TRUE(replay ? app().SimulateFrame() : app().StepFrame());
    }

    int held_[2] = {0, 0};
    bool matchOver_ = false;
};

TEST_P(SnapshotSyncTest, EveryFrameReplayedFromOneToEightFramesBackIsTheFrameFirstPlayed) {
    const Rules& r = GetParam();
    StartAt(nullptr);
    app().win = r.win;
    app().gallery = r.gallery;
    app().roof = r.roof;
    app().halfDraw = r.halfDraw;
    app().SwitchScene(new Scene::GameSetting());
    for (int k = 0; k < 2; ++k) app().inputs[k].external = true;
    // The game's own generator, as in a net match (the tests' hook draws elsewhere).
    const std::mt19937 randomBefore = Platform::RandomState();
    Platform::GetHooks().random = nullptr;
    Platform::SeedRandom(4242);

    constexpr int kMaxBack = 8;
    struct Frame {
        std::unique_ptr<Scene::Snapshot> snapshot = std::make_unique<Scene::Snapshot>();
        uint32_t checksum = 0;
        std::array<uint8_t, 2> bits = {0, 0};
    };
    std::deque<Frame> recent;  // the last kMaxBack frames played, oldest first
    // The title's crowd drifts at random with each drawn frame: long enough for its fallers to
    // come down too.
    constexpr int kTitleFrames = 200;
    int rulesVisits = 1, replays = 0, wins = 0, titleFrames = 0;
    bool wasOnRules = true, roofDown = false, cushions = false;
    uint32_t frame = 0;
    for (; frame < 30000 && titleFrames < kTitleFrames; ++frame) {
        Frame f;
        ASSERT_TRUE(f.snapshot->Take(app())) << "frame " << frame;
        f.checksum = Scene::StateChecksum(app(), frame);
        f.bits = Inputs();
        Play(f.bits, false);
        recent.push_back(std::move(f));
        if (recent.size() > kMaxBack) recent.pop_front();

        // Back 1..8 frames in turn, and forward again to where we were.
        const uint32_t present = Scene::StateChecksum(app(), frame + 1);
        size_t back = std::min<size_t>(recent.size(), 1 + frame % kMaxBack);
        if (!r.replaysScreenChanges) back = std::min<size_t>(back, size_t(scene()->frameCount));
        const uint32_t first = frame + 1 - uint32_t(back);
        if (back > 0) recent[recent.size() - back].snapshot->Restore(app());
        for (size_t i = recent.size() - back; i < recent.size(); ++i) {
            const uint32_t at = first + uint32_t(i - (recent.size() - back));
            ASSERT_EQ(Scene::StateChecksum(app(), at), recent[i].checksum)
                << "frame " << at << " replayed from " << first << ", " << GetParam().name;
            // A replay takes its snapshots anew, as net play does.
            ASSERT_TRUE(recent[i].snapshot->Take(app()));
            Play(recent[i].bits, true);
        }
        ASSERT_EQ(Scene::StateChecksum(app(), frame + 1), present)
            << "after frame " << frame << " replayed from " << first;
        replays += back > 0;

        if (const GamePlay* g = SceneAs<GamePlay>()) {
            wins = std::max({wins, g->wins[0], g->wins[1]});
            roofDown = roofDown || !g->roofJoint;
            for (const b2Body* c : g->cushionBodies) cushions = cushions || c;
        }
        const bool onRules = SceneAs<Scene::GameSetting>() != nullptr;
        if (onRules && !wasOnRules) ++rulesVisits;
        wasOnRules = onRules;
        matchOver_ = rulesVisits >= 2;
        if (SceneAs<Scene::Title>()) ++titleFrames;
    }
    Platform::SetRandomState(randomBefore);
    EXPECT_LT(frame, 30000u) << "the match did not end";
    EXPECT_EQ(wins, r.winsToEnd) << "the match was played to its end";
    EXPECT_TRUE(cushions) << "the gallery threw";
    EXPECT_EQ(titleFrames, kTitleFrames) << "the title was reached";
    EXPECT_EQ(roofDown, r.roofComesDown);
    EXPECT_GT(replays, 1000);
}

INSTANTIATE_TEST_SUITE_P(Rules, SnapshotSyncTest, ::testing::ValuesIn(kRuleSets),
                         [](const ::testing::TestParamInfo<Rules>& i) { return i.param.name; });

}  // namespace

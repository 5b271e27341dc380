// The spectators' link on its own, over loopback: a host's feed and watchers in one process.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "net/Watch.h"

namespace {

using Clock = std::chrono::steady_clock;
using Net::SpectatorFeed;
using Net::SpectatorLink;

class SpectateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        feed = SpectatorFeed::Open(0, "build A", error);
        ASSERT_TRUE(feed) << error;
    }
    std::unique_ptr<SpectatorLink> Watch(const std::string& identity = "build A") {
        std::string error;
        auto link = SpectatorLink::Connect("127.0.0.1", feed->port(), identity, error);
        EXPECT_TRUE(link) << error;
        return link;
    }
    // Polls the feed and `links` (acknowledging all they hold) until `done`, at most 3 s.
    bool Run(const std::vector<SpectatorLink*>& links, const std::function<bool()>& done,
             int ms = 3000, bool acknowledge = true) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() > end) return false;
            feed->Poll();
            for (SpectatorLink* l : links) {
                l->Poll(1);
                if (acknowledge) l->Acknowledge(l->frames().size());
            }
        }
        return true;
    }
    static std::vector<Net::FrameInputs> Frames(int n, int from = 0) {
        std::vector<Net::FrameInputs> f;
        for (int i = from; i < from + n; ++i) f.push_back({uint8_t(i * 7 % 64), uint8_t(i % 3)});
        return f;
    }
    std::unique_ptr<SpectatorFeed> feed;
};

// Four watch, joining after 2000 frames: each gets the header and every frame from the start,
// in order, then the frames that follow and the end; a fifth is refused and the four go on.
TEST_F(SpectateTest, FourGetTheWholeMatchAndAFifthIsRefused) {
    const std::vector<uint8_t> header = {9, 8, 7, 0, 1};
    feed->Begin(header);
    for (const Net::FrameInputs& f : Frames(2000)) feed->Add(f);
    std::vector<std::unique_ptr<SpectatorLink>> links;
    std::vector<SpectatorLink*> all;
    for (int i = 0; i < 4; ++i) {
        links.push_back(Watch());
        all.push_back(links.back().get());
    }
    ASSERT_TRUE(Run(all, [&] {
        for (SpectatorLink* l : all)
            if (l->frames().size() < 2000) return false;
        return true;
    })) << feed->count();
    EXPECT_EQ(feed->count(), 4);
    auto fifth = Watch();
    all.push_back(fifth.get());
    ASSERT_TRUE(Run(all, [&] { return fifth->state() == SpectatorLink::State::Ended; }));
    EXPECT_EQ(fifth->end(), SpectatorLink::End::Full);
    all.pop_back();
    for (const Net::FrameInputs& f : Frames(100, 2000)) feed->Add(f);
    feed->Finish();
    ASSERT_TRUE(Run(all, [&] {
        for (SpectatorLink* l : all)
            if (!l->finished()) return false;
        return true;
    }));
    for (SpectatorLink* l : all) {
        EXPECT_EQ(l->state(), SpectatorLink::State::Watching);
        EXPECT_EQ(l->match(), 1u);
        EXPECT_EQ(l->header(), header);
        EXPECT_EQ(l->frames(), Frames(2100));
    }
    EXPECT_EQ(feed->count(), 4);
    // The next match starts afresh for everyone.
    feed->Begin({1, 2, 0});
    feed->Add({5, 6});
    ASSERT_TRUE(Run(all, [&] { return all[0]->match() == 2 && all[0]->frames().size() == 1; }));
    EXPECT_EQ(all[0]->frames(), (std::vector<Net::FrameInputs>{{5, 6}}));
    EXPECT_FALSE(all[0]->finished());
}

// Another build is refused, naming the host's.
TEST_F(SpectateTest, AnotherBuildIsRefused) {
    auto link = Watch("build B");
    ASSERT_TRUE(Run({link.get()}, [&] { return link->state() == SpectatorLink::State::Ended; }));
    EXPECT_EQ(link->end(), SpectatorLink::End::VersionMismatch);
    EXPECT_EQ(link->peerIdentity(), "build A");
    EXPECT_EQ(feed->count(), 0);
}

// A build name that is not short plain text (it would reach the screen and the log) is never
// repeated, on either side; the watcher is turned away all the same.
TEST_F(SpectateTest, ANameThatIsNotPlainTextIsNotRepeated) {
    for (const std::string& bad :
         {std::string("build A\nFAKE LOG LINE"), std::string("build \x1b[2J"),
          std::string("build \xff"), std::string(65, 'x')}) {
        SCOPED_TRACE(bad);
        // A watcher named so is refused; the host's news does not name it.
        auto link = Watch(bad);
        ASSERT_TRUE(
            Run({link.get()}, [&] { return link->state() == SpectatorLink::State::Ended; }));
        EXPECT_EQ(link->end(), SpectatorLink::End::VersionMismatch);
        for (const std::string& line : feed->TakeNews()) {
            EXPECT_EQ(line.find(bad), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
        // A host named so turns a watcher away without naming itself.
        std::string error;
        auto odd = SpectatorFeed::Open(0, bad, error);
        ASSERT_TRUE(odd) << error;
        auto other = SpectatorLink::Connect("127.0.0.1", odd->port(), "build A", error);
        ASSERT_TRUE(other) << error;
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (other->state() != SpectatorLink::State::Ended && Clock::now() < end) {
            odd->Poll();
            other->Poll(1);
        }
        EXPECT_EQ(other->end(), SpectatorLink::End::VersionMismatch);
        EXPECT_EQ(other->peerIdentity(), "");
    }
}

// A watcher that plays nothing more while the match goes on is dropped once it is more than
// 5 s behind, and told so; one that keeps up stays.
TEST_F(SpectateTest, OneFallingFiveSecondsBehindIsDropped) {
    feed->Begin({0});
    auto slow = Watch(), keen = Watch();
    ASSERT_TRUE(
        Run({slow.get(), keen.get()}, [&] { return feed->count() == 2 && slow->match() == 1; }));
    const auto start = Clock::now();
    auto last = start;
    // Frames come at 60 a second; `slow` holds them but never says it played them.
    ASSERT_TRUE(Run(
        {keen.get()},
        [&] {
            while (Clock::now() - last > std::chrono::milliseconds(16)) {
                feed->Add({1, 2});
                last += std::chrono::milliseconds(16);
            }
            slow->Poll();
            return slow->state() == SpectatorLink::State::Ended;
        },
        8000));
    const auto after = Clock::now() - start;
    EXPECT_EQ(slow->end(), SpectatorLink::End::Dropped);
    EXPECT_GE(after, std::chrono::milliseconds(Net::kDropMs));
    EXPECT_LE(after, std::chrono::milliseconds(Net::kDropMs + 1500));
    EXPECT_EQ(keen->state(), SpectatorLink::State::Watching);
    EXPECT_EQ(feed->count(), 1);
}

}  // namespace

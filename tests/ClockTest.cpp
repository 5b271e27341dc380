// The frame counter and the pacing against the clock: the system's own millisecond clock, which
// may read anything when the game starts, and which wraps at 31 bits.
#include <time.h>

#include "Harness.h"

namespace {

using Harness::GameTest;

TEST(SystemClock, IsTheMachinesMonotonicClockWithTheTopBitCleared) {
    Platform::ResetHooks();
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const int64_t system = (int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000) & 0x7FFFFFFF;
    const int64_t millis = Platform::Millis();
    EXPECT_GE(millis, 0);
    EXPECT_LE(millis, 0x7FFFFFFF);
    // Both readings count from the same epoch (boot), not from when this process or SDL
    // started; a few milliseconds lie between them.
    EXPECT_LT(Platform::MillisBetween(system, millis), 1000)
        << "system " << system << ", Millis " << millis;
}

/// The game started with the clock at GetParam(), the counter on, and a scene that does
/// nothing, so the loop's own pacing and counter are all there is.
class FrameCounterTest : public GameTest, public ::testing::WithParamInterface<int64_t> {
  protected:
    /// The counter's text in the frame just stepped, or "" when it was not drawn.
    std::string Counter() const {
        for (const Harness::TextDraw& t : rec.texts)
            if (t.x == 640 - 30 && t.y == 0 && t.color == Harness::kRed) return t.text;
        return "";
    }
};

TEST_P(FrameCounterTest, ShowsOneUntilTheFirstFullSecondThenThatSecondsFrames) {
    now = GetParam();
    WriteIni("[Debug]\nInfo=1\n");
    ASSERT_EQ(Start(), 0);
    delete app().scene;
    app().scene = new Framework::SceneBase();

    // Frames start 16 ms apart, across the wrap of the clock too; so the first second ends in
    // frame 63 (1008 ms after the first), which closes a window of 63 frames.
    std::vector<int64_t> offsets, expectedOffsets;
    std::vector<std::string> shown, expectedShown;
    int64_t first = 0;
    for (int frame = 0; frame < 70; ++frame) {
        ASSERT_TRUE(Frame());
        if (frame == 0) first = Platform::Millis();
        offsets.push_back(Platform::MillisBetween(first, Platform::Millis()));
        expectedOffsets.push_back(16 * frame);
        shown.push_back(Counter());
        expectedShown.push_back(frame < 63 ? "  1" : " 63");
    }
    EXPECT_EQ(offsets, expectedOffsets);
    EXPECT_EQ(shown, expectedShown);
    EXPECT_EQ(app().fps, 63);
}

std::string ClockStartName(const ::testing::TestParamInfo<int64_t>& p) {
    switch (p.param) {
        case 0:
            return "AtZero";
        case 0x7FFFFFFF:
            return "AtTheTopValue";
        case 0x7FFFFFFF - 500:
            return "WrappingWithinTheFirstSecond";
        default:
            return "Large";
    }
}

INSTANTIATE_TEST_SUITE_P(ClockStart, FrameCounterTest,
                         ::testing::Values(int64_t(0), int64_t(123456789),
                                           int64_t(0x7FFFFFFF - 500), int64_t(0x7FFFFFFF)),
                         ClockStartName);

}  // namespace

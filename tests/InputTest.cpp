// Per-player input: edges and counters, keys merged with joypads, and who plays with what.
#include "Harness.h"
#include "framework/InputControl.h"

namespace {

namespace Key = Platform::Key;
using namespace Framework;
using Harness::GameTest;

// Fixture for per-player input: each test starts from a game that Start() brought up, so both
// app().inputs entries exist before any test reads them.
class InputTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // A fatal failure here skips the test body, so no test runs against a game that did not
        // start.
        ASSERT_EQ(Start(), 0);
    }
    // One call is one frame of input for both players; the expected heldFrames and releasedFrames
    // counts below are numbers of these calls.
    void Sample() {
        app().inputs[0].SampleInput();
        app().inputs[1].SampleInput();
    }
    // Returns a reference, so it shows the state left by the most recent Sample.
    const ButtonState& B(int player, ButtonId id) { return app().inputs[player].buttons[id]; }
};

// Trace: Z is held at the first sample, so it gives Pressed with heldFrames 1. Samples 2 to 4 give
// Held with heldFrames 2, 3 and 4. After the release, one sample gives Released with
// releasedFrames 1 and heldFrames reset to 0. The next gives Idle with releasedFrames 2. Holding
// again gives a fresh Pressed.
TEST_F(InputTest, PressHoldReleaseCounters) {
    Hold(Key::Z);  // held from the very first sample
    Sample();
    EXPECT_EQ(B(0, Button1).state, Pressed);
    EXPECT_EQ(B(0, Button1).heldFrames, 1);
    for (int i = 2; i <= 4; ++i) {
        Sample();
        EXPECT_EQ(B(0, Button1).state, Held);
        EXPECT_EQ(B(0, Button1).heldFrames, i);
    }
    Release(Key::Z);
    Sample();
    EXPECT_EQ(B(0, Button1).state, Released);
    EXPECT_EQ(B(0, Button1).releasedFrames, 1);
    EXPECT_EQ(B(0, Button1).heldFrames, 0);
    Sample();
    EXPECT_EQ(B(0, Button1).state, Idle);
    EXPECT_EQ(B(0, Button1).releasedFrames, 2);
    Hold(Key::Z);
    Sample();
    EXPECT_EQ(B(0, Button1).state, Pressed);
}

// Key Z and virtual pad 1's first button both feed player 1's Button1. The button counts as
// released only when neither source holds it.
TEST_F(InputTest, KeyAndJoypadOfOnePlayerMakeOnePress) {
    Hold(Key::Z);
    Platform::SetVirtualPad(1, Platform::PadButton(1));
    Sample();
    EXPECT_EQ(B(0, Button1).state, Pressed);
    Release(Key::Z);
    Sample();
    EXPECT_EQ(B(0, Button1).state, Held) << "the pad still holds it";
    Platform::SetVirtualPad(1, 0);
    Sample();
    EXPECT_EQ(B(0, Button1).state, Released);
}

// Each key is held alone, after ReleaseAllInput, so rawBits carries exactly one bit per case.
TEST_F(InputTest, DefaultKeysBelongToPlayerOne) {
    const struct {
        int key;
        ButtonId id;
    } defaults[] = {{200, Up},     {72, Up},      {208, Down},   {80, Down},    {203, Left},
                    {75, Left},    {205, Right},  {77, Right},   {44, Button1}, {45, Button2},
                    {46, Button3}, {30, Button4}, {31, Button5}, {32, Button6}, {16, Button7},
                    {17, Button8}, {1, Button9},  {57, Button10}};
    for (const auto& d : defaults) {
        Platform::ReleaseAllInput();
        Hold(d.key);
        Sample();
        // rawBits puts Down at bit 0, Left at bit 1, Right at bit 2 and Up at bit 3, so Up gives
        // 8. Every other button sits at the bit its ButtonId value names.
        EXPECT_EQ(app().inputs[0].rawBits, 1 << (d.id == Up      ? 3
                                                 : d.id == Down  ? 0
                                                 : d.id == Left  ? 1
                                                 : d.id == Right ? 2
                                                                 : d.id))
            << "key " << d.key;
        // No default key reaches player 2.
        EXPECT_EQ(app().inputs[1].rawBits, 0) << "key " << d.key;
    }
}

// One input source, either a key or a virtual pad's first button, and the one player who should
// see it pressed.
struct DeviceCase {
    int device;
    int key;     ///< a key, or 0 for a pad
    int pad;     ///< virtual joypad number when key is 0
    int player;  ///< who receives it; -1 nobody
    ButtonId id;
};

// Example: under device 1, W reaches nobody (player -1). Under device 3, W reaches player 1 as Up
// and M reaches player 2 as Button1.
TEST_F(InputTest, InputDeviceDecidesWhoPlaysWithWhat) {
    const DeviceCase cases[] = {
        {1, Key::Up, 0, 0, Up},  {1, Key::Z, 0, 0, Button1}, {1, Key::X, 0, 0, Button2},
        {1, 0, 2, 0, Button1},   {1, 0, 1, 1, Button1},      {1, Key::W, 0, -1, Up},
        {2, Key::Up, 0, 1, Up},  {2, Key::Z, 0, 1, Button1}, {2, 0, 1, 0, Button1},
        {3, Key::W, 0, 0, Up},   {3, Key::Z, 0, 0, Button1}, {3, Key::X, 0, 0, Button2},
        {3, Key::Up, 0, 1, Up},  {3, Key::M, 0, 1, Button1}, {3, Key::Comma, 0, 1, Button2},
        {3, Key::A, 0, 0, Left}, {0, Key::Z, 0, 0, Button1}, {0, Key::Up, 0, 0, Up},
        {0, 0, 2, 1, Button1},   {7, Key::Z, 0, 0, Button1}, {-1, 0, 2, 1, Button1},
    };
    for (const DeviceCase& c : cases) {
        RestoreDefaultInput();
        app().inputDevice = c.device;
        ApplyInputDevice();
        Platform::ReleaseAllInput();
        // This sample clears what the previous case left, so the next sample sees a new press and
        // reports Pressed rather than Held.
        Sample();
        if (c.key)
            Hold(c.key);
        else
            Platform::SetVirtualPad(c.pad, Platform::PadButton(1));
        Sample();
        // The comparison fails if the expected player is not Pressed, and also if any other player
        // is.
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(B(p, c.id).state == Pressed, p == c.player)
                << "device " << c.device << " key " << c.key << " pad " << c.pad << " player " << p;
    }
}

// RestoreDefaultInput after device 3 brings back the default mapping: M no longer reaches player
// 2, Z reaches player 1 again, and padType returns to 0x1001 and 0x1002.
TEST_F(InputTest, RestoringDefaultsUndoesADevice) {
    app().inputDevice = 3;
    ApplyInputDevice();
    RestoreDefaultInput();
    Hold(Key::M);  // player 2's key with device 3 only
    Hold(Key::Z);
    Sample();
    EXPECT_EQ(B(1, Button1).state, Idle);
    EXPECT_EQ(B(0, Button1).state, Pressed);
    EXPECT_EQ(app().inputs[0].padType, 0x1001);
    EXPECT_EQ(app().inputs[1].padType, 0x1002);
}

// With rows -3 and 99, player 1 gets no keys, so Up and Z together still leave rawBits at 0.
TEST_F(InputTest, LayoutRowsOutOfRangeMeanNoKeys) {
    AssignKeyLayout(-3, 99, app().inputs[0]);
    Hold(Key::Up);
    Hold(Key::Z);
    Sample();
    EXPECT_EQ(app().inputs[0].rawBits, 0);
}

}  // namespace

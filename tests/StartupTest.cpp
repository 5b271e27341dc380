// Start-up: what Game.ini makes of the settings, and the window the platform is asked to open
// with them. The expected values are the game's documented defaults and keys, written out here.
#include <cstring>

#include "Harness.h"
#include "framework/Settings.h"

namespace {

using Harness::GameTest;

class StartupTest : public GameTest {
  protected:
    /// Starts the game and returns the one configuration Platform::Open was called with.
    Platform::DisplayConfig Opened() {
        MustStart();
        if (rec.opened.size() != 1) Harness::Stop("Platform::Open was not called exactly once");
        return rec.opened[0];
    }
};

TEST_F(StartupTest, WithoutGameIniEverySettingHasItsDefault) {
    const Platform::DisplayConfig window = Opened();
    const Framework::Application& a = app();
    EXPECT_FALSE(a.fullScreen);
    EXPECT_EQ(a.windowSize, 2);
    EXPECT_EQ(a.graphicDevice, 0);
    EXPECT_TRUE(a.defaultPosition);
    EXPECT_EQ(a.positionX, 0);
    EXPECT_EQ(a.positionY, 0);
    EXPECT_TRUE(a.hardware);
    EXPECT_FALSE(a.noFrameWait);  // FpsControl 1: the frame timer and vertical sync
    EXPECT_TRUE(a.waitVSync);
    EXPECT_FALSE(a.halfDraw);
    EXPECT_TRUE(a.bgm);
    EXPECT_TRUE(a.se);
    EXPECT_EQ(a.seVolume, 255);
    EXPECT_EQ(a.bgmVolume, 255);
    EXPECT_EQ(a.inputDevice, 1);
    EXPECT_FALSE(a.log);
    EXPECT_FALSE(a.info);
    EXPECT_EQ(a.win, 2);
    EXPECT_EQ(a.gallery, 1);
    EXPECT_EQ(a.roof, 0);

    EXPECT_EQ(window.title, "Game");
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    EXPECT_FALSE(window.fullScreen);
    EXPECT_TRUE(window.hardware);
    EXPECT_TRUE(window.vsync);
    EXPECT_TRUE(window.defaultPosition);
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.display, 0);
    EXPECT_FALSE(window.log);
}

// Every key set to a value unlike its default and unlike every other key's, so a key read into
// the wrong member shows.
TEST_F(StartupTest, EveryKeyReachesItsOwnSettingAndTheWindow) {
    WriteIni(
        "[Window]\nFullScreen=1\nWindowSize=0\nGraphicDevice=5\nDefaultPosition=0\n"
        "PositionX=123\nPositionY=45\n"
        "[Draw]\nHardware=0\nFpsControl=0\nHalfDraw=1\n"
        "[Sound]\nBgm=0\nSe=0\nSeVolume=77\nBgmVolume=88\n"
        "[Input]\nDevice=3\n"
        "[Debug]\nLog=1\nInfo=1\n"
        "[Game]\nWin=6\nGallery=4\nRoof=2\n");
    const Platform::DisplayConfig window = Opened();
    const Framework::Application& a = app();
    EXPECT_TRUE(a.fullScreen);
    EXPECT_EQ(a.windowSize, 2) << "read, then always the third size";
    EXPECT_EQ(a.graphicDevice, 5);
    EXPECT_FALSE(a.defaultPosition);
    EXPECT_EQ(a.positionX, 123);
    EXPECT_EQ(a.positionY, 45);
    EXPECT_FALSE(a.hardware);
    EXPECT_FALSE(a.noFrameWait);  // FpsControl 0: the frame timer only
    EXPECT_FALSE(a.waitVSync);
    EXPECT_TRUE(a.halfDraw);
    EXPECT_FALSE(a.bgm);
    EXPECT_FALSE(a.se);
    EXPECT_EQ(a.seVolume, 77);
    EXPECT_EQ(a.bgmVolume, 88);
    EXPECT_EQ(a.inputDevice, 3);
    EXPECT_TRUE(a.log);
    EXPECT_TRUE(a.info);
    EXPECT_EQ(a.win, 6);
    EXPECT_EQ(a.gallery, 4);
    EXPECT_EQ(a.roof, 2);

    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    EXPECT_TRUE(window.fullScreen);
    EXPECT_FALSE(window.hardware);
    EXPECT_FALSE(window.vsync);
    EXPECT_FALSE(window.defaultPosition);
    EXPECT_EQ(window.x, 123);
    EXPECT_EQ(window.y, 45);
    EXPECT_EQ(window.display, 5);
    EXPECT_TRUE(window.log);
}

// Every test starts from Reset(): whatever a run made of the application (settings read, the
// command line, the loop's counters, the objects it owns), it gives back the application as
// constructed, as the program finds it at its first start.
TEST_F(StartupTest, ResetGivesBackTheApplicationAsConstructed) {
    WriteIni("[Game]\nWin=5\nComputer=2\n[Draw]\nHalfDraw=1\nFpsControl=2\n[Sound]\nSeVolume=9\n");
    app().launch.cpuSide = 1;
    app().launch.joinHost = "example";
    app().launch.port = 5000;
    MustStart();
    ASSERT_TRUE(Frames(3));
    ASSERT_NE(app().computerPlayer, nullptr);
    app().running = false;
    app().escapeQuits = false;
    app().useSettingsFile = false;
    app().exitCode = 1;
    std::strcpy(app().appName, "Other");

    app().Reset();
    const Framework::Application& a = app();
    EXPECT_EQ(a.win, 0);
    EXPECT_EQ(a.computer, 0);
    EXPECT_FALSE(a.halfDraw);
    EXPECT_FALSE(a.noFrameWait);
    EXPECT_TRUE(a.waitVSync);
    EXPECT_EQ(a.seVolume, 0);
    EXPECT_TRUE(a.running);
    EXPECT_TRUE(a.escapeQuits);
    EXPECT_TRUE(a.useSettingsFile);
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_STREQ(a.appName, "Game");
    EXPECT_EQ(a.fps, 0);
    EXPECT_EQ(a.frameCount, 0);
    EXPECT_EQ(a.scene, nullptr);
    EXPECT_EQ(a.frameTimer, nullptr);
    EXPECT_EQ(a.inputs, nullptr);
    EXPECT_EQ(a.computerPlayer, nullptr);
    EXPECT_EQ(a.netPlay, nullptr);
    EXPECT_EQ(a.launch.cpuSide, 2);
    EXPECT_EQ(a.launch.joinHost, "");
    EXPECT_EQ(a.launch.port, Framework::kPortNotGiven);
    EXPECT_EQ(a.display.title, "Game");
    EXPECT_TRUE(a.display.vsync);
}

// Reset() forgets every setting, not only the ones a test happens to look at: each Game.ini key's
// member, changed from its constructed value, is back to that value afterwards.
TEST_F(StartupTest, ResetForgetsEverySetting) {
    using State = Framework::ApplicationState;
    const State constructed;
    Framework::Application& a = app();
    // A row's member, as an integer, in `s`; the frame-control row has none of its own.
    auto value = [](const State& s, const Framework::SettingEntry& e) {
        return e.flag ? int32_t(s.*static_cast<bool State::*>(e.flag))
                      : s.*static_cast<int32_t State::*>(e.number);
    };
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        if (e.flag) a.*e.flag = !(constructed.*static_cast<bool State::*>(e.flag));
        if (e.number) a.*e.number = value(constructed, e) + 3;
    }
    a.Reset();
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        if (!e.flag && !e.number) continue;
        EXPECT_EQ(value(a, e), value(constructed, e)) << e.key;
    }
}

}  // namespace

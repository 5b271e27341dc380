// Game.ini: what is read, what is written, and what survives.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Harness.h"
#include "framework/IniFile.h"
#include "framework/Settings.h"

namespace {

using Framework::IniFile;
using Harness::GameTest;

struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    int32_t expected;
};

const ReadCase kReadCases[] = {
    {"missing key gives default", "[Sound]\nSe=0\n", "Sound", "Bgm", 77},
    {"missing section gives default", "[Other]\nBgm=0\n", "Sound", "Bgm", 77},
    {"plain value", "[Sound]\nBgm=12\n", "Sound", "Bgm", 12},
    {"names ignore case", "[sOUND]\nbGM=5\n", "Sound", "Bgm", 5},
    {"CRLF line ends", "[Sound]\r\nBgm=7\r\n", "Sound", "Bgm", 7},
    {"byte-order mark", "\xEF\xBB\xBF[Sound]\nBgm=9\n", "Sound", "Bgm", 9},
    {"spaces around", "[ Sound ]\n  Bgm  =  42  \n", "Sound", "Bgm", 42},
    {"negative", "[Sound]\nBgm=-5\n", "Sound", "Bgm", -5},
    {"digits then text", "[Sound]\nBgm=12abc\n", "Sound", "Bgm", 12},
    {"no digits is zero", "[Sound]\nBgm=abc\n", "Sound", "Bgm", 0},
    {"empty is zero", "[Sound]\nBgm=\n", "Sound", "Bgm", 0},
    {"largest", "[Sound]\nBgm=2147483647\n", "Sound", "Bgm", 2147483647},
    {"smallest", "[Sound]\nBgm=-2147483648\n", "Sound", "Bgm", -2147483647 - 1},
    {"beyond int32 saturates", "[Sound]\nBgm=99999999999999999999\n", "Sound", "Bgm", 2147483647},
    {"first of duplicated keys", "[Sound]\nBgm=1\nBgm=2\n", "Sound", "Bgm", 1},
    {"first of duplicated sections", "[Sound]\nSe=1\n[Sound]\nBgm=3\n", "Sound", "Bgm", 77},
    {"comment line is no key", "[Sound]\n;Bgm=4\n", "Sound", "Bgm", 77},
    {"key of another section", "[Draw]\nBgm=4\n[Sound]\n", "Sound", "Bgm", 77},
    {"stray carriage return", "[Sound\r\r\nBgm=6\r\r\n", "Sound", "Bgm", 6},
};

TEST(IniFile, ReadsLikePrivateProfiles) {
    for (const ReadCase& c : kReadCases) {
        IniFile f;
        f.Parse(c.text);
        EXPECT_EQ(f.GetInt(c.section, c.key, 77), c.expected) << c.name;
    }
}

TEST(IniFile, WriteChangesOnlyItsLine) {
    IniFile f;
    f.Parse(
        "; my settings\r\n[window]\r\nfullscreen = 1\r\nUnknown=abc\r\n\r\n[Sound]\r\nBgm=1\r\n");
    f.Set("Window", "FullScreen", "0");
    f.Set("Sound", "Se", "1");
    f.Set("Game", "Win", "3");
    EXPECT_EQ(
        f.Text(),
        "; my "
        "settings\r\n[window]\r\nfullscreen=0\r\nUnknown=abc\r\n\r\n[Sound]\r\nBgm=1\r\nSe=1\r\n"
        "\r\n[Game]\r\nWin=3\r\n");
}

TEST(IniFile, NewFileHasSectionsAndKeys) {
    IniFile f;
    f.Parse("");
    f.Set("Sound", "Se", "0");
    f.Set("Sound", "Bgm", "1");
    EXPECT_EQ(f.Text(), "[Sound]\nSe=0\nBgm=1\n");
}

class SettingsTest : public GameTest {};

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
    app().LoadSettings();
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        if (e.flag) {
            EXPECT_EQ(app().*e.flag, e.defaultValue != 0) << e.key;
        }
        if (e.number) {
            EXPECT_EQ(app().*e.number, e.defaultValue) << e.key;
        }
    }
    EXPECT_FALSE(app().noFrameWait);
    EXPECT_TRUE(app().waitVSync);
}

TEST_F(SettingsTest, EveryKeyIsReadIntoItsMember) {
    IniFile file;
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        // A value unlike the default for every key: flags flip, numbers become 3.
        int v = e.kind == Framework::SettingKind::Flag ? !e.defaultValue : 3;
        file.Set(e.section, e.key, std::to_string(v));
    }
    WriteIni(file.Text());
    app().LoadSettings();
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        if (e.flag) {
            EXPECT_EQ(app().*e.flag, e.defaultValue == 0) << e.key;
        }
        if (e.number) {
            EXPECT_EQ(app().*e.number, 3) << e.key;
        }
    }
    EXPECT_TRUE(app().noFrameWait);  // FpsControl 3
    EXPECT_TRUE(app().waitVSync);
}

TEST_F(SettingsTest, VolumesAreClampedAndOnlyThey) {
    WriteIni("[Sound]\nBgmVolume=300\nSeVolume=-5\n[Input]\nDevice=-7\n[Game]\nWin=99\n");
    app().LoadSettings();
    EXPECT_EQ(app().bgmVolume, 255);
    EXPECT_EQ(app().seVolume, 0);
    EXPECT_EQ(app().inputDevice, -7);
    EXPECT_EQ(app().win, 99);
    EXPECT_EQ(app().gallery, 1);  // every other member its default
}

TEST_F(SettingsTest, FrameControlDecoding) {
    const struct {
        int value;
        bool noWait, vsync;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, false},
                 {3, true, true},   {7, false, true}, {-1, false, true}};
    for (const auto& c : cases) {
        WriteIni("[Draw]\nFpsControl=" + std::to_string(c.value) + "\n");
        app().LoadSettings();
        EXPECT_EQ(app().noFrameWait, c.noWait) << c.value;
        EXPECT_EQ(app().waitVSync, c.vsync) << c.value;
    }
}

TEST_F(SettingsTest, WindowSizeNeverChangesTheScreen) {
    WriteIni("[Window]\nWindowSize=0\n");
    app().PreInitLibrary();
    EXPECT_EQ(app().screenWidth, 640);
    EXPECT_EQ(app().screenHeight, 480);
    EXPECT_EQ(app().windowSize, 2);
}

TEST_F(SettingsTest, SettersWriteTheirKeysAndKeepTheRest) {
    WriteIni("; hand-written\r\n[SOUND]\r\nse=1\r\nVolumeBoost=9\r\n");
    Framework::SetSe(false);
    Framework::SetWin(5);
    Framework::SetInputDevice(3);
    EXPECT_EQ(ReadIni(),
              "; "
              "hand-written\r\n[SOUND]\r\nse=0\r\nVolumeBoost=9\r\n\r\n[Game]\r\nWin=5\r\n\r\n["
              "Input]\r\nDevice=3\r\n");
    EXPECT_FALSE(app().se);
    EXPECT_EQ(app().win, 5);
    // And a later start reads them back.
    app().LoadSettings();
    EXPECT_EQ(app().inputDevice, 3);
    EXPECT_FALSE(app().se);
}

TEST_F(SettingsTest, EverySetterRoundTrips) {
    Framework::SetBgm(false);
    Framework::SetSe(false);
    Framework::SetFullScreen(true);
    Framework::SetInputDevice(2);
    Framework::SetWin(7);
    Framework::SetGallery(4);
    Framework::SetRoof(3);
    app().Reset();
    app().LoadSettings();
    EXPECT_FALSE(app().bgm);
    EXPECT_FALSE(app().se);
    EXPECT_TRUE(app().fullScreen);
    EXPECT_EQ(app().inputDevice, 2);
    EXPECT_EQ(app().win, 7);
    EXPECT_EQ(app().gallery, 4);
    EXPECT_EQ(app().roof, 3);
}

TEST_F(SettingsTest, FailedWriteKeepsChangesForTheRun) {
    // A folder nothing can be written into (root ignores permission bits, so no chmod here),
    // and a file where the user's settings folder would be made.
    Platform::GetHooks().executableDir = dir + "gone/";
    WriteIni("");
    SetEnv("XDG_CONFIG_HOME", (dir + "Game.ini").c_str());
    Framework::SetWin(4);
    Framework::SetBgm(false);
    EXPECT_EQ(app().win, 4);
    EXPECT_FALSE(app().bgm);
    EXPECT_FALSE(std::filesystem::exists(dir + "gone"));
}

TEST_F(SettingsTest, WriteLeavesNoTemporaryFile) {
    WriteIni("[Game]\nWin=1\n");
    Framework::SetWin(4);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    struct stat st;
    ASSERT_EQ(stat((dir + "Game.ini").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IRGRP) << "the rewritten file keeps an ordinary mode";
}

TEST_F(SettingsTest, UnreadableFileIsNotReplacedByOneKey) {
    WriteIni("[Game]\nWin=1\nGallery=2\n");
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    chmod((dir + "Game.ini").c_str(), 0);
    Framework::SetRoof(2);
    EXPECT_EQ(app().roof, 2);
    chmod((dir + "Game.ini").c_str(), 0644);
    EXPECT_EQ(ReadIni(), "[Game]\nWin=1\nGallery=2\n");
}

}  // namespace

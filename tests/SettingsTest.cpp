// Game.ini: what is read, what is written, and what survives.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "Harness.h"
#include "NonRegularFiles.h"
#include "framework/IniFile.h"
#include "framework/Settings.h"

namespace {

namespace fs = std::filesystem;
using Framework::IniFile;
using Harness::GameTest;

// One GetInt case: the text parsed, the section and key asked for, and the value expected when 77
// is passed as the default. A result of 77 therefore means the lookup found nothing.
struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    int32_t expected;
};

// Worked traces: "12abc" reads as 12 and "abc" as 0, so digits are taken up to the first other
// character. Twenty nines saturate at 2147483647. The smallest value is spelled -2147483647 - 1
// because the literal 2147483648 does not fit an int. With a repeated [Sound], only the first
// section of that name is searched. The header "[Sound\r\r" still names Sound even without its
// closing bracket.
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

TEST(IniFile, GetIntFollowsTheReadingRules) {
    // A fresh IniFile for each case, so nothing parsed for one case can answer another. The case
    // name is streamed so a failure says which rule broke.
    for (const ReadCase& c : kReadCases) {
        IniFile f;
        f.Parse(c.text);
        EXPECT_EQ(f.GetInt(c.section, c.key, 77), c.expected) << c.name;
    }
}

TEST(IniFile, WriteChangesOnlyItsLine) {
    IniFile f;
    // Lower-case names, spaces around '=', an unknown key, a comment and a blank line, all with
    // CRLF ends.
    f.Parse(
        "; my settings\r\n[window]\r\nfullscreen = 1\r\nUnknown=abc\r\n\r\n[Sound]\r\nBgm=1\r\n");
    // An existing key is rewritten on its own line, keeping the file's spelling
    // "window"/"fullscreen" but dropping the spaces around '='.
    f.Set("Window", "FullScreen", "0");
    // A new key in an existing section goes right after that section's last key, so "Se=1" lands
    // after "Bgm=1".
    f.Set("Sound", "Se", "1");
    // A new section is appended after a blank line, and every new line uses the CRLF ending the
    // file already uses.
    f.Set("Game", "Win", "3");
    EXPECT_EQ(
        f.Text(),
        "; my "
        "settings\r\n[window]\r\nfullscreen=0\r\nUnknown=abc\r\n\r\n[Sound]\r\nBgm=1\r\nSe=1\r\n"
        "\r\n[Game]\r\nWin=3\r\n");
}

TEST(IniFile, NewFileHasSectionsAndKeys) {
    IniFile f;
    // From empty text, new lines end in "\n" alone and no blank line comes before the first
    // section.
    f.Parse("");
    f.Set("Sound", "Se", "0");
    f.Set("Sound", "Bgm", "1");
    EXPECT_EQ(f.Text(), "[Sound]\nSe=0\nBgm=1\n");
}

class SettingsTest : public GameTest {};

// What a missing key gives, for every key.
const std::map<std::string, int32_t> kDefaults = {
    {"FullScreen", 0},
    {"WindowSize", 2},
    {"GraphicDevice", 0},
    {"DefaultPosition", 1},
    {"PositionX", 0},
    {"PositionY", 0},
    {"Hardware", 1},
    {"FpsControl", 1},
    {"HalfDraw", 0},
    {"Bgm", 1},
    {"Se", 1},
    {"SeVolume", 255},
    {"BgmVolume", 255},
    {"Device", 1},
    {"Log", 0},
    {"Info", 0},
    {"Win", 2},
    {"Gallery", 1},
    {"Roof", 0},
    {"Computer", 0},
    {"Language", 0},
    {"Port", 47100},
    {"PortMapping", 1},
    {"Stun", 0},
    {"Delay", -1},  // net play's local delay: from the round trip
    {"Turn", 0},
    {"TurnUser", 0},
    {"TurnPassword", 0},
};

// Looks a key up in kDefaults. A key missing from the table fails the test but returns 0, so the
// calling loop still checks the remaining keys.
int32_t DefaultOf(const char* key) {
    const auto it = kDefaults.find(key);
    EXPECT_NE(it, kDefaults.end()) << key << " has no default here";
    return it == kDefaults.end() ? 0 : it->second;
}

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
    // No Game.ini was written, so every key is missing.
    app().LoadSettings();
    // Ties the table above to the game's setting list: a setting added on one side only stops the
    // test here.
    ASSERT_EQ(size_t(Framework::kSettingCount), kDefaults.size());
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        // An entry may fill a bool member, a number member or neither. A flag is true exactly when
        // its default is non-zero.
        if (e.flag) {
            EXPECT_EQ(app().*e.flag, DefaultOf(e.key) != 0) << e.key;
        }
        if (e.number) {
            EXPECT_EQ(app().*e.number, DefaultOf(e.key)) << e.key;
        }
    }
    // FpsControl's default 1 decodes as "wait for vsync, keep the frame wait", as in
    // FrameControlDecoding.
    EXPECT_FALSE(app().noFrameWait);
    EXPECT_TRUE(app().waitVSync);
}

TEST_F(SettingsTest, EveryKeyIsReadIntoItsMember) {
    IniFile file;
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        // A value unlike the default for every key: flags flip, numbers become 3, the language
        // English (1).
        int v = e.kind == Framework::SettingKind::Flag ? !DefaultOf(e.key) : 3;
        // Flags are written as !default, numbers as 3, and the language as "en", which must load
        // as 1. Every key thus differs from its default, and a key read into the wrong member
        // shows up.
        file.Set(e.section, e.key,
                 e.kind == Framework::SettingKind::Language ? "en" : std::to_string(v));
    }
    WriteIni(file.Text());
    app().LoadSettings();
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        if (e.flag) {
            // Every flag must come back flipped.
            EXPECT_EQ(app().*e.flag, DefaultOf(e.key) == 0) << e.key;
        }
        if (e.number) {
            EXPECT_EQ(app().*e.number, e.kind == Framework::SettingKind::Language ? 1 : 3) << e.key;
        }
    }
    // FpsControl 3 sets both decoded bits.
    EXPECT_TRUE(app().noFrameWait);  // FpsControl 3
    EXPECT_TRUE(app().waitVSync);
}

// The STUN server: the public default when the key is missing, none when it is empty, and
// whatever is written otherwise.
TEST_F(SettingsTest, TheStunServerIsTheDefaultNoneOrTheOneWritten) {
    // Pairs of Game.ini text and the STUN server expected. An empty "Stun=" is kept as empty
    // rather than replaced by the default.
    const std::pair<std::string, std::string> cases[] = {
        {"", "stun.l.google.com:19302"},
        {"[Net]\nStun=\n", ""},
        {"[Net]\nStun=192.0.2.1:3478\nPort=5000\n", "192.0.2.1:3478"},
    };
    for (const auto& [ini, stun] : cases) {
        WriteIni(ini);
        app().LoadSettings();
        EXPECT_EQ(app().stunServer, stun) << ini;
    }
    // Only the last case writes Port, so after the loop netPort must hold its 5000.
    EXPECT_EQ(app().netPort, 5000);
}

// The TURN relay: none unless Game.ini names a server (there is no default one); the user name
// and password as written.
TEST_F(SettingsTest, TheTurnServerIsNoneUnlessOneIsWritten) {
    struct Case {
        const char* ini;
        const char *server, *user, *password;
    };
    // The second case shows that a user name alone names no server. In the third, a password
    // holding ':' and '=' is kept whole, so the value runs from the first '=' to the line end.
    for (const Case& c : {Case{"", "", "", ""}, Case{"[Net]\nTurn=\nTurnUser=a\n", "", "a", ""},
                          Case{"[Net]\nTurn=198.51.100.1:3478\nTurnUser=sumo\nTurnPassword=p:w=d\n",
                               "198.51.100.1:3478", "sumo", "p:w=d"}}) {
        WriteIni(c.ini);
        app().LoadSettings();
        EXPECT_EQ(app().turnServer, c.server) << c.ini;
        EXPECT_EQ(app().turnUser, c.user) << c.ini;
        EXPECT_EQ(app().turnPassword, c.password) << c.ini;
    }
}

TEST_F(SettingsTest, VolumesAreClampedAndOnlyThey) {
    // Two volumes outside 0..255, plus out-of-range values for keys that are not volumes.
    WriteIni("[Sound]\nBgmVolume=300\nSeVolume=-5\n[Input]\nDevice=-7\n[Game]\nWin=99\n");
    app().LoadSettings();
    EXPECT_EQ(app().bgmVolume, 255);
    EXPECT_EQ(app().seVolume, 0);
    // Device and Win are stored as written; only Known() tells the game to ignore them.
    EXPECT_EQ(app().inputDevice, -7);
    EXPECT_EQ(app().win, 99);
    EXPECT_EQ(app().gallery, 1);  // every other member its default
}

// The bout and the screens ask Known() before they use one of these values; a value one beyond
// either end is a hand-edited one they must leave alone (no text, no key layout, no throws, no
// table read past its end), which no scene test reaches.
TEST(SettingRanges, KnownValuesEndWhereTheGameSays) {
    using Framework::SettingId;
    // Each id with the first and last value the game knows.
    const struct {
        SettingId id;
        const char* name;
        int32_t first, last;
    } cases[] = {
        {SettingId::Device, "Device", 0, 3},    // the four device combinations
        {SettingId::Win, "Win", 0, 7},          // free battle, then first to 1 ... 30
        {SettingId::Gallery, "Gallery", 0, 7},  // none, 3 ... 30 s, and two of 9999 s
    };
    for (const auto& c : cases) {
        // Probes both ends and one step past each, so an off-by-one on either side fails.
        EXPECT_FALSE(Framework::Known(c.id, c.first - 1)) << c.name;
        EXPECT_TRUE(Framework::Known(c.id, c.first)) << c.name;
        EXPECT_TRUE(Framework::Known(c.id, c.last)) << c.name;
        EXPECT_FALSE(Framework::Known(c.id, c.last + 1)) << c.name;
    }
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
    // A file asking for WindowSize 0.
    WriteIni("[Window]\nWindowSize=0\n");
    // PreInitLibrary, not just LoadSettings, so the screen set-up itself is checked.
    app().PreInitLibrary();
    EXPECT_EQ(app().screenWidth, 640);
    EXPECT_EQ(app().screenHeight, 480);
    // The written 0 does not remain; the member holds 2, and the screen stays 640x480.
    EXPECT_EQ(app().windowSize, 2);
}

TEST_F(SettingsTest, SettersWriteTheirKeysAndKeepTheRest) {
    // Upper-case section, lower-case key, an unknown key and a comment, all with CRLF.
    WriteIni("; hand-written\r\n[SOUND]\r\nse=1\r\nVolumeBoost=9\r\n");
    Framework::SetSe(false);
    Framework::SetWin(5);
    Framework::SetInputDevice(3);
    // "se" is rewritten in place under "[SOUND]". "VolumeBoost" and the comment stay, and each new
    // section comes after a blank line with CRLF ends.
    EXPECT_EQ(ReadIni(),
              "; "
              "hand-written\r\n[SOUND]\r\nse=0\r\nVolumeBoost=9\r\n\r\n[Game]\r\nWin=5\r\n\r\n["
              "Input]\r\nDevice=3\r\n");
    // Each setter also changes the member at once, not only the file.
    EXPECT_FALSE(app().se);
    EXPECT_EQ(app().win, 5);
    // And a later start reads them back.
    app().LoadSettings();
    // A later load reads back the setter's value.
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
    // Reset clears the members, so the values read after it can only come from Game.ini.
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
    // The Game.ini written here is a plain file, and XDG_CONFIG_HOME points at it. A settings
    // folder cannot be made below a file, and the executable folder "gone/" does not exist.
    WriteIni("");
    SetEnv("XDG_CONFIG_HOME", (dir + "Game.ini").c_str());
    testing::internal::CaptureStderr();
    Framework::SetWin(4);
    Framework::SetBgm(false);
    Framework::SetRoof(1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Three failing saves print one line in all, not one warning for each setter.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one warning, not one a key:\n"
                                                           << err;
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    // The changes hold in memory for the rest of the run.
    EXPECT_EQ(app().win, 4);
    EXPECT_FALSE(app().bgm);
    // The failing save must not create the missing executable folder.
    EXPECT_FALSE(std::filesystem::exists(dir + "gone"));
}

TEST_F(SettingsTest, WriteLeavesNoTemporaryFile) {
    // A single settings file in the test folder before the save.
    WriteIni("[Game]\nWin=1\n");
    Framework::SetWin(4);
    int files = 0;
    // Counts the regular files left after the save: only Game.ini, so no temporary remains.
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    struct stat st;
    ASSERT_EQ(stat((dir + "Game.ini").c_str(), &st), 0);
    // Group read must survive the rewrite, so the temporary's private mode must not carry over to
    // the result.
    EXPECT_TRUE(st.st_mode & S_IRGRP) << "the rewritten file keeps an ordinary mode";
}

// Saving must change the keys and nothing else of the file: not its mode, not a link to it,
// and no file that was not ours to write.
class SettingsFileTest : public SettingsTest {
  protected:
    // A comment plus two keys. Saving Win=4 must change only the "Win=1" line.
    static constexpr const char* kText = "; mine\n[Game]\nWin=1\nGallery=2\n";
    std::string Path(const std::string& name) const { return dir + name; }
    mode_t Mode(const std::string& name) const {
        struct stat st;
        EXPECT_EQ(stat(Path(name).c_str(), &st), 0) << name;
        // Keeps the permission bits together with the setuid, setgid and sticky bits, so any of
        // them changed by a save fails.
        return st.st_mode & 07777;
    }
    /// Every name in the folder and below it, links not followed.
    std::set<std::string> Names() const {
        // Listed relative to the test folder. recursive_directory_iterator does not descend
        // through directory links by default, so each link is one name.
        std::set<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(dir))
            names.insert(e.path().lexically_relative(dir).string());
        return names;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        // Reads the file whole and in binary, so line ends are compared as stored.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(SettingsFileTest, SavingKeepsModeAndLinks) {
    const struct {
        const char* name;
        // A path starting with "ABS/" is made absolute from the test folder below.
        const char* link;  ///< what Game.ini links to; null: Game.ini is the file
        const char* file;  ///< the file that holds the settings
        mode_t mode;
        bool fileExists;
    } cases[] = {
        {"private file", nullptr, "Game.ini", 0600, true},
        {"group-readable file", nullptr, "Game.ini", 0640, true},
        {"link into a folder", "conf/real.ini", "conf/real.ini", 0600, true},
        {"absolute link", "ABS/conf/real.ini", "conf/real.ini", 0644, true},
        {"link to a link", "conf/hop", "conf/real.ini", 0600, true},
        {"link to a file not made yet", "conf/real.ini", "conf/real.ini", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a folder holding only an empty "conf".
        fs::remove_all(Path("Game.ini"));
        fs::remove_all(Path("conf"));
        fs::create_directories(Path("conf"));
        std::string link = c.link ? c.link : "";
        // Turns "ABS/conf/real.ini" into dir + "conf/real.ini", so the link is absolute.
        if (link.rfind("ABS/", 0) == 0) link = dir + link.substr(4);
        if (c.link) fs::create_symlink(link, Path("Game.ini"));
        // conf/hop is relative to conf, so Game.ini -> conf/hop -> conf/real.ini is two links
        // deep.
        if (std::string(c.link ? c.link : "") == "conf/hop")
            fs::create_symlink("real.ini", Path("conf/hop"));
        if (c.fileExists) {
            std::ofstream(Path(c.file), std::ios::binary) << kText;
            // Sets the mode after writing, so the umask does not decide it.
            ASSERT_EQ(chmod(Path(c.file).c_str(), c.mode), 0);
        }
        // Names taken before the save; afterwards the same set must remain.
        const std::set<std::string> before = Names();

        Framework::SetWin(4);

        EXPECT_EQ(app().win, 4);
        // When the link's target did not exist, the save creates it with only the new key and "\n"
        // ends.
        EXPECT_EQ(Read(c.file),
                  c.fileExists ? "; mine\n[Game]\nWin=4\nGallery=2\n" : "[Game]\nWin=4\n");
        if (c.fileExists) {
            EXPECT_EQ(Mode(c.file), c.mode);
        }
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(Path("Game.ini")));
            // The save writes through the link and leaves the link itself, text unchanged.
            EXPECT_EQ(fs::read_symlink(Path("Game.ini")).string(), link);
        }
        std::set<std::string> after = Names();
        // A file created at the end of a link is the one name allowed to appear.
        if (!c.fileExists) after.erase(c.file);
        EXPECT_EQ(after, before) << "no file more, none less";
    }
}

TEST_F(SettingsFileTest, FileTheUserMayNotWriteIsLeftAlone) {
    // Root may write anything, but a mode without write bits is still kept to.
    for (mode_t mode : {0444, 0400, 0000, 0555}) {
        SCOPED_TRACE(mode);
        // A fresh Game.ini for each mode in the list; none of them has the owner write bit.
        WriteIni(kText);
        ASSERT_EQ(chmod(Path("Game.ini").c_str(), mode), 0);
        Framework::SetRoof(2);
        Framework::SetBgm(false);
        // The setters still change the members, but the file must not be written.
        EXPECT_EQ(app().roof, 2) << "the change lasts for the run";
        EXPECT_FALSE(app().bgm);
        EXPECT_EQ(Mode("Game.ini"), mode);
        // Write bits are restored before reading back, so ReadIni works even for 0000.
        ASSERT_EQ(chmod(Path("Game.ini").c_str(), 0644), 0);
        EXPECT_EQ(ReadIni(), kText);
        // No temporary or other file was made beside it.
        EXPECT_EQ(Names(), std::set<std::string>{"Game.ini"});
        // Reset before the next mode, so its setters start from defaults.
        app().Reset();
    }
}

TEST_F(SettingsFileTest, FileReadOnlyInPartIsNeverReplaced) {
    // 14 KB with the user's notes; the disk fails somewhere in it.
    std::string text = "; my notes\n[Game]\nWin=5\nGallery=12345\n";
    // Offset of the gallery digits, used for a failure part-way through that value.
    const size_t galleryDigits = text.find("12345");
    // About 14000 dashes of comment, with [Sound] Bgm=0 as the file's last line.
    text += "; " + std::string(14000, '-') + "\n[Sound]\nBgm=0\n";
    // Expected results, traced. At byte 0 nothing is read, so the defaults 2, 1 and true hold.
    // Three bytes into "12345" Win=5 is read, but the cut Gallery falls back to 1 rather than 123.
    // At byte 8000 the cut falls inside the comment, so Bgm keeps its default. At size-1 only the
    // last line's newline is missing, and Bgm=0 is still not used.
    const struct {
        const char* name;
        size_t failAt;
        int win, gallery;
        bool bgm;
    } cases[] = {
        {"at the first byte", 0, 2, 1, true},
        {"in the middle of a value", galleryDigits + 3, 5, 1, true},
        {"at byte 8000 of 14 KB", 8000, 5, 12345, true},
        {"one byte before the end", text.size() - 1, 5, 12345, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app().Reset();
        WriteIni(text);
        const std::string path = Path("Game.ini");
        // Only this path fails, after c.failAt bytes; SIZE_MAX leaves every other read whole.
        Platform::GetHooks().readFailsAt = [&](const std::string& p) {
            return p == path ? c.failAt : SIZE_MAX;
        };
        testing::internal::CaptureStderr();
        app().LoadSettings();
        const std::string err = testing::internal::GetCapturedStderr();
        // The error names the file whose read failed.
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_EQ(app().win, c.win) << "what could be read is used";
        EXPECT_EQ(app().gallery, c.gallery) << "a value the error cut is not";
        EXPECT_EQ(app().bgm, c.bgm);
        // After a failed read, setters change members but never write.
        Framework::SetRoof(2);
        // Even when the disk reads again, the file stays untouched for the rest of the run.
        Platform::GetHooks().readFailsAt = nullptr;
        // The read hook is gone by now, yet this setter must still leave the file alone.
        Framework::SetWin(3);
        EXPECT_EQ(app().roof, 2);
        EXPECT_EQ(app().win, 3);
        // The cut text must not replace the full one.
        EXPECT_EQ(ReadIni(), text) << "byte for byte";
        // The next start reads it whole and may write it again.
        app().LoadSettings();
        // A whole read finds the 12345 the first load missed.
        EXPECT_EQ(app().gallery, 12345);
        Framework::SetRoof(1);
        // After a whole read, saving works again.
        EXPECT_NE(ReadIni().find("Roof=1"), std::string::npos);
    }
}

TEST_F(SettingsFileTest, LeftoverTemporaryIsRemovedAtStart) {
    // One temporary name per file, beside the file a link leads to: a save killed half-way left
    // it, and the next start removes it.
    const struct {
        const char* name;
        bool link;
        const char* leftover;
    } cases[] = {{"plain file", false, "Game.ini.tmp"}, {"link", true, "conf/real.ini.tmp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Path("conf"));
        fs::remove_all(Path("Game.ini"));
        fs::create_directories(Path("conf"));
        if (c.link) {
            std::ofstream(Path("conf/real.ini")) << kText;
            fs::create_symlink("conf/real.ini", Path("Game.ini"));
        } else {
            WriteIni(kText);
        }
        // The leftover sits at the final file's path plus ".tmp", beside the file the link leads
        // to, not beside the link.
        std::ofstream(Path(c.leftover)) << "; half a sa";
        // Loading removes the leftover and still reads the real file, which gives gallery 2.
        app().LoadSettings();
        EXPECT_FALSE(fs::exists(Path(c.leftover)));
        EXPECT_EQ(app().gallery, 2);
        Framework::SetWin(4);
        EXPECT_FALSE(fs::exists(Path(c.leftover))) << "and a save leaves none";
        // The save went into the link's target when there is one.
        EXPECT_NE(Read(c.link ? "conf/real.ini" : "Game.ini").find("Win=4"), std::string::npos);
    }
}

TEST(StaleTemporaryTest, AWriteOnlyLeftoverIsRemovedByItsOwner) {
    // A save killed half-way leaves its temporary with the settings file's mode. With a
    // write-only Game.ini (0200) its owner cannot read the leftover, and must still clear it,
    // or every later save fails. Tried as an ordinary user: root reads whatever the mode says.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    char folder[] = "/tmp/stale-temporary-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // A folder anyone may write, so uid 65534 can unlink inside it.
    ASSERT_EQ(chmod(folder, 0777), 0);
    const std::string ini = std::string(folder) + "/Game.ini";
    std::ofstream(ini) << "[Game]\nWin=2\n";
    std::ofstream(ini + ".tmp") << "; half a sa";
    const uid_t user = 65534;
    ASSERT_EQ(chown(ini.c_str(), user, user), 0);
    ASSERT_EQ(chown((ini + ".tmp").c_str(), user, user), 0);
    ASSERT_EQ(chmod(ini.c_str(), 0200), 0);
    // Both files are write-only for their owner, so the leftover cannot be read.
    ASSERT_EQ(chmod((ini + ".tmp").c_str(), 0200), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped before the user, because once setuid has dropped root the process
        // may no longer change its group. Exit status 2 marks a failed drop.
        if (setgid(user) != 0 || setuid(user) != 0) _exit(2);
        // Runs as uid 65534 alone; _exit keeps the child from running the test framework's exit
        // handlers.
        Platform::RemoveStaleTemporary(ini);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child exited normally with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(ini + ".tmp"));
    fs::remove_all(folder);
}

TEST_F(SettingsFileTest, TwoCopiesSavingAtOnceNeverCutTheFile) {
    // The first copy (a process of its own) is slowed half-way through writing its temporary
    // file; meanwhile a second copy starts and saves, slowed in its turn until the first has
    // finished. At no moment may Game.ini hold anything but one whole text.
    WriteIni(kText);
    const std::string path = Path("Game.ini");
    std::string first = "; the first copy\n[Game]\n";
    // About 2000 note lines, so the first copy's text is long and its write is cut part-way.
    for (int i = 0; i < 2000; ++i) first += "Note" + std::to_string(i) + "=1\n";
    const std::string second = "; mine\n[Game]\nWin=4\nGallery=2\n";
    int halfway[2], go[2];
    ASSERT_EQ(pipe(halfway), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first copy's hook signals half-way, then blocks until told to go. It exits with 3 if
        // a pipe fails.
        Platform::GetHooks().savingHalfway = [&](const std::string&) {
            char c = 'h';
            if (write(halfway[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
        };
        // Exit status 0 only when the replace succeeded.
        _exit(Platform::ReplaceFile(path, first) ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(halfway[0], &c, 1), 1) << "the first copy is half-way";
    int status = -1;
    std::string whenTheFirstHadFinished;
    // Runs once, guarded by status: it releases the child, reaps it and records Game.ini at that
    // moment.
    auto letTheFirstFinish = [&] {
        if (status != -1) return;
        EXPECT_EQ(write(go[1], "g", 1), 1);
        EXPECT_EQ(waitpid(child, &status, 0), child);
        whenTheFirstHadFinished = ReadIni();
    };
    app().LoadSettings();  // the second copy starts
    // The second copy's save, half-way through its own temporary, lets the first finish. The two
    // replaces therefore overlap.
    Platform::GetHooks().savingHalfway = [&](const std::string&) { letTheFirstFinish(); };
    // Stderr is captured and dropped, since the second copy may warn about the overlap.
    testing::internal::CaptureStderr();
    Framework::SetWin(4);
    testing::internal::GetCapturedStderr();
    // Covers the case where the second save never reached its hook; the status guard makes a
    // second call a no-op.
    letTheFirstFinish();
    for (int fd : {halfway[0], halfway[1], go[0], go[1]}) close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first copy saved";
    // Any of the three whole texts may be present when the first finished; a cut one is in none of
    // them.
    const std::set<std::string> whole = {kText, first, second};
    EXPECT_EQ(whole.count(whenTheFirstHadFinished), 1u)
        << "cut to " << whenTheFirstHadFinished.size() << " bytes";
    const std::string last = ReadIni();
    EXPECT_TRUE(last == first || last == second) << "cut to " << last.size() << " bytes";
    EXPECT_EQ(Names(), std::set<std::string>{"Game.ini"}) << "no temporary file left";
}

TEST_F(SettingsFileTest, TemporaryFileIsAsPrivateAsTheFileFromTheStart) {
    WriteIni(kText);
    ASSERT_EQ(chmod(Path("Game.ini").c_str(), 0600), 0);
    // Under umask 022 a new file would start as 0644; the temporary must start at 0600 regardless.
    const mode_t oldMask = umask(022);
    mode_t whileWriting = 0;
    // Records the temporary's mode while it is still being written, before any later chmod.
    Platform::GetHooks().savingHalfway = [&](const std::string& temp) {
        struct stat st;
        if (stat(temp.c_str(), &st) == 0) whileWriting = st.st_mode & 07777;
    };
    Framework::SetWin(4);
    // The umask is restored, so later tests see the old one.
    umask(oldMask);
    EXPECT_EQ(whileWriting, mode_t(0600)) << "an interrupted save leaves no readable copy";
    EXPECT_EQ(Mode("Game.ini"), mode_t(0600));
    EXPECT_NE(ReadIni().find("Win=4"), std::string::npos);
}

TEST_F(SettingsFileTest, NonRegularFilesAreNeitherReadNorReplaced) {
    using NonRegularFiles::Kind;
    // Passed to Make as the size bound; only the SparseAt kind is expected to be read.
    constexpr uintmax_t kLimit = 1 << 20;  // the largest settings file read
    const struct {
        Kind kind;
        bool read;  ///< Win=5 is seen and the file may be replaced
    } cases[] = {{Kind::Fifo, false},
                 {Kind::LinkToDevZero, false},
                 {Kind::Folder, false},
                 {Kind::SparseOver, false},
                 {Kind::SparseAt, true}};
    const std::string path = Path("Game.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(NonRegularFiles::Name(c.kind));
        // Reset and a fresh path for each kind.
        app().Reset();
        fs::remove_all(path);
        ASSERT_TRUE(NonRegularFiles::Make(c.kind, path, "[Game]\nWin=5\n", kLimit));
        // symlink_status, so a link keeps counting as a link rather than as what it leads to.
        const auto type = fs::symlink_status(path).type();
        testing::internal::CaptureStderr();
        app().LoadSettings();
        Framework::SetGallery(3);
        const std::string err = testing::internal::GetCapturedStderr();
        // A file that is not read leaves Win at its default 2.
        EXPECT_EQ(app().win, c.read ? 5 : 2);
        // The setter changes the member whether or not the file may be replaced.
        EXPECT_EQ(app().gallery, 3);
        EXPECT_EQ(fs::symlink_status(path).type(), type) << "the same kind of file";
        // An error naming the path is printed exactly for the kinds that are not read.
        EXPECT_EQ(err.find(path) != std::string::npos, !c.read) << err;
        // Only a regular file is read back, and it holds Gallery=3 only when it was also read.
        if (type == fs::file_type::regular) {
            EXPECT_EQ(ReadIni().find("Gallery=3") != std::string::npos, c.read);
        }
    }
}

}  // namespace

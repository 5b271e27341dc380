// Where an installed copy keeps its settings and its log (the user's XDG folders), and that a
// copy in a folder of its own keeps them beside the executable as it always has.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Harness.h"
#include "framework/Settings.h"
#include "scene/Config.h"

namespace {

namespace Key = Platform::Key;
namespace fs = std::filesystem;
using Harness::GameTest;
using namespace Harness;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class InstallTest : public GameTest {
  protected:
    /// The executable's folder of an installed copy, which the game cannot write into. It does
    /// not exist here: root may write into any folder that does.
    void Install() { Platform::GetHooks().executableDir = dir + "usr/bin/"; }
    /// Starts the game, the log on whatever the settings say, and runs it to the title.
    void StartWithLog() {
        ASSERT_EQ(app().PreInitLibrary(), 0);
        app().display.log = true;
        ASSERT_EQ(InitLibrary(), 0);
        ASSERT_TRUE(Frames(26));
        ASSERT_TRUE(errors.empty()) << errors[0].second;
    }
    /// Confirms the configuration screen with nothing changed: it saves its four settings.
    void ConfirmConfiguration() {
        delete app().scene;
        app().scene = new Scene::Config();
        app().scene->OnEnter();
        ASSERT_TRUE(Tap({Key::Up}));
        ASSERT_TRUE(Frames(25));
        ASSERT_TRUE(Tap({Key::Up}));
        ASSERT_TRUE(Frames(2));
        ASSERT_TRUE(Tap({Key::Z}));
    }
};

// '@' stands for the test's folder (without its trailing '/'); null leaves a variable unset.
struct WhereCase {
    const char* name;
    bool installed;
    const char* configHome;  ///< XDG_CONFIG_HOME
    const char* stateHome;   ///< XDG_STATE_HOME
    const char* settings;    ///< the settings file expected
    const char* logDir;      ///< the log's folder expected
};

void PrintTo(const WhereCase& c, std::ostream* os) {
    *os << c.name;
}

const WhereCase kWhereCases[] = {
    {"copy in its own folder ignores XDG", false, "@/cfg", "@/st", "@/Game.ini", "@/"},
    {"installed follows XDG", true, "@/cfg", "@/st", "@/cfg/tabletop-sumo/Game.ini",
     "@/st/tabletop-sumo/"},
    {"installed without XDG uses home", true, nullptr, nullptr,
     "@/home/.config/tabletop-sumo/Game.ini", "@/home/.local/state/tabletop-sumo/"},
    {"relative XDG is ignored", true, "cfg", "st", "@/home/.config/tabletop-sumo/Game.ini",
     "@/home/.local/state/tabletop-sumo/"},
    {"empty XDG is ignored", true, "", "", "@/home/.config/tabletop-sumo/Game.ini",
     "@/home/.local/state/tabletop-sumo/"},
    {"trailing slash", true, "@/cfg/", "@/st/", "@/cfg/tabletop-sumo/Game.ini",
     "@/st/tabletop-sumo/"},
};

class WhereTest : public InstallTest, public ::testing::WithParamInterface<WhereCase> {
  protected:
    std::string At(const char* text) const {
        std::string s = text;
        if (!s.empty() && s[0] == '@') s.replace(0, 1, dir.substr(0, dir.size() - 1));
        return s;
    }
};

TEST_P(WhereTest, SettingsAndLogFolders) {
    const WhereCase& c = GetParam();
    if (c.installed) Install();
    SetEnv("HOME", At("@/home").c_str());
    SetEnv("XDG_CONFIG_HOME", c.configHome ? At(c.configHome).c_str() : nullptr);
    SetEnv("XDG_STATE_HOME", c.stateHome ? At(c.stateHome).c_str() : nullptr);
    EXPECT_EQ(app().SettingsPath(), At(c.settings));
    EXPECT_EQ(Platform::LogDir(), At(c.logDir));
}

INSTANTIATE_TEST_SUITE_P(Cases, WhereTest, ::testing::ValuesIn(kWhereCases),
                         [](const ::testing::TestParamInfo<WhereCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(InstallTest, InstalledCopySavesIntoAFolderMadeInTheUsersHome) {
    Install();
    SetEnv("HOME", (dir + "home").c_str());
    SetEnv("XDG_CONFIG_HOME", nullptr);
    StartAt(nullptr);
    const std::string folder = dir + "home/.config/tabletop-sumo";
    EXPECT_FALSE(fs::exists(folder)) << "nothing is made before the first save";
    ConfirmConfiguration();
    EXPECT_EQ(ReadFile(folder + "/Game.ini"),
              "[Input]\nDevice=1\n\n[Window]\nFullScreen=0\n\n[Sound]\nSe=1\nBgm=1\n");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder of the user's own";
    EXPECT_FALSE(fs::exists(dir + "usr"));
    EXPECT_FALSE(fs::exists(dir + "Game.ini"));
    // A later start reads what was saved there.
    Framework::SetWin(5);
    app().Reset();
    app().LoadSettings();
    EXPECT_EQ(app().win, 5);
}

TEST_F(InstallTest, InstalledCopyReadsItsSettingsAndLogsIntoTheStateFolder) {
    Install();
    ASSERT_TRUE(Platform::MakeFolders(dir + "config/tabletop-sumo"));
    std::ofstream(dir + "config/tabletop-sumo/Game.ini") << "[Debug]\nLog=1\n";
    StartAt(nullptr);
    EXPECT_TRUE(app().log);
    EXPECT_NE(ReadFile(dir + "state/tabletop-sumo/Log.txt").find("scene Scene::Title"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "usr"));
}

TEST_F(InstallTest, SettingsFolderThatCannotBeMadeKeepsChangesForTheRun) {
    Install();
    // A file stands where the settings folder would be made.
    std::ofstream(dir + "blocker") << "";
    SetEnv("XDG_CONFIG_HOME", (dir + "blocker").c_str());
    StartWithLog();
    Framework::SetWin(4);
    Framework::SetBgm(false);
    EXPECT_EQ(app().win, 4);
    EXPECT_FALSE(app().bgm);
    EXPECT_TRUE(Frames(5)) << "the game goes on";
    EXPECT_EQ(app().win, 4);
    const std::string log = ReadFile(dir + "state/tabletop-sumo/Log.txt");
    EXPECT_NE(log.find("settings: cannot write " + dir + "blocker/tabletop-sumo/Game.ini"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::is_regular_file(dir + "blocker"));
}

}  // namespace

// The program's own entry point (main/Main.cpp, built into this suite as GameEntryPoint):
// what it hands the application. Every other test starts the application through the harness,
// which makes its own choice of first scene and computer player, so only here does a start
// that forgot the computer player, or began on another screen, show.
#include <string>
#include <vector>

#include "Harness.h"
#include "computer/ComputerPlayer.h"
#include "scene/LoadResource.h"

int GameEntryPoint(int argc, char** argv);

namespace {

struct EntryCase {
    const char* name;
    std::vector<std::string> args;  ///< after the program's name
    const char* ini;                ///< Game.ini's [Game] lines
    int computerPlays;              ///< the player (1 or 2) the computer takes; 0 for none
    int level;                      ///< its level; 0 for none
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryPointTest : public Harness::GameTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryPointTest, StartsOnTheLoadingScreenWithTheComputerPlayerAskedFor) {
    const EntryCase& c = GetParam();
    WriteIni(std::string("[Draw]\nHardware=0\n[Game]\n") + c.ini);
    std::vector<std::string> args = {"Game"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // At the loop's first pass: what the application was handed. Escape then ends the run.
    bool seen = false, loading = false;
    int plays = -1, level = -1;
    Platform::GetHooks().sleep = [&](int ms) {
        now += ms;
        if (!seen && app().scene) {
            seen = true;
            loading = dynamic_cast<Scene::LoadResource*>(app().scene) != nullptr;
            const auto* cpu = dynamic_cast<const Computer::ComputerPlayer*>(app().computerPlayer);
            plays = cpu ? cpu->player() + 1 : 0;
            level = cpu ? cpu->level() : 0;
        }
        Platform::SetKey(Platform::Key::Escape, seen);
    };
    EXPECT_EQ(GameEntryPoint(int(args.size()), argv.data()), 0);
    Platform::SetKey(Platform::Key::Escape, false);
    ASSERT_TRUE(seen) << "the loop never ran";
    EXPECT_TRUE(loading) << "the first screen is the loading screen";
    EXPECT_EQ(plays, c.computerPlays);
    EXPECT_EQ(level, c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryPointTest,
    ::testing::Values(EntryCase{"TwoPeople", {}, "Computer=0\n", 0, 0},
                      EntryCase{"CpuTakesPlayer2", {"--cpu"}, "", 2, 2},
                      EntryCase{"CpuSide1", {"--cpu", "3", "--cpu-side", "1"}, "", 1, 3},
                      EntryCase{"FromGameIni", {}, "Computer=1\n", 2, 1},
                      EntryCase{
                          "CommandLineOutranksGameIni", {"--cpu", "3"}, "Computer=1\n", 2, 3}),
    [](const ::testing::TestParamInfo<EntryCase>& testInfo) {
        return std::string(testInfo.param.name);
    });

}  // namespace

// The command line: what each argument list asks for, and what is refused with a message.
#include <gtest/gtest.h>

#include "framework/CommandLine.h"

namespace {

using Framework::LaunchOptions;
using Framework::ParseCommandLine;

struct AcceptCase {
    std::vector<std::string> args;
    int cpuLevel, cpuSide;
    bool host;
    std::string joinHost;
    int port;
};

class CommandLineAccepts : public testing::TestWithParam<AcceptCase> {};

TEST_P(CommandLineAccepts, ReadsWhatWasAskedFor) {
    const AcceptCase& c = GetParam();
    LaunchOptions o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, o, error)) << error;
    EXPECT_EQ(o.cpuLevel, c.cpuLevel);
    EXPECT_EQ(o.cpuSide, c.cpuSide);
    EXPECT_EQ(o.host, c.host);
    EXPECT_EQ(o.joinHost, c.joinHost);
    EXPECT_EQ(o.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineAccepts,
    testing::Values(AcceptCase{{}, -1, 2, false, "", -1},
                    AcceptCase{{"--cpu"}, 2, 2, false, "", -1},
                    AcceptCase{{"--cpu", "3"}, 3, 2, false, "", -1},
                    AcceptCase{{"--cpu", "5"}, 5, 2, false, "", -1},
                    AcceptCase{{"--cpu", "0"}, 0, 2, false, "", -1},
                    AcceptCase{{"--cpu", "auto"}, 6, 2, false, "", -1},
                    AcceptCase{{"--cpu", "auto", "--cpu-side", "1"}, 6, 1, false, "", -1},
                    AcceptCase{{"--cpu", "1", "--cpu-side", "1"}, 1, 1, false, "", -1},
                    AcceptCase{{"--cpu-side", "1", "--cpu"}, 2, 1, false, "", -1},
                    AcceptCase{{"--host"}, -1, 2, true, "", -1},
                    AcceptCase{{"--host", "5000"}, -1, 2, true, "", 5000},
                    AcceptCase{{"--join", "example.org"}, -1, 2, false, "example.org", -1},
                    AcceptCase{{"--join", "10.0.0.7:65535"}, -1, 2, false, "10.0.0.7", 65535},
                    AcceptCase{{"--join", "[::1]:6000"}, -1, 2, false, "::1", 6000},
                    AcceptCase{{"--join", "fe80::1"}, -1, 2, false, "fe80::1", -1}));

class CommandLineRefuses : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CommandLineRefuses, WithOneLine) {
    LaunchOptions o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(GetParam(), o, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefuses,
    testing::Values(
        std::vector<std::string>{"--cpu", "6"}, std::vector<std::string>{"--cpu", "-1"},
        std::vector<std::string>{"--cpu", "Auto"}, std::vector<std::string>{"--cpu", "2x"},
        std::vector<std::string>{"--cpu", "--cpu-side"},
        std::vector<std::string>{"--cpu-side", "1"},
        std::vector<std::string>{"--cpu", "--cpu-side", "3"},
        std::vector<std::string>{"--host", "0"}, std::vector<std::string>{"--host", "65536"},
        std::vector<std::string>{"--host", "99999999999999999999"},
        std::vector<std::string>{"--join", ":80"}, std::vector<std::string>{"--join", "--host"},
        std::vector<std::string>{"--join", "a:"}, std::vector<std::string>{"--join", "a:http"},
        std::vector<std::string>{"--join", "[::1"}, std::vector<std::string>{"--join", "a b"},
        std::vector<std::string>{"--host", "--join", "a"},
        std::vector<std::string>{"--cpu", "--host"},
        std::vector<std::string>{"--join", "a", "--cpu", "3"}, std::vector<std::string>{"--lang"},
        std::vector<std::string>{"--lang", "--cpu"}, std::vector<std::string>{"--fullscreen"},
        std::vector<std::string>{"cpu"}, std::vector<std::string>{"--replay"},
        std::vector<std::string>{"--replay", ""},
        std::vector<std::string>{"--replay", "a.replay", "--host"},
        std::vector<std::string>{"--join", "a", "--replay", "a.replay"},
        std::vector<std::string>{"--cpu", "--replay", "a.replay"}));

// --join alone opens the join screen; with a word it is a code or a host, told apart later.
TEST(CommandLineJoin, AloneItAsksForTheCodeOnScreen) {
    for (const auto& [args, joinHost] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--join"}, ""},
             {{"--join", "--lang", "en"}, ""},
             {{"--join", "ABCDE-FGH"}, "ABCDE-FGH"}}) {
        LaunchOptions o;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(args, o, error)) << error;
        EXPECT_TRUE(o.join);
        EXPECT_FALSE(o.host);
        EXPECT_EQ(o.joinHost, joinHost);
    }
}

TEST(CommandLineNumbers, ANegativeNumberIsAnsweredAsAWrongValueNotAnOption) {
    for (const char* option : {"--host", "--cpu"}) {
        LaunchOptions o;
        std::string error;
        EXPECT_FALSE(ParseCommandLine({option, "-1"}, o, error));
        EXPECT_NE(error.find(std::string(option) + " takes"), std::string::npos) << error;
    }
}

// The language is taken as given: an unknown one is said and replaced when the settings are read.
TEST(CommandLine, LangIsKeptForTheRun) {
    for (const char* code : {"en", "ja", "xx"}) {
        LaunchOptions o;
        std::string error;
        ASSERT_TRUE(ParseCommandLine({"--cpu", "--lang", code}, o, error)) << error;
        EXPECT_EQ(o.language, code);
        EXPECT_EQ(o.cpuLevel, 2);
    }
    LaunchOptions o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({}, o, error));
    EXPECT_EQ(o.language, "") << "Game.ini decides";
}

// A replay plays both sides as recorded: --cpu 0 only says nobody else plays.
TEST(CommandLine, ReplayKeepsItsFile) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--replay", "x/a b.replay"},
                                          {"--lang", "en", "--replay", "x/a b.replay"},
                                          {"--replay", "x/a b.replay", "--cpu", "0"}}) {
        LaunchOptions o;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(args, o, error)) << error;
        EXPECT_EQ(o.replayFile, "x/a b.replay");
    }
}

TEST(CommandLine, HelpNamesEveryOption) {
    std::string usage = Framework::UsageText("Game");
    for (const char* option :
         {"--cpu", "--cpu-side", "--host", "--join", "--lang", "--replay", "--version", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace

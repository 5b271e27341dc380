// The command line: what each argument list asks for, and what is refused with a message.
#include <gtest/gtest.h>

#include "Harness.h"
#include "framework/CommandLine.h"
#include "framework/Text.h"
#include "platform/Platform.h"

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
                    AcceptCase{{"--join", "fe80::1"}, -1, 2, false, "fe80::1", -1}),
    [](const testing::TestParamInfo<AcceptCase>& p) {
        std::string args;
        for (const std::string& a : p.param.args) args += a + " ";
        return Harness::CaseName(p.index, args);
    });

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
        std::vector<std::string>{"--cpu", "--replay", "a.replay"},
        std::vector<std::string>{"--watch"}, std::vector<std::string>{"--watch", "a:http"},
        std::vector<std::string>{"--watch", "a", "--host"},
        std::vector<std::string>{"--join", "a", "--watch", "b"},
        std::vector<std::string>{"--watch", "a", "--cpu", "2"},
        std::vector<std::string>{"--watch", "a", "--replay", "a.replay"}));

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

// A value the player typed, as a message shows it: one line, short, and nothing raw that a
// terminal or log reader could take for something else.
TEST(Quoted, ShowsAValueOnOneShortLineWithItsOddBytesEscaped) {
    const std::string a40(40, 'a');
    const struct {
        std::string value, shown;
    } cases[] = {
        {"xx", "'xx'"},
        {"", "''"},
        {"xx\nFAKE LINE", "'xx\\nFAKE LINE'"},
        {"a\tb\rc", "'a\\tb\\rc'"},
        {"\x1b[31mred", "'\\x1B[31mred'"},
        {"del\x7f", "'del\\x7F'"},
        {"C:\\dir", "'C:\\\\dir'"},  // a backslash of the value is not read as an escape
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"\xe7\x9b\xb8\xe6\x92\xb2", "'\xe7\x9b\xb8\xe6\x92\xb2'"},  // two kanji
        {"\xf0\x9f\x8e\x8c", "'\xf0\x9f\x8e\x8c'"},                  // four bytes, one character
        {"\xff", "'\\xFF'"},
        {"x\xc3", "'x\\xC3'"},                           // cut short
        {"\xc3(", "'\\xC3('"},                           // not followed by a continuation
        {"\xc0\xaf", "'\\xC0\\xAF'"},                    // an overlong slash
        {"\xed\xa0\x80", "'\\xED\\xA0\\x80'"},           // a surrogate
        {"\xf4\x90\x80\x80", "'\\xF4\\x90\\x80\\x80'"},  // past U+10FFFF
        {"\xc2\x85", "'\\xC2\\x85'"},                    // a C1 control: a line break to some
        {a40, "'" + a40 + "'"},
        {a40 + "a", "'" + a40 + "\xe2\x80\xa6'"},
        {std::string(5000, 'a'), "'" + a40 + "\xe2\x80\xa6'"},
        {std::string(39, 'a') + "\nb", "'" + std::string(39, 'a') + "\xe2\x80\xa6'"},  // not half
    };
    for (const auto& c : cases) EXPECT_EQ(Framework::Quoted(c.value), c.shown) << c.value;
    // Forty-one kanji: forty shown, then the ellipsis; a character is never cut inside.
    std::string kanji, forty;
    for (int i = 0; i < 41; ++i) kanji += "\xe7\x9b\xb8";
    for (int i = 0; i < 40; ++i) forty += "\xe7\x9b\xb8";
    EXPECT_EQ(Framework::Quoted(kanji), "'" + forty + "\xe2\x80\xa6'");
}

// Every message that echoes a typed value: a value that tries to start a line of its own, runs
// to 5000 characters or holds a byte that is not UTF-8 gives one short line.
TEST(Quoted, EveryEchoedValueStaysOnOneShortLine) {
    const std::string value = "1\nFAKE LINE\xff" + std::string(5000, 'x');
    const std::string shown = "'1\\nFAKE LINE\\xFF";
    const std::vector<std::vector<std::string>> refused = {
        {"--cpu", value}, {"--host", value}, {"--join", value}, {value}};
    for (const auto& args : refused) {
        LaunchOptions o;
        std::string error;
        ASSERT_FALSE(ParseCommandLine(args, o, error));
        EXPECT_NE(error.find(shown), std::string::npos) << args[0] << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << args[0];
        EXPECT_EQ(error.find('\xff'), std::string::npos) << args[0];
        EXPECT_LT(error.size(), 120u) << args[0];
    }
    // --lang (or [Game] Language) is refused when the settings are read, in a warning line.
    testing::internal::CaptureStderr();
    Framework::ReadLanguage(value);
    const std::string warned = testing::internal::GetCapturedStderr();
    Platform::ResetHooks();  // the warning waits for a log no window has switched on
    EXPECT_NE(warned.find("language " + shown), std::string::npos) << warned;
    EXPECT_EQ(warned.find('\n'), warned.size() - 1) << warned;
    EXPECT_EQ(warned.find('\xff'), std::string::npos);
    EXPECT_LT(warned.size(), 160u);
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

// --watch takes what --join takes: a code or a host, with or without a port.
TEST(CommandLine, WatchKeepsItsTarget) {
    struct Case {
        std::vector<std::string> args;
        std::string host;
        int port;
    } cases[] = {{{"--watch", "10.0.0.7:47100"}, "10.0.0.7", 47100},
                 {{"--watch", "ABCDE-FGHJK"}, "ABCDE-FGHJK", -1},
                 {{"--lang", "en", "--watch", "example.org"}, "example.org", -1}};
    for (const Case& c : cases) {
        LaunchOptions o;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, o, error)) << error;
        EXPECT_TRUE(o.watch);
        EXPECT_FALSE(o.join || o.host);
        EXPECT_EQ(o.joinHost, c.host);
        EXPECT_EQ(o.port, c.port);
    }
}

TEST(CommandLine, HelpNamesEveryOption) {
    std::string usage = Framework::UsageText("Game");
    for (const char* option : {"--cpu", "--cpu-side", "--host", "--join", "--watch", "--lang",
                               "--replay", "--version", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace

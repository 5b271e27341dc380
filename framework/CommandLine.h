#pragma once
// The command line. With no option the game is exactly the game of Game.ini; each option only
// adds to it. Parsing is pure (no I/O), so tests feed it tables of argument lists.

#include <string>
#include <vector>

namespace Framework {

/// The UDP port a host listens on when none is given.
constexpr int kDefaultNetPort = 47100;

/// LaunchOptions::port when the command line names none.
constexpr int kPortNotGiven = -1;

/// The computer player's level when --cpu was not given: Game.ini decides.
constexpr int kCpuNotGiven = -1;
/// The computer player's "level" that adapts to the person (--cpu auto, Computer=auto).
constexpr int kComputerAuto = 6;

/// What the command line asked for.
struct LaunchOptions {
    bool help = false;     ///< print the usage and end
    bool version = false;  ///< print the version and end
    /// Computer player's level: 1..5, kComputerAuto, 0 (nobody, whatever Game.ini says), or
    /// kCpuNotGiven (Game.ini decides).
    int cpuLevel = kCpuNotGiven;
    /// The player (1 or 2) the computer takes.
    int cpuSide = 2;
    bool host = false;  ///< wait for one opponent on `port`
    /// --join: what follows it, a host name or address or an invite code; empty when --join
    /// came alone (the join screen asks for the code).
    bool join = false;
    std::string joinHost;
    /// Host: port listened on (0: any free one); join: port connected to. kPortNotGiven:
    /// Game.ini's [Net] Port.
    int port = kPortNotGiven;
    /// The language of this run's texts as given (ja, en; anything else falls back to ja when
    /// the settings are read); empty: Game.ini decides. Never written to Game.ini.
    std::string language;
    /// A replay file to play (--replay); empty when none.
    std::string replayFile;
    /// --watch: a running net match is watched; joinHost and port (the match's, as for --join)
    /// say where.
    bool watch = false;
};

/// Parses the arguments after the program name. Returns true, or false with a one-line
/// message (no trailing newline) in `error`.
bool ParseCommandLine(const std::vector<std::string>& args, LaunchOptions& out, std::string& error);

/// The text --help prints. `program` is the name the user typed.
std::string UsageText(const std::string& program);

}  // namespace Framework

/*
 * Turns the program's arguments into LaunchOptions and writes the help text. ParseCommandLine
 * walks the arguments left to right: IsValue decides whether the next argument belongs to the
 * option, ParseInt reads numbers within a range and ParseJoin splits an address into host and
 * port. Once every option is read, it refuses the combinations that cannot run together. On any
 * refusal it returns false with a one-line message in error, and out may already hold the options
 * read before it.
 */
#include "CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "Text.h"

namespace Framework {

namespace {

// Whole decimal numbers only: "3x", "", "+-1" and overflow are refused rather than read as
// their prefix, so a typo never silently becomes some other setting.
bool ParseInt(const std::string& text, long lo, long hi, int& out) {
    // Only digits are allowed, so a sign, a space or a trailing letter fails here rather than in
    // strtol; "08" still reads as 8.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    long v = std::strtol(text.c_str(), nullptr, 10);
    // errno catches a number too long for long; the range check then refuses, for example, 70000
    // for a port. out is left unchanged on failure.
    if (errno != 0 || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// "--host --cpu" leaves --host with its default port, because "--cpu" is not a value; "--cpu -1"
// reads "-1" as a level and is refused. A lone "-" counts as a value.
bool IsValue(const std::vector<std::string>& args, size_t i) {
    // No option starts with a digit: "-1" is a (wrong) number, to be answered as one.
    return i < args.size() &&
           (args[i].size() < 2 || args[i][0] != '-' || std::isdigit((unsigned char)args[i][1]));
}

// HOST, HOST:PORT, [V6ADDR] or [V6ADDR]:PORT. A bare IPv6 address has several colons and
// is taken whole.
bool ParseJoin(const std::string& text, std::string& host, int& port) {
    std::string portText;
    // "[::1]:7000" gives host ::1 and port 7000, "[::1]" gives the host alone, and "[::1]x" or
    // "[::1]:" is refused.
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            portText = rest.substr(1);
            if (portText.empty()) return false;
        }
    } else {
        size_t colon = text.find(':');
        // Exactly one colon splits host and port, as in "example.org:7000"; "fe80::1" has several
        // and becomes the whole host.
        if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
            host = text.substr(0, colon);
            portText = text.substr(colon + 1);
            if (portText.empty()) return false;
        } else {
            host = text;
        }
    }
    // ":7000" and "[]" both end here with an empty host.
    if (host.empty()) return false;
    for (char c : host)
        if (c <= ' ' || c == '/' || c == '\\') return false;
    // With no port given, port keeps whatever it held, so the caller's default survives.
    return portText.empty() || ParseInt(portText, 1, 65535, port);
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, LaunchOptions& out,
                      std::string& error) {
    // Starting from the defaults means an earlier parse into the same record leaves nothing
    // behind.
    out = LaunchOptions();
    bool cpuSideGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--cpu") {
            // A bare --cpu plays at level 2; a following value replaces it, and "auto" selects the
            // adaptive level.
            out.cpuLevel = 2;
            if (IsValue(args, i + 1)) {
                if (args[i + 1] == "auto") {
                    out.cpuLevel = kComputerAuto;
                } else if (!ParseInt(args[i + 1], 0, 5, out.cpuLevel)) {
                    error = "--cpu takes a level from 0 (off) to 5, or auto, not " +
                            Quoted(args[i + 1]);
                    return false;
                }
                ++i;
            }
        } else if (a == "--cpu-side") {
            if (!IsValue(args, i + 1) || !ParseInt(args[i + 1], 1, 2, out.cpuSide)) {
                error = "--cpu-side takes the player 1 or 2";
                return false;
            }
            cpuSideGiven = true;
            ++i;
        } else if (a == "--host") {
            out.host = true;
            if (IsValue(args, i + 1)) {
                if (!ParseInt(args[i + 1], 1, 65535, out.port)) {
                    error = "--host takes a port from 1 to 65535, not " + Quoted(args[i + 1]);
                    return false;
                }
                ++i;
            }
        } else if (a == "--lang") {
            // The language is not checked against ja or en here, only that one is given.
            if (!IsValue(args, i + 1) || args[i + 1].empty()) {
                error = "--lang takes a language: ja or en";
                return false;
            }
            out.language = args[++i];
        } else if (a == "--replay") {
            // Unlike the other options this does not use IsValue, so a file name beginning with
            // "-" is still taken as the file.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--replay takes the replay FILE to play";
                return false;
            }
            out.replayFile = args[++i];
        } else if (a == "--watch") {
            out.watch = true;
            // --watch, unlike --join, must be followed by an address or code.
            if (!IsValue(args, i + 1) || !ParseJoin(args[i + 1], out.joinHost, out.port)) {
                error = "--watch takes CODE, HOST or HOST:PORT";
                return false;
            }
            ++i;
        } else if (a == "--join") {
            out.join = true;
            // Alone, it opens the screen where the invite code is typed.
            if (!IsValue(args, i + 1)) continue;
            if (!ParseJoin(args[i + 1], out.joinHost, out.port)) {
                error = "--join takes CODE, HOST or HOST:PORT, not " + Quoted(args[i + 1]);
                return false;
            }
            ++i;
        } else {
            error = "unknown option " + Quoted(a) + " (see --help)";
            return false;
        }
    }
    // Each flag adds 0 or 1, so any two of the three network modes together are refused.
    if (int(out.host) + int(out.join) + int(out.watch) > 1) {
        error = "--host, --join and --watch cannot be used together";
        return false;
    }
    if (out.watch && (out.cpuLevel > 0 || !out.replayFile.empty())) {
        error = "--watch cannot be used with --cpu or --replay";
        return false;
    }
    // A network session already has a person on each side.
    if (out.cpuLevel > 0 && (out.host || out.join)) {
        error = "--cpu cannot be used with --host or --join";
        return false;
    }
    // A replay plays both sides as they were played.
    if (!out.replayFile.empty() && (out.host || out.join || out.cpuLevel > 0)) {
        error = "--replay cannot be used with --host, --join or --cpu";
        return false;
    }
    // Checked after the loop, so --cpu-side may come before or after --cpu.
    if (cpuSideGiven && out.cpuLevel == kCpuNotGiven) {
        error = "--cpu-side needs --cpu";
        return false;
    }
    return true;
}

// The program name comes first and the default port is taken from kDefaultNetPort, so the help
// always shows the port the game actually uses.
std::string UsageText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]...\n"
           "Two wrestlers on a ring balanced on a pillar: strike the ring from below and throw\n"
           "the other wrestler off. With no option the game plays as Game.ini says.\n"
           "\n"
           "  --cpu [LEVEL]      play alone: the computer takes player 2 (LEVEL 1 easiest\n"
           "                     to 5 hardest, 2 when not given; auto follows how you play;\n"
           "                     0 turns a Computer= of Game.ini off for this run)\n"
           "  --cpu-side PLAYER  the player (1 or 2) the computer takes\n"
           "  --host [PORT]      wait for a friend to join over the network (port " +
           std::to_string(kDefaultNetPort) +
           ")\n"
           "  --join [CODE]      play over the network against a game started with --host:\n"
           "                     the host's invite code, or alone to type it in a window\n"
           "  --join HOST[:PORT] the same, by the host's address (port from Game.ini [Net])\n"
           "  --watch CODE|HOST[:PORT]  watch a friend's net match (its host's invite code or\n"
           "                     address) as a spectator\n"
           "  --replay FILE      watch a saved match again (button 1: 4x speed on and off;\n"
           "                     button 2 or Escape: stop)\n"
           "  --lang LANG        the language of the texts for this run: ja (the default) or en\n"
           "  --version          print the version and exit\n"
           "  -h, --help         print this help and exit\n";
}

}  // namespace Framework

// The program's entry point: the command line, then the game. The one place that knows every
// layer: it hands the framework the scene a run starts with, the computer player and net play.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "computer/ComputerPlayer.h"
#include "framework/Application.h"
#include "framework/CommandLine.h"
#include "platform/Platform.h"
#include "scene/Journal.h"
#include "scene/LoadResource.h"
#include "scene/NetPlay.h"
#include "scene/Spectators.h"

int main(int argc, char** argv) {
    std::string program = argc > 0 ? argv[0] : "Game";
    size_t slash = program.rfind('/');
    if (slash != std::string::npos) program.erase(0, slash + 1);

    Framework::LaunchOptions options;
    std::string error;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!Framework::ParseCommandLine(args, options, error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 2;
    }
    Framework::Application& app = Framework::Application::GetInstance();
    if (options.help) {
        std::fputs(Framework::UsageText(program).c_str(), stdout);
        std::printf(
            "\nSettings are kept in %s\nand the log (Debug/Log=1) in %sLog.txt;\n"
            "replays of the last 100 matches in %s\n",
            app.SettingsPath().c_str(), Platform::LogDir().c_str(), Scene::ReplayDir().c_str());
        return 0;
    }
    if (options.version) {
        std::printf("%s %d.%d.%d\n", program.c_str(), app.versionMajor, app.versionMinor,
                    app.versionPatch);
        return 0;
    }
    app.launch = options;
    if (!options.replayFile.empty()) {
        // Checked before any window, like a bad option; the computer stays out of it.
        std::unique_ptr<Scene::ReplayPlayer> replay =
            Scene::ReplayPlayer::Open(options.replayFile, error);
        if (!replay) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return 2;
        }
        app.launch.cpuLevel = 0;
        app.netPlay = replay.release();
    }
    if (options.watch) {
        std::unique_ptr<Scene::Watcher> watcher = Scene::Watcher::Start(options, error);
        if (!watcher) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return 2;
        }
        app.launch.cpuLevel = 0;
        app.netPlay = watcher.release();
    }
    if (options.host || options.join) {
        // Before any window: a port in use or an unknown host is a one-line error, like a bad
        // option.
        std::unique_ptr<Scene::NetPlay> net = Scene::NetPlay::Start(options, error);
        if (!net) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return 2;
        }
        app.netPlay = net.release();
    }
    return app.Run(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor);
}

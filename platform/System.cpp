// Clock, randomness, message box, log file and the hooks tests install.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "Internal.h"

namespace Platform {

namespace {
Hooks hooks;
bool logOn = false;
std::mt19937& Engine() {
    static std::mt19937 engine(static_cast<uint32_t>(SDL_GetPerformanceCounter()));
    return engine;
}
}  // namespace

Hooks& GetHooks() {
    return hooks;
}
void ResetHooks() {
    hooks = Hooks();
}

int64_t Millis() {
    if (hooks.clock) return hooks.clock() & kClockMask;
    // Not SDL's ticks: those start again at 0 whenever SDL starts, in every process.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000) & kClockMask;
}

void Sleep(int ms) {
    if (hooks.sleep) return hooks.sleep(ms);
    SDL_Delay(static_cast<Uint32>(ms));
}

int Random(int max) {
    if (hooks.random) return hooks.random(max);
    if (max < 1) return 0;
    // The engine's output is the same everywhere, a library's distribution need not be: net
    // play needs the same numbers from the same seed on both machines. The modulo's bias is
    // below one in four million at the ranges the game draws.
    return int(Engine()() % (uint32_t(max) + 1));
}

void SeedRandom(uint32_t seed) {
    Engine().seed(seed);
}

uint32_t RandomDigest() {
    std::mt19937 copy = Engine();
    return copy();
}

void ShowError(const std::string& caption, const std::string& text) {
    if (hooks.showError) return hooks.showError(caption, text);
    std::string shown;
    for (char c : text)
        if (c != '\r') shown += c;
    if (!Internal::Headless() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(),
                                                          shown.c_str(), Internal::Window()) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), shown.c_str());
}

std::string ExecutableDir() {
    if (!hooks.executableDir.empty()) return hooks.executableDir;
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string s(path, static_cast<size_t>(n));
    return s.substr(0, s.rfind('/') + 1);
}

namespace Internal {
void SetLog(bool on) {
    logOn = on;
}
bool IsRegularFile(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace Internal

void Log(const std::string& line) {
    if (!logOn) return;
    std::string dir = LogDir();
    MakeFolders(dir);
    if (FILE* f = std::fopen((dir + "Log.txt").c_str(), "a")) {
        std::fprintf(f, "%8lld: %s\n", static_cast<long long>(Millis()), line.c_str());
        std::fclose(f);
    }
}

}  // namespace Platform

// Clock, randomness, message box, log file and the hooks tests install.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Internal.h"

namespace Platform {

namespace {
Hooks hooks;
bool logOn = false;
// Whether the log was switched on or off since the last Close(). Until then (the settings file is
// being read) lines wait here, at most kEarlyLines of them, so that a warning about the settings
// reaches the log that the same settings turn on.
bool logDecided = false;
constexpr size_t kEarlyLines = 32;
std::vector<std::string> earlyLines;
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
    Internal::ResetLog();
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

std::string UtcStamp() {
    const time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::mt19937 RandomState() {
    return Engine();
}

void SetRandomState(const std::mt19937& state) {
    Engine() = state;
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

namespace {

// The log file, opened at its first line and held open for the rest of the run (or until the
// log is switched again), so that the name is looked at once, not at every line.
struct LogFile {
    int fd = -1;
    std::string path;
    bool refused = false;  // the name holds no file we may append to: say so once, then nothing
} logFile;

void CloseLogFile() {
    if (logFile.fd >= 0) close(logFile.fd);
    logFile = LogFile();
}

// Opens Log.txt as the settings file is read: only a regular file, never through a symbolic
// link, and never waiting (a FIFO without a reader would hold the game in open()).
bool OpenLogFile() {
    std::string dir = LogDir();
    const std::string path = dir + "Log.txt";
    if (logFile.fd >= 0) {
        struct stat st;
        // Removed meanwhile (a new run of the tests, a user clearing it): a new one is made.
        if (logFile.path == path && fstat(logFile.fd, &st) == 0 && st.st_nlink > 0) return true;
        CloseLogFile();
    } else if (logFile.refused && logFile.path == path) {
        return false;
    }
    logFile = LogFile();
    logFile.path = path;
    MakeFolders(dir);
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0666);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        logFile.refused = true;
        std::fprintf(stderr, "%s: not a regular file that can be written; no log is kept\n",
                     path.c_str());
        return false;
    }
    logFile.fd = fd;
    return true;
}

}  // namespace

namespace Internal {
std::vector<std::string> TakeEarlyLog() {
    std::vector<std::string> lines;
    lines.swap(earlyLines);
    return lines;
}
void SetLog(bool on, const std::vector<std::string>& early) {
    logOn = on;
    logDecided = true;
    earlyLines.clear();
    CloseLogFile();
    for (const std::string& line : early) Log(line);
}
void DropEarlyLog() {
    earlyLines.clear();
}
void ResetLog() {
    logOn = false;
    logDecided = false;
    earlyLines.clear();
    CloseLogFile();
}
bool IsRegularFile(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace Internal

void Log(const std::string& line) {
    if (!logDecided) {
        if (earlyLines.size() < kEarlyLines) earlyLines.push_back(line);
        return;
    }
    if (!logOn || !OpenLogFile()) return;
    char stamp[32];
    const int n = std::snprintf(stamp, sizeof stamp, "%8lld: ", static_cast<long long>(Millis()));
    // One write a line: lines of two copies appending to the same file never interleave.
    const std::string text = std::string(stamp, size_t(n)) + line + "\n";
    [[maybe_unused]] ssize_t written = write(logFile.fd, text.data(), text.size());
}

}  // namespace Platform

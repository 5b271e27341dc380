// Where the settings and the log live. A copy of the game in a folder of its own keeps them
// beside the executable, as it always has; an installed copy cannot write there and follows
// the XDG base directory rules instead, like any other program of the user's.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Platform.h"

namespace Platform {

namespace {

// XDG asks for a relative path in these variables to be ignored, as if it were unset.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? v : "";
}

std::string Home() {
    std::string home = AbsoluteEnv("HOME");
    if (home.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            home = pw->pw_dir;
    return home;
}

// An installed copy keeps its settings with the user's: root may be able to write /usr/games,
// but that is still no place for one user's settings.
bool Portable() {
    return !IsInstalled() && access(ExecutableDir().c_str(), W_OK | X_OK) == 0;
}

// The base folder from `variable`, or HOME plus `fallback`; our own folder inside it. Without
// any home at all there is nowhere better than the executable's folder.
std::string UserDir(const char* variable, const char* fallback) {
    std::string base = AbsoluteEnv(variable);
    if (base.empty()) {
        std::string home = Home();
        if (home.empty()) return ExecutableDir();
        base = home + fallback;
    }
    if (base.back() != '/') base += '/';
    return base + kInstallName + "/";
}

}  // namespace

bool IsInstalled() {
    struct stat st;
    return stat((ExecutableDir() + "../share/" + kInstallName + "/Resource").c_str(), &st) == 0;
}

std::string MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && v[0]) return v;
    return "";
}

std::string SettingsDir() {
    return Portable() ? ExecutableDir() : UserDir("XDG_CONFIG_HOME", "/.config");
}

std::string LogDir() {
    return Portable() ? ExecutableDir() : UserDir("XDG_STATE_HOME", "/.local/state");
}

bool MakeFolders(const std::string& dir) {
    std::string path = dir.empty() || dir.back() != '/' ? dir + "/" : dir;
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace Platform

// Reading, replacing and probing files. The settings file and every resource pass through here,
// so that a FIFO, a device or a file of gigabytes can neither block the game nor fill its memory,
// and saving the settings changes nothing of the file but its text.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "Platform.h"

namespace Platform {

namespace {

constexpr int kMaxLinks = 40;              // the kernel's own limit on links in a row
constexpr size_t kChunkBytes = 64 * 1024;  // one read() at a time
constexpr const char* kTemporarySuffix = ".tmp";

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);  // "" for a bare name: the current folder
}

// Opens path for reading when it is a regular file of at most maxBytes. Never blocks: the
// kind is looked at before opening (opening a device can do things of its own) and again on
// what was opened, in case the name was changed in between.
FileStatus OpenRegular(const std::string& path, size_t maxBytes, int& fd, size_t& size) {
    fd = -1;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileStatus::Missing : FileStatus::ReadError;
    if (!S_ISREG(st.st_mode)) return FileStatus::NotRegular;
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FileStatus::Missing : FileStatus::ReadError;
    FileStatus status = FileStatus::Ok;
    if (fstat(fd, &st) != 0)
        status = FileStatus::ReadError;
    else if (!S_ISREG(st.st_mode))
        status = FileStatus::NotRegular;
    else if (uint64_t(st.st_size) > maxBytes)
        status = FileStatus::TooLarge;
    if (status != FileStatus::Ok) {
        close(fd);
        fd = -1;
        return status;
    }
    size = size_t(st.st_size);
    return status;
}

// The file a path finally names, following symbolic links one by one; a link to nothing gives
// the path it points at. "" when the links go round in circles.
std::string FollowLinks(const std::string& path) {
    std::string p = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) return "";
        target.resize(size_t(n));
        p = target[0] == '/' ? target : FolderOf(p) + target;
    }
    return "";
}

// access(W_OK), except that root, whom access() always lets write, also respects a mode
// without any write bit: a file made read-only stays unchanged whoever runs the game.
bool MayWrite(const std::string& path, const struct stat& st) {
    if (access(path.c_str(), W_OK) != 0) return false;
    return geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

}  // namespace

const char* Describe(FileStatus status) {
    switch (status) {
        case FileStatus::Ok:
            return "read";
        case FileStatus::Missing:
            return "missing";
        case FileStatus::NotRegular:
            return "not a regular file";
        case FileStatus::TooLarge:
            return "too large";
        case FileStatus::ReadError:
            return "could not be read";
    }
    return "?";
}

FileStatus ReadFile(const std::string& path, size_t maxBytes, std::string& out) {
    out.clear();
    int fd;
    size_t size;
    FileStatus status = OpenRegular(path, maxBytes, fd, size);
    if (status != FileStatus::Ok) return status;
    const size_t failAt = GetHooks().readFailsAt ? GetHooks().readFailsAt(path) : SIZE_MAX;
    out.reserve(size);
    std::string chunk(kChunkBytes, '\0');
    for (;;) {
        if (out.size() >= failAt) {
            status = FileStatus::ReadError;
            break;
        }
        // One byte beyond the limit tells a file that grew since it was measured.
        size_t want = std::min({kChunkBytes, maxBytes + 1 - out.size(), failAt - out.size()});
        ssize_t n = read(fd, chunk.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = FileStatus::ReadError;
            break;
        }
        if (n == 0) break;
        out.append(chunk.data(), size_t(n));
        if (out.size() > maxBytes) {
            status = FileStatus::TooLarge;
            out.clear();
            break;
        }
    }
    close(fd);
    // A file that ends before the size it had when opened is not all there.
    if (status == FileStatus::Ok && out.size() < size) status = FileStatus::ReadError;
    return status;
}

FileStatus CheckFile(const std::string& path, size_t maxBytes) {
    int fd;
    size_t size;
    FileStatus status = OpenRegular(path, maxBytes, fd, size);
    if (fd >= 0) close(fd);
    return status;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentDir() {
    std::string dir(4096, '\0');
    if (!getcwd(dir.data(), dir.size())) return "./";
    dir.resize(dir.find('\0'));
    return dir == "/" ? dir : dir + "/";
}

namespace {

// Opens the temporary file of a save and locks it for as long as it stays open. -1 when it
// exists already, held or left behind by another copy of the game.
int CreateLockedTemporary(const std::string& temp, mode_t mode) {
    // Made with the file's own mode at once: a private file never has a readable copy, not
    // even for the moment a save is interrupted.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    // A copy that removes stale temporaries may have taken the lock between our creation and
    // this flock, and removed the file: then this name is no longer ours.
    struct stat mine, named;
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &mine) != 0 || lstat(temp.c_str(), &named) != 0 ||
        mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text) {
    const std::string target = FollowLinks(path);
    if (target.empty()) return false;
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || !MayWrite(target, st))) return false;
    // One temporary name per file: an interrupted save leaves at most this one behind, and a
    // second game saving at the same moment fails here instead of mixing its text into ours.
    const std::string temp = target + kTemporarySuffix;
    const mode_t mode = exists ? st.st_mode & 07777 : 0666;
    int fd = CreateLockedTemporary(temp, mode);
    if (fd < 0 && errno == EEXIST) {  // perhaps a leftover of a copy that was killed
        RemoveStaleTemporary(path);
        fd = CreateLockedTemporary(temp, mode);
    }
    if (fd < 0) return false;
    const size_t half = text.size() / 2;
    bool ok = WriteAll(fd, text.substr(0, half));
    if (ok && GetHooks().savingHalfway) GetHooks().savingHalfway(temp);
    ok = ok && WriteAll(fd, text.substr(half));
    if (exists) {
        // The new file takes the old one's place, so it takes its owner and mode too (a failed
        // change of owner leaves ours: only root may give a file away).
        [[maybe_unused]] int owned = fchown(fd, st.st_uid, st.st_gid);
        ok = ok && fchmod(fd, mode) == 0;
    }
    ok = ok && fsync(fd) == 0;
    // Renamed while still locked: nobody else removes or replaces the name meanwhile.
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    close(fd);
    if (!ok) return false;
    // The rename itself reaches the disk with its folder.
    std::string folder = FolderOf(target);
    int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

void RemoveStaleTemporary(const std::string& path) {
    const std::string target = FollowLinks(path);
    if (target.empty()) return;
    const std::string temp = target + kTemporarySuffix;
    int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A temporary takes the settings file's mode, which may let its owner write but not read;
    // any open file can be locked.
    if (fd < 0 && errno == EACCES)
        fd = open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    // Its writer holds the lock until the rename; a lock we get means nobody writes it. And
    // only the file we locked is removed, not one made under the name since we opened it.
    struct stat locked, named;
    if (fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(temp.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino)
        unlink(temp.c_str());
    close(fd);
}

std::vector<std::string> ListFiles(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
        struct stat st;
        if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

void Warn(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    Log(line);
}

}  // namespace Platform

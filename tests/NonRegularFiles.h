#pragma once
// Files that the game must not read, or not read in full, planted where a settings or resource
// file is expected.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace NonRegularFiles {

enum class Kind {
    Fifo,           ///< a named pipe nobody writes to: reading it waits for ever
    LinkToDevZero,  ///< a symbolic link to /dev/zero: reading it never ends
    Folder,
    SparseOver,  ///< `start`, then a hole up to one byte more than the limit
    SparseAt,    ///< `start`, then a hole up to the limit exactly
};

inline const char* Name(Kind kind) {
    const char* names[] = {"FIFO", "link to /dev/zero", "folder", "sparse, over the limit",
                           "sparse, at the limit"};
    return names[int(kind)];
}

/// Makes a file of `kind` at path, where nothing may be yet. false when it could not be made.
inline bool Make(Kind kind, const std::string& path, const std::string& start, uintmax_t limit) {
    namespace fs = std::filesystem;
    std::error_code ec;
    switch (kind) {
        case Kind::Fifo:
            return mkfifo(path.c_str(), 0644) == 0;
        case Kind::LinkToDevZero:
            fs::create_symlink("/dev/zero", path, ec);
            return !ec;
        case Kind::Folder:
            return fs::create_directory(path, ec);
        case Kind::SparseOver:
        case Kind::SparseAt:
            std::ofstream(path, std::ios::binary) << start;
            fs::resize_file(path, kind == Kind::SparseOver ? limit + 1 : limit, ec);
            return !ec;
    }
    return false;
}

}  // namespace NonRegularFiles

#include "RcLoader.h"

#include <cstdio>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "platform/Platform.h"

namespace Framework::Rc {

namespace {

// Whether anything is at `path` (a file of any size, a folder, a device...): whether a load
// found it, whatever became of reading it.
bool There(const std::string& path) {
    return Platform::CheckFile(path, RcLoader::kMaxResourceBytes) != Platform::FileStatus::Missing;
}

}  // namespace

RcLoader& RcLoader::GetInstance() {
    static RcLoader instance;
    return instance;
}

RcLoader::~RcLoader() = default;

void RcLoader::Reset() {
    *this = RcLoader();
}

int32_t RcLoader::LoadNextImage() {
    hasError = false;
    errorFileName[0] = '\0';
    if (!imageTable || nextImage >= imageCount) return -1;
    const ImageEntry& row = imageTable[nextImage];
    if (!LoadDividedImage(row.cells, row.name, row.xNum, row.yNum, row.width, row.height)) {
        // The last file tried that is there: the .img, else a .bmp that could not be read.
        // With neither there, the .img, as the box has always said.
        const std::string base = ResourceDir() + "/image/" + row.name;
        const bool bmpAlone = !There(base + ".img") && There(base + ".bmp");
        Fail((std::string(row.name) + (bmpAlone ? ".bmp" : ".img")).c_str());
        return -1;
    }
    for (int32_t i = 0; i < row.xNum * row.yNum; ++i) {
        row.cells[i].width = row.width;
        row.cells[i].height = row.height;
    }
    // The title's emblem is the game's icon, in the window as on the desktop.
    if (row.cells == title2) Platform::SetWindowIcon(title2[0].handle);
    return ++nextImage;
}

int32_t RcLoader::LoadNextSound(SoundEntry* table, int32_t count, int32_t& next) {
    hasError = false;
    errorFileName[0] = '\0';
    if (!table || next >= count) return -1;
    const SoundEntry& row = table[next];
    int32_t handle = LoadSound(row.fileName, row.kind);
    row.sound->handle = handle;
    row.sound->kind = row.kind;
    if (handle == -1) {
        Fail(row.fileName);
        return -1;
    }
    return ++next;
}

int32_t RcLoader::LoadNextSe() {
    return LoadNextSound(seTable, seCount, nextSe);
}
int32_t RcLoader::LoadNextBgm() {
    return LoadNextSound(bgmTable, bgmCount, nextBgm);
}

void RcLoader::Fail(const char* fileName) {
    hasError = true;
    std::snprintf(errorFileName, sizeof errorFileName, "%s", fileName);
    std::string line = std::string(fileName) + " could not be loaded; Resource folders tried:";
    for (size_t i = 0; i < foldersTried.size(); ++i) line += (i ? ", " : " ") + foldersTried[i];
    line += Platform::IsFolder(resourceDir)
                ? " (" +
                      (resourceDir[0] == '/' ? resourceDir : Platform::CurrentDir() + resourceDir) +
                      " is used)"
                : " (none exists)";
    Platform::Warn(line);
}

namespace {

// The first file of the catalogue that `folder` lacks in every form the loader accepts, or ""
// when it holds them all. Only whether each is there is looked at, not what it holds: a spoilt
// file is still reported by the load that reads it.
std::string FirstMissing(const std::string& folder) {
    for (const ImageEntry& row : imageCatalogue) {
        const std::string base = folder + "/image/" + row.name;
        if (!There(base + ".bmp") && !There(base + ".img")) return std::string(row.name) + ".img";
    }
    for (const SoundEntry& row : seCatalogue)
        if (!There(folder + "/sound/" + row.fileName)) return row.fileName;
    for (const SoundEntry& row : bgmCatalogue)
        if (!There(folder + "/sound/" + row.fileName)) return row.fileName;
    return "";
}

}  // namespace

const std::string& RcLoader::ResourceDir() {
    if (!resourceDir.empty()) return resourceDir;
    // The current folder first, as always; then where a game started from elsewhere (a
    // launcher, a shell in another folder, an installed copy) keeps its files. A folder that
    // lacks some of the files (a stray "Resource" in the home folder a menu starts us in) is
    // passed over; when every one does, the first that exists is used, and its loads fail
    // naming the file as usual.
    const std::string exe = Platform::ExecutableDir();
    const std::string candidates[] = {"Resource", exe + "Resource", exe + "../Resource",
                                      exe + "../share/" + Platform::kInstallName + "/Resource"};
    std::string firstFolder;
    for (const std::string& folder : candidates) {
        const std::string absolute = folder[0] == '/' ? folder : Platform::CurrentDir() + folder;
        foldersTried.push_back(absolute);
        if (!Platform::IsFolder(folder)) continue;
        const std::string missing = FirstMissing(folder);
        if (missing.empty()) return resourceDir = folder;
        Platform::Log(absolute + " passed over: it has no " + missing);
        if (firstFolder.empty()) firstFolder = folder;
    }
    return resourceDir = firstFolder.empty() ? candidates[0] : firstFolder;
}

namespace {

// Reads a resource file, saying why when it exists but is not read.
bool ReadResource(const std::string& path, std::string& bytes) {
    Platform::FileStatus status = Platform::ReadFile(path, RcLoader::kMaxResourceBytes, bytes);
    if (status != Platform::FileStatus::Ok && status != Platform::FileStatus::Missing)
        Platform::Warn(path + ": " + Platform::Describe(status));
    return status == Platform::FileStatus::Ok;
}

}  // namespace

bool RcLoader::LoadDividedImage(Graphic* cells, const char* name, int32_t xNum, int32_t yNum,
                                int32_t width, int32_t height) {
    const int32_t n = xNum * yNum;
    if (n <= 0) return false;
    const std::string base = GetInstance().ResourceDir() + "/image/" + name;
    std::vector<int> handles(size_t(n), 0);
    std::string bytes;
    // The .bmp as it is; else the .img as it is (it may hold a plain picture); else inverted.
    bool ok = (ReadResource(base + ".bmp", bytes) &&
               Platform::LoadImageCells(bytes.data(), bytes.size(), xNum, yNum, width, height,
                                        handles.data()) == 0);
    if (!ok) {
        if (!ReadResource(base + ".img", bytes)) return false;
        if (Platform::LoadImageCells(bytes.data(), bytes.size(), xNum, yNum, width, height,
                                     handles.data()) != 0)
            return LoadImgBytes(std::move(bytes), cells, xNum, yNum, width, height);
    }
    for (int32_t i = 0; i < n; ++i) cells[i].handle = handles[size_t(i)];
    return true;
}

bool RcLoader::LoadImgBytes(std::string data, Graphic* cells, int32_t xNum, int32_t yNum,
                            int32_t width, int32_t height) {
    const int32_t n = xNum * yNum;
    if (n <= 0 || data.size() < 2) return false;
    // Every byte inverted, and the first two bytes not to be trusted.
    for (char& b : data) b = char(255 - static_cast<unsigned char>(b));
    data[0] = 'B';
    data[1] = 'M';
    std::vector<int> handles(size_t(n), 0);
    if (Platform::LoadImageCells(data.data(), data.size(), xNum, yNum, width, height,
                                 handles.data()) != 0)
        return false;
    for (int32_t i = 0; i < n; ++i) cells[i].handle = handles[size_t(i)];
    return true;
}

int32_t RcLoader::LoadSound(const char* fileName, int32_t kind) {
    if (kind != kSoundEffect && kind != kMidiMusic) return 0;
    const std::string path = GetInstance().ResourceDir() + "/sound/" + fileName;
    // The mixer reads the file itself; it gets only a regular file of a sane size.
    Platform::FileStatus status = Platform::CheckFile(path, kMaxResourceBytes);
    if (status != Platform::FileStatus::Ok) {
        if (status != Platform::FileStatus::Missing)
            Platform::Warn(path + ": " + Platform::Describe(status));
        return -1;
    }
    if (kind == kSoundEffect) {
        int32_t handle = Platform::LoadSound(path.c_str(), 3);
        if (handle != -1) Platform::SetSoundVolume(handle, Application::GetInstance().seVolume);
        return handle;
    }
    return Platform::LoadMusic(path.c_str());
}

}  // namespace Framework::Rc

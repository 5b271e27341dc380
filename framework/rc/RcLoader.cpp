#include "RcLoader.h"

#include <cstdio>
#include <vector>

#include "framework/Application.h"
#include "platform/Platform.h"

namespace Framework::Rc {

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
        hasError = true;
        std::snprintf(errorFileName, sizeof errorFileName, "%s.img", row.name);
        return -1;
    }
    for (int32_t i = 0; i < row.xNum * row.yNum; ++i) {
        row.cells[i].width = row.width;
        row.cells[i].height = row.height;
    }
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
        hasError = true;
        std::snprintf(errorFileName, sizeof errorFileName, "%s", row.fileName);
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

bool RcLoader::LoadDividedImage(Graphic* cells, const char* name, int32_t xNum, int32_t yNum,
                                int32_t width, int32_t height) {
    const int32_t n = xNum * yNum;
    std::vector<int> handles(size_t(n > 0 ? n : 0));
    if (n <= 0) return false;
    std::string bmp = std::string("Resource/image/") + name + ".bmp";
    std::string img = std::string("Resource/image/") + name + ".img";
    bool ok = Platform::LoadImageCellsFromFile(bmp.c_str(), xNum, yNum, width, height,
                                               handles.data()) == 0 ||
              Platform::LoadImageCellsFromFile(img.c_str(), xNum, yNum, width, height,
                                               handles.data()) == 0;
    if (!ok) {
        FILE* f = std::fopen(img.c_str(), "rb");
        if (!f) return false;
        std::vector<unsigned char> data;
        unsigned char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + got);
        std::fclose(f);
        return LoadImgBytes(std::move(data), cells, xNum, yNum, width, height);
    }
    for (int32_t i = 0; i < n; ++i) cells[i].handle = handles[size_t(i)];
    return true;
}

bool RcLoader::LoadImgBytes(std::vector<unsigned char> data, Graphic* cells, int32_t xNum, int32_t yNum,
                            int32_t width, int32_t height) {
    const int32_t n = xNum * yNum;
    if (n <= 0 || data.size() < 2) return false;
    // Every byte inverted, and the first two bytes not to be trusted.
    for (unsigned char& b : data) b = static_cast<unsigned char>(255 - b);
    data[0] = 'B';
    data[1] = 'M';
    std::vector<int> handles(size_t(n), 0);
    if (Platform::LoadImageCells(data.data(), data.size(), xNum, yNum, width, height, handles.data()) != 0)
        return false;
    for (int32_t i = 0; i < n; ++i) cells[i].handle = handles[size_t(i)];
    return true;
}

int32_t RcLoader::LoadSound(const char* fileName, int32_t kind) {
    std::string path = std::string("Resource/sound/") + fileName;
    if (kind == 1) {
        int32_t handle = Platform::LoadSound(path.c_str(), 3);
        if (handle != -1) Platform::SetSoundVolume(handle, Application::GetInstance().seVolume);
        return handle;
    }
    if (kind == 2) return Platform::LoadMusic(path.c_str());
    return 0;
}

}  // namespace Framework::Rc

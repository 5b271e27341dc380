#pragma once
// Loads the catalogue one row at a time, so that the loading screen can show its progress.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Resources.h"

namespace Framework::Rc {

class RcLoader {
  public:
    static RcLoader& GetInstance();
    virtual ~RcLoader();

    /// Each loads the next row of its table. Returns the rows loaded so far, or -1 when the
    /// table is not set, is finished (hasError stays clear) or the row failed (hasError set).
    /// A failed row's errorFileName is the file that was there and could not be read: for a
    /// picture its .img (tried last), else its .bmp, and the .img when neither is there.
    int32_t LoadNextImage();
    int32_t LoadNextSe();
    int32_t LoadNextBgm();

    /// Loads Resource/image/<name>.bmp, or else <name>.img (a BMP stored with every byte
    /// inverted), cut into xNum * yNum cells of width x height; handles into cells[0..n-1].
    /// A file that is not regular or holds more than kMaxResourceBytes is not read.
    static bool LoadDividedImage(Graphic* cells, const char* name, int32_t xNum, int32_t yNum,
                                 int32_t width, int32_t height);
    /// Loads the bytes of an .img file: every byte inverted, the first two taken as "BM".
    static bool LoadImgBytes(std::string bytes, Graphic* cells, int32_t xNum, int32_t yNum,
                             int32_t width, int32_t height);
    /// Loads Resource/sound/<fileName>: kSoundEffect a sound with 3 buffers at seVolume,
    /// kMidiMusic a tune. Returns the handle, -1 on failure (also for a file that is not regular
    /// or holds more than kMaxResourceBytes), 0 for any other kind.
    static int32_t LoadSound(const char* fileName, int32_t kind);

    /// The largest picture, sound or tune file that is read: far beyond any of ours, and small
    /// enough that a wrong file can never fill the memory.
    static constexpr size_t kMaxResourceBytes = size_t(64) << 20;

    /// The Resource folder the files are loaded from, found on first use: the first of
    /// "Resource" in the current folder, the one beside the executable, the one in the folder
    /// above it and the installed copy in <executable's folder>/../share/tabletop-sumo/ that
    /// holds every file of the catalogue (in one of its forms); each folder passed over for
    /// lacking one is named in the log. When none holds them all, the first that exists (else
    /// "Resource" in the current folder), so that the loads fail naming the file as usual.
    const std::string& ResourceDir();

    /// Back to the state of a fresh loader (tables unset, nothing loaded, no folder chosen).
    void Reset();

    ImageEntry* imageTable = nullptr;
    SoundEntry* seTable = nullptr;
    SoundEntry* bgmTable = nullptr;
    int32_t imageCount = 0;
    int32_t seCount = 0;
    int32_t bgmCount = 0;
    int32_t nextImage = 0;
    int32_t nextSe = 0;
    int32_t nextBgm = 0;
    bool hasError = false;
    char errorFileName[260] = {};

  private:
    RcLoader() = default;
    int32_t LoadNextSound(SoundEntry* table, int32_t count, int32_t& next);
    /// Sets hasError and errorFileName and says on standard error and in the log which folders
    /// were searched, since the message box names the file alone.
    void Fail(const char* fileName);

    std::string resourceDir;
    std::vector<std::string> foldersTried;  ///< by ResourceDir(), in order, as absolute paths
};

}  // namespace Framework::Rc

#pragma once
// The resource catalogue: every picture, sound effect and tune the game reads at start-up, and
// the globals that receive their handles.

#include <cstdint>

namespace Framework::Rc {

/// One cell of a divided image.
struct Graphic {
    int32_t handle = 0;  ///< 0 before loading
    int32_t width = 0;   ///< cell size in pixels
    int32_t height = 0;
};

/// What a sound handle is, and so how it is played and stopped.
constexpr int32_t kNoSound = 0;      ///< no handle: nothing loaded, or no music playing
constexpr int32_t kSoundEffect = 1;  ///< a WAV sound handle, played through the sound mixer
constexpr int32_t kMidiMusic = 2;    ///< a MIDI music handle

/// One sound effect or tune.
struct Sound {
    int32_t handle = 0;       ///< 0 before loading, -1 after a failed load
    int32_t kind = kNoSound;  ///< kSoundEffect or kMidiMusic, set by the loader
};

struct ImageEntry {
    Graphic* cells;    ///< receives xNum * yNum cells, row by row
    const char* name;  ///< file name without folder or extension
    int32_t xNum, yNum, width, height;
};

struct SoundEntry {
    Sound* sound;
    const char* fileName;  ///< with extension, without folder
    int32_t kind;          ///< kSoundEffect or kMidiMusic
};

extern Graphic back1[1], back2[1], title1[1], title2[1], title3[2], roof[1], rooftassel[2],
    stage[1], player[32], cushion[8], referee[1];
extern Sound hit16, hit30, fall00, amepato;

extern ImageEntry imageCatalogue[11];
extern SoundEntry seCatalogue[3];
extern SoundEntry bgmCatalogue[1];

}  // namespace Framework::Rc

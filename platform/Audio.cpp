// Sound effects (WAV, several playback buffers each) and looping MIDI music through FluidSynth.
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Internal.h"

namespace Platform {

namespace {

// Debian's General MIDI soundfont. SDL_mixer ignores SDL_SOUNDFONTS while its own default
// exists, so the file is named to it explicitly.
const char* const kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct SoundData {
    Mix_Chunk* chunk = nullptr;  // null without an audio device
    int firstChannel = 0;
    int buffers = 1;
    int next = 0;
};

struct Audio {
    bool open = false;
    std::vector<SoundData> sounds;   // handle = index + 1
    std::vector<Mix_Music*> musics;  // handle = index + 1; entries null without a device
    int channels = 0;
    int playingMusic = -1;
    int musicVolume = 255;
} audio;

int ToMixVolume(int v) {
    return std::clamp(v, 0, 255) * MIX_MAX_VOLUME / 255;
}

}  // namespace

namespace Internal {

void OpenAudio() {
    CloseAudio();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log(std::string("audio: ") + SDL_GetError() + "; playing silently");
        return;
    }
    Mix_Init(MIX_INIT_MID);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        Log(std::string("audio device: ") + Mix_GetError() + "; playing silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_SetSoundFonts(kSoundFont);
    Mix_AllocateChannels(0);
    Mix_VolumeMusic(ToMixVolume(audio.musicVolume));
    audio.open = true;
}

void CloseAudio() {
    if (audio.open) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
    }
    for (SoundData& s : audio.sounds)
        if (s.chunk) Mix_FreeChunk(s.chunk);
    for (Mix_Music* m : audio.musics)
        if (m) Mix_FreeMusic(m);
    audio.sounds.clear();
    audio.musics.clear();
    audio.channels = 0;
    audio.playingMusic = -1;
    if (audio.open) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    audio.open = false;
}

}  // namespace Internal

int LoadSound(const char* path, int buffers) {
    if (!Internal::IsRegularFile(path)) return -1;
    SoundData s;
    s.buffers = std::max(1, buffers);
    if (audio.open) {
        s.chunk = Mix_LoadWAV(path);
        if (!s.chunk) return -1;
        s.firstChannel = audio.channels;
        audio.channels += s.buffers;
        Mix_AllocateChannels(audio.channels);
    } else {
        // No device to play on, but a broken file is still a broken file.
        SDL_AudioSpec format;
        Uint8* data = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV(path, &format, &data, &length)) return -1;
        SDL_FreeWAV(data);
    }
    audio.sounds.push_back(s);
    return int(audio.sounds.size());
}

void PlaySound(int handle, bool loop) {
    if (Observer* o = GetHooks().observer) o->OnPlaySound(handle, loop);
    if (handle < 1 || size_t(handle) > audio.sounds.size()) return;
    SoundData& s = audio.sounds[size_t(handle) - 1];
    if (!s.chunk) return;
    int channel = s.firstChannel + s.next;
    s.next = (s.next + 1) % s.buffers;
    Mix_PlayChannel(channel, s.chunk, loop ? -1 : 0);  // restarts a buffer still playing
}

void StopSound(int handle) {
    if (Observer* o = GetHooks().observer) o->OnStopSound(handle);
    if (handle < 1 || size_t(handle) > audio.sounds.size()) return;
    const SoundData& s = audio.sounds[size_t(handle) - 1];
    if (!s.chunk) return;
    for (int i = 0; i < s.buffers; ++i) Mix_HaltChannel(s.firstChannel + i);
}

void SetSoundVolume(int handle, int volume) {
    if (handle < 1 || size_t(handle) > audio.sounds.size()) return;
    if (Mix_Chunk* c = audio.sounds[size_t(handle) - 1].chunk)
        Mix_VolumeChunk(c, ToMixVolume(volume));
}

int LoadMusic(const char* path) {
    if (!Internal::IsRegularFile(path)) return -1;
    Mix_Music* music = nullptr;
    if (audio.open) {
        music = Mix_LoadMUS(path);
        if (!music) return -1;
    } else {
        size_t size = 0;
        void* data = SDL_LoadFile(path, &size);
        bool ok = data && size >= 14 && std::memcmp(data, "MThd", 4) == 0;
        SDL_free(data);
        if (!ok) return -1;
    }
    audio.musics.push_back(music);
    return int(audio.musics.size());
}

void PlayMusic(int handle) {
    if (Observer* o = GetHooks().observer) o->OnPlayMusic(handle);
    if (handle < 1 || size_t(handle) > audio.musics.size()) return;
    if (Mix_Music* m = audio.musics[size_t(handle) - 1]) {
        Mix_PlayMusic(m, -1);
        audio.playingMusic = handle;
    }
}

void StopMusic(int handle) {
    if (Observer* o = GetHooks().observer) o->OnStopMusic(handle);
    if (audio.open && audio.playingMusic == handle) {
        Mix_HaltMusic();
        audio.playingMusic = -1;
    }
}

void SetMusicVolume(int volume) {
    audio.musicVolume = volume;
    if (audio.open) Mix_VolumeMusic(ToMixVolume(volume));
}

}  // namespace Platform

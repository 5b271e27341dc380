// Sound effects (WAV, several playback buffers each) and looping MIDI music through FluidSynth,
// mixed with headroom and limited below full scale.
#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "Internal.h"

namespace Platform {

namespace {

// General MIDI soundfonts, the first one present is used: Debian's (the package list installs
// timgm6mb-soundfont), the system's chosen default, and the one SDL_mixer itself guesses.
const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                   "/usr/share/sounds/sf2/default-GM.sf2",
                                   "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
// SDL_mixer's own variable, a list separated by ':' or ';'. When it is set, it is the only place
// looked at, so that a user (or a test) can point the game at another soundfont or at none.
const char* const kSoundFontVariable = "SDL_SOUNDFONTS";

// The mixer's thread runs the synthesiser with the audio device locked, and every mixer call
// below that takes the lock waits for it. Each finished mix stamps the time; while the stamp is
// older than this, the thread is taken for stuck and those calls are skipped (so quitting never
// waits on it).
constexpr uint64_t kStuckMixerMs = 500;
std::atomic<uint64_t> lastMixMs{0};

struct SoundData {
    Mix_Chunk* chunk = nullptr;  // null without an audio device
    int firstChannel = 0;
    int buffers = 1;
    int next = 0;
};

struct MusicData {
    Mix_Music* music = nullptr;  // null without an audio device or a soundfont: silent
    void* bytes = nullptr;       // the file, which the mixer may read for as long as it plays
};

struct Audio {
    bool open = false;
    std::string soundFont;          // empty: none found, the music stays silent
    std::vector<SoundData> sounds;  // handle = index + 1
    std::vector<MusicData> musics;  // handle = index + 1
    int channels = 0;
    int playingMusic = -1;
    int musicVolume = 255;
} audio;

// --- What the sound libraries say -------------------------------------------------------------
// The synthesiser (inside the mixer) and the ALSA library print to the terminal by default: eight
// lines when there is no sound card, and a warning for every note a hostile tune asks too much
// of, by the million. Their lines go to our log instead, a few a second at most, then a count.
// The synthesiser speaks from the mixer's thread: lines wait here, under a lock, for the main
// thread to write them (FlushLibraryLog).

constexpr int kLibraryLinesPerSecond = 3;

struct LibraryLog {
    std::mutex lock;
    std::vector<std::string> lines;
    uint64_t windowStartMs = 0;
    int inWindow = 0;
    long leftOut = 0;
} libraryLog;

// The second that left lines out is over: one line says how many (under the lock).
void CountLeftOutLines() {
    if (libraryLog.leftOut == 0) return;
    libraryLog.lines.push_back("sound libraries: " + std::to_string(libraryLog.leftOut) +
                               " more lines left out");
    libraryLog.leftOut = 0;
}

void KeepLibraryLine(const char* library, const char* text) {
    std::string line = std::string(library) + ": " + (text ? text : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const uint64_t now = SDL_GetTicks64();
    std::lock_guard<std::mutex> hold(libraryLog.lock);
    if (now - libraryLog.windowStartMs >= 1000) {
        CountLeftOutLines();
        libraryLog.windowStartMs = now;
        libraryLog.inWindow = 0;
    }
    if (libraryLog.inWindow < kLibraryLinesPerSecond) {
        ++libraryLog.inWindow;
        libraryLog.lines.push_back(std::move(line));
    } else {
        ++libraryLog.leftOut;
    }
}

void SynthesiserLine(int, const char* message, void*) {
    KeepLibraryLine("synthesiser", message);
}

// ALSA's error handler type, as alsa/error.h has it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);

void AlsaLine(const char*, int, const char*, int, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    KeepLibraryLine("ALSA", text);
}

// Sends both libraries' lines our way. SDL loads the ALSA library only when it tries that
// driver; loading it first (the same library SDL then gets) lets us hand it our handler.
void RouteLibraryLogs() {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, SynthesiserLine, nullptr);
    static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(AlsaLine);
}

int ToMixVolume(int v) {
    return std::clamp(v, 0, 255) * MIX_MAX_VOLUME / 255;
}

// --- Headroom ------------------------------------------------------------------------------
// The mixer adds the tune and the effects playing in floating point, where a sum beyond full
// scale is still just a number (two strikes at once over the tune reach about 1.6 times full
// scale, +4 dBFS). Each finished mix is then brought down by kMixGain, so that the tune alone
// stays clear of the ceiling, and whatever would still pass kCeiling is limited: the gain drops
// at once to what keeps that sample under it, and comes back over about kReleaseMs. The sound
// card (or the format SDL converts to for it) never gets a sample at full scale.

constexpr float kMixGain = 0.794f;  // -2 dB
constexpr float kCeiling = 0.891f;  // -1 dBFS
constexpr float kReleaseMs = 150;

struct Limiter {
    int channels = 2;
    float gain = 1;     // the limiter's own, on top of kMixGain; 1 while nothing is limited
    float recover = 0;  // the part of the way back to 1 the gain goes at each sample frame
    std::function<void(const float*, size_t)> observer;  // the tests' (Hooks::mixed)

    void Start(int rate, int outChannels) {
        channels = std::max(1, outChannels);
        gain = 1;
        recover = 1 - std::exp(-1000.0f / (kReleaseMs * float(rate)));
        observer = GetHooks().mixed;
    }
    void Process(float* samples, size_t count) {
        for (size_t at = 0; at + size_t(channels) <= count; at += size_t(channels)) {
            float peak = 0;
            for (int c = 0; c < channels; ++c)
                peak = std::max(peak, std::fabs(samples[at + size_t(c)]) * kMixGain);
            gain += (1 - gain) * recover;
            if (peak * gain > kCeiling) gain = kCeiling / peak;
            for (int c = 0; c < channels; ++c) samples[at + size_t(c)] *= kMixGain * gain;
        }
        if (observer) observer(samples, count);
    }
} limiter;  // the mixer's thread only, once the device plays

void SDLCALL FinishMix(void*, Uint8* stream, int length) {
    limiter.Process(reinterpret_cast<float*>(stream), size_t(length) / sizeof(float));
    lastMixMs = SDL_GetTicks64();
}

/// The device is open and its thread has finished a mix lately.
bool MixerAnswers() {
    return audio.open && SDL_GetTicks64() - lastMixMs.load() < kStuckMixerMs;
}

// The first soundfont present, or "" when there is none; `lookedAt` names where it looked.
std::string FindSoundFont(std::string& lookedAt) {
    std::vector<std::string> paths;
    if (const char* list = SDL_getenv(kSoundFontVariable); list && *list) {
        lookedAt = std::string(kSoundFontVariable) + "=" + list;
        for (std::string rest = list; !rest.empty();) {
            const size_t end = rest.find_first_of(":;");
            paths.push_back(rest.substr(0, end));
            rest = end == std::string::npos ? "" : rest.substr(end + 1);
        }
    } else {
        for (const char* path : kSoundFonts) {
            lookedAt += (lookedAt.empty() ? "" : ", ") + std::string(path);
            paths.push_back(path);
        }
    }
    for (const std::string& path : paths)
        if (Internal::IsRegularFile(path.c_str())) return path;
    return "";
}

// --- Standard MIDI files -------------------------------------------------------------------
// SDL_mixer hands any file that starts with "MThd" to the synthesiser, whose player, when it
// cannot read the file (or the tune lasts no time at all), retries without end in the mixer's
// thread. So the tune is checked here first, the same way with and without a device, and
// everything that player refuses is refused here too.

uint32_t BigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// A variable-length quantity of at most four bytes at data[at], moving `at` past it.
bool ReadVarLength(const uint8_t* data, size_t size, size_t& at, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= size) return false;
        const uint8_t b = data[at++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

// Meta events whose length the player insists on: end of track, tempo, SMPTE offset, time
// and key signature.
bool MetaLengthFits(uint8_t type, uint32_t length) {
    switch (type) {
        case 0x2F:
            return length == 0;
        case 0x51:
            return length == 3;
        case 0x54:
            return length == 5;
        case 0x58:
            return length == 4;
        case 0x59:
            return length == 2;
        default:
            return true;
    }
}

// A tune asks the synthesiser for at most this many notes sounding at once: far more than any
// tune of ours, and well inside the voices it has (a note may take two), beyond which it warns
// for every note. And at most this many note events in all, so that the check stays small.
constexpr int kMaxNotesAtOnce = 64;
constexpr size_t kMaxNoteEvents = 100000;

/// A note starting or ending, as the check of polyphony needs it.
struct NoteEvent {
    int64_t tick;
    bool on;
    uint8_t channel, key;
};

// The length in ticks of one track's events up to its end-of-track event, or -1 when they do
// not parse, there is no such event, or the notes of all tracks so far pass kMaxNoteEvents
// (appended to `notes`).
int64_t TrackTicks(const uint8_t* data, size_t size, std::vector<NoteEvent>& notes) {
    int64_t ticks = 0;
    uint8_t running = 0;  // running status: the last channel message's status byte
    size_t at = 0;
    while (at < size) {
        uint32_t delta = 0;
        if (!ReadVarLength(data, size, at, delta) || at >= size) return -1;
        ticks += delta;
        uint8_t status = data[at];
        if (status & 0x80)
            ++at;
        else if (running)
            status = running;
        else
            return -1;
        if (status < 0xF0) {  // a channel message: one data byte for 0xC0 and 0xD0, else two
            running = status;
            const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
            for (int i = 0; i < dataBytes; ++i, ++at)
                if (at >= size || (data[at] & 0x80)) return -1;
            const uint8_t kind = status & 0xF0;
            if (kind == 0x80 || kind == 0x90) {  // a note on of velocity 0 ends the note
                if (notes.size() >= kMaxNoteEvents) return -1;
                notes.push_back({ticks, kind == 0x90 && data[at - 1] != 0, uint8_t(status & 0x0F),
                                 data[at - 2]});
            }
            continue;
        }
        // System exclusive (0xF0) or meta (0xFF); they cancel running status. The player
        // takes no other system message, not even the 0xF7 escape.
        running = 0;
        uint8_t type = 0;
        if (status == 0xFF) {
            if (at >= size) return -1;
            type = data[at++];
        } else if (status != 0xF0) {
            return -1;
        }
        uint32_t length = 0;
        if (!ReadVarLength(data, size, at, length) || length > size - at) return -1;
        at += length;
        if (status == 0xFF && !MetaLengthFits(type, length)) return -1;
        if (status == 0xFF && type == 0x2F) return ticks;
    }
    return -1;
}

// The most notes sounding at one moment, all tracks together. A note struck again before it
// ended counts twice, as the synthesiser gives it a second voice.
int MostNotesAtOnce(std::vector<NoteEvent>& notes) {
    // In time order, and at one tick the ends before the starts.
    std::stable_sort(notes.begin(), notes.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : !a.on && b.on;
    });
    std::vector<int> sounding(16 * 128, 0);
    int now = 0, most = 0;
    for (const NoteEvent& n : notes) {
        int& key = sounding[size_t(n.channel) * 128 + n.key];
        if (n.on) {
            ++key;
            most = std::max(most, ++now);
        } else if (key > 0) {
            --key;
            --now;
        }
    }
    return most;
}

bool IsPlayableMidi(const void* bytes, size_t size) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
    // The player reads a header of 6 bytes only, as every file of this kind has.
    if (BigEndian(data + 4, 4) != 6) return false;
    const uint32_t format = BigEndian(data + 8, 2);
    const uint32_t tracks = BigEndian(data + 10, 2);
    const uint32_t division = BigEndian(data + 12, 2);
    // SMPTE time (top bit set) is one the synthesiser does not implement.
    if (format > 2 || tracks == 0 || division == 0 || (division & 0x8000)) return false;
    uint32_t found = 0;
    int64_t longest = 0;
    std::vector<NoteEvent> notes;
    for (size_t at = 14; at < size;) {
        if (size - at < 8) return false;
        const uint32_t length = BigEndian(data + at + 4, 4);
        if (length > size - at - 8) return false;
        // The format lets a reader skip chunks of other kinds, but the player loses its way
        // on one (silently, for ever): only tracks.
        if (std::memcmp(data + at, "MTrk", 4) != 0) return false;
        const int64_t ticks = TrackTicks(data + at + 8, length, notes);
        if (ticks < 0) return false;
        longest = std::max(longest, ticks);
        ++found;
        at += 8 + size_t(length);
    }
    // A tune of no length at all would be looped without end.
    return found == tracks && longest > 0 && MostNotesAtOnce(notes) <= kMaxNotesAtOnce;
}

}  // namespace

namespace Internal {

void FlushLibraryLog(bool closing) {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(libraryLog.lock);
        // A flood goes on for many frames: its count waits for the end of its second, not
        // written at every frame.
        if (closing || SDL_GetTicks64() - libraryLog.windowStartMs >= 1000) CountLeftOutLines();
        lines.swap(libraryLog.lines);
    }
    for (const std::string& line : lines) Log(line);
}

void OpenAudio() {
    CloseAudio();
    RouteLibraryLogs();
    // The reason goes to the log with the libraries' own lines; the terminal gets one line.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Warn(std::string("audio: ") + SDL_GetError() + "; the game plays silently");
        FlushLibraryLog(true);
        return;
    }
    Mix_Init(MIX_INIT_MID);
    // Floating point, so that the mix has room above full scale until FinishMix() limits it.
    if (Mix_OpenAudio(44100, AUDIO_F32SYS, 2, 1024) != 0) {
        Warn(std::string("audio: no sound device (") + Mix_GetError() +
             "); the game plays silently");
        FlushLibraryLog(true);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    std::string lookedAt;
    audio.soundFont = FindSoundFont(lookedAt);
    if (audio.soundFont.empty())
        Log("music: no General MIDI soundfont (" + lookedAt + "); the tune plays silently");
    else
        Mix_SetSoundFonts(audio.soundFont.c_str());
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    limiter.Start(rate, channels);
    lastMixMs = SDL_GetTicks64();
    Mix_SetPostMix(FinishMix, nullptr);
    Mix_AllocateChannels(0);
    Mix_VolumeMusic(ToMixVolume(audio.musicVolume));
    audio.open = true;
}

int MixerSoundVolume(int handle) {
    if (handle < 1 || size_t(handle) > audio.sounds.size()) return -1;
    Mix_Chunk* c = audio.sounds[size_t(handle) - 1].chunk;
    return c ? Mix_VolumeChunk(c, -1) : -1;
}

void CloseAudio() {
    if (audio.open && !MixerAnswers()) {
        // Stopping or freeing anything would wait on the stuck thread for ever: the device
        // and what it holds are left to the end of the process.
        Log("audio: the mixer has stopped answering; left as it is");
    } else {
        if (audio.open) {
            Mix_HaltMusic();
            Mix_HaltChannel(-1);
        }
        for (SoundData& s : audio.sounds)
            if (s.chunk) Mix_FreeChunk(s.chunk);
        for (MusicData& m : audio.musics) {
            if (m.music) Mix_FreeMusic(m.music);
            SDL_free(m.bytes);
        }
        if (audio.open) {
            Mix_SetPostMix(nullptr, nullptr);
            limiter.observer = nullptr;
            Mix_CloseAudio();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    FlushLibraryLog(true);
    audio.sounds.clear();
    audio.musics.clear();
    audio.channels = 0;
    audio.playingMusic = -1;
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
    if (handle < 1 || size_t(handle) > audio.sounds.size() || !MixerAnswers()) return;
    SoundData& s = audio.sounds[size_t(handle) - 1];
    if (!s.chunk) return;
    int channel = s.firstChannel + s.next;
    s.next = (s.next + 1) % s.buffers;
    Mix_PlayChannel(channel, s.chunk, loop ? -1 : 0);  // restarts a buffer still playing
}

void StopSound(int handle) {
    if (Observer* o = GetHooks().observer) o->OnStopSound(handle);
    if (handle < 1 || size_t(handle) > audio.sounds.size() || !MixerAnswers()) return;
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
    size_t size = 0;
    void* bytes = SDL_LoadFile(path, &size);
    if (!IsPlayableMidi(bytes, size)) {
        SDL_free(bytes);
        return -1;
    }
    MusicData m;
    if (audio.open && !audio.soundFont.empty()) {
        m.music = Mix_LoadMUSType_RW(SDL_RWFromConstMem(bytes, int(size)), MUS_MID, 1);
        // A sound tune the synthesiser cannot take is no broken file: play on without it.
        if (!m.music) Log(std::string("music: ") + Mix_GetError() + "; the tune plays silently");
    }
    if (m.music)
        m.bytes = bytes;
    else
        SDL_free(bytes);
    audio.musics.push_back(m);
    return int(audio.musics.size());
}

void PlayMusic(int handle) {
    if (Observer* o = GetHooks().observer) o->OnPlayMusic(handle);
    if (handle < 1 || size_t(handle) > audio.musics.size() || !MixerAnswers()) return;
    if (Mix_Music* m = audio.musics[size_t(handle) - 1].music) {
        Mix_PlayMusic(m, -1);
        audio.playingMusic = handle;
    }
}

void StopMusic(int handle) {
    if (Observer* o = GetHooks().observer) o->OnStopMusic(handle);
    if (audio.playingMusic == handle && MixerAnswers()) {
        Mix_HaltMusic();
        audio.playingMusic = -1;
    }
}

void SetMusicVolume(int volume) {
    audio.musicVolume = volume;
    if (MixerAnswers()) Mix_VolumeMusic(ToMixVolume(volume));
}

}  // namespace Platform

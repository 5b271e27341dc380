// The MIDI writer (see Midi.h): delta times as variable-length numbers, big-endian chunks.
#include "Midi.h"

#include <algorithm>
#include <cstdio>

// Queues a note-on at start with order 1 and its velocity-0 note-off at start plus length with
// order 0, so a note ending where the same key restarts is released first.
void AddNote(std::vector<MidiEvent>& events, int ch, int key, int vel, uint32_t start,
             uint32_t length) {
    events.push_back({start, 1, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)}});
    events.push_back({start + length, 0, {uint8_t(0x80 | ch), uint8_t(key), 0}});
}

bool SaveMidi(std::vector<MidiEvent> events, int ppq, uint32_t usPerQuarter, uint32_t endTick,
              const std::string& path) {
    // The stable sort keeps events with equal tick and order in the order they were added.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> track;
    // Writes v as 7-bit groups, most significant first, with the high bit set on every byte but
    // the last: 200 becomes 0x81 0x48.
    auto vlq = [&](uint32_t v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = v & 0x7F;
        while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
        while (n) track.push_back(buf[--n]);
    };
    vlq(0);
    // Only the low 24 bits of usPerQuarter are written.
    track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16),
                               uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)});
    uint32_t now = 0;
    for (const MidiEvent& e : events) {
        // Deltas stay non-negative because the events are sorted.
        vlq(e.tick - now);
        now = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    vlq(endTick - now);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    // Header: chunk length 6, format 0, one track, then ppq in big-endian order.
    std::vector<uint8_t> file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(ppq >> 8), uint8_t(ppq & 255),
        'M', 'T', 'r', 'k'};
    uint32_t n = uint32_t(track.size());
    file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    file.insert(file.end(), track.begin(), track.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // A failed close also returns false, so a failed final flush is caught.
    return std::fclose(f) == 0 && ok;
}

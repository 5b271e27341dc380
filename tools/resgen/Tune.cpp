// The tune: a festive loop on the yo pentatonic scale, with drums on channel 10 and a bass line.
#include "Tune.h"

#include <string>
#include <vector>

#include "Midi.h"

bool WriteTune(const std::string& folder) {
    const int ppq = 480, eighth = ppq / 2;
    // Melody as scale degrees of D yo (D E G A B), 8 eighths a bar; 0 = rest, '-' holds.
    // Degrees: 1 D4, 2 E4, 3 G4, 4 A4, 5 B4, 6 D5, 7 E5, 8 G5.
    const char* phraseA[4] = {"66-5 4-3-", "4-56 5-4-", "3-45 4 3-2", "1-2-3---"};
    const char* phraseA2[4] = {"66-5 4-3-", "4-56 7-6-", "5-64 5-4-3", "2-3-1---"};
    const char* phraseB[4] = {"8-7- 6-7-", "6-54 5---", "4-56 7-86", "5-4-5---"};
    const char* phraseB2[4] = {"8-76 7-86", "5-64 5-3-", "4-32 3-4-", "1---1---"};
    const int degreeKey[9] = {0, 62, 64, 67, 69, 71, 74, 76, 79};
    std::vector<const char*> bars;
    for (auto* p : {phraseA, phraseA2, phraseB, phraseB2, phraseA, phraseA2, phraseB, phraseB2})
        for (int i = 0; i < 4; ++i) bars.push_back(p[i]);
    std::vector<MidiEvent> ev;
    // Programs: shakuhachi lead, shamisen counter-line, fretless bass.
    ev.push_back({0, 0, {0xC0, 77}});
    ev.push_back({0, 0, {0xC1, 106}});
    ev.push_back({0, 0, {0xC2, 33}});
    ev.push_back({0, 0, {0xB0, 7, 100}});
    ev.push_back({0, 0, {0xB1, 7, 80}});
    ev.push_back({0, 0, {0xB2, 7, 100}});
    ev.push_back({0, 0, {0xB9, 7, 110}});
    const uint32_t bar = uint32_t(8 * eighth);
    for (size_t b = 0; b < bars.size(); ++b) {
        std::string s;
        for (const char* p = bars[b]; *p; ++p)
            if (*p != ' ') s += *p;
        uint32_t t0 = uint32_t(b) * bar;
        for (size_t i = 0; i < s.size() && i < 8; ++i) {
            if (s[i] < '1' || s[i] > '8') continue;
            size_t len = 1;
            while (i + len < s.size() && i + len < 8 && s[i + len] == '-') ++len;
            int key = degreeKey[s[i] - '0'];
            AddNote(ev, 0, key, 96, t0 + uint32_t(i) * eighth, uint32_t(len) * eighth - 20);
            // The shamisen plucks the same note an octave down on the strong beats.
            if (i % 2 == 0) AddNote(ev, 1, key - 12, 70, t0 + uint32_t(i) * eighth, eighth - 40);
        }
        // Bass: root and fifth, changing with the phrase.
        const int roots[4] = {38, 43, 45, 38};
        int root = roots[b % 4];
        for (int q = 0; q < 4; ++q)
            AddNote(ev, 2, q % 2 ? root + 7 : root, 90, t0 + uint32_t(q) * 2 * eighth,
                    2 * eighth - 30);
        // Drums: big drum on beats 1 and 3, rim-like woodblock on the off-beats, a roll into
        // every fourth bar.
        for (int e = 0; e < 8; ++e) {
            uint32_t t = t0 + uint32_t(e) * eighth;
            if (e == 0 || e == 4) AddNote(ev, 9, 35, 120, t, eighth / 2);
            if (e == 6 && b % 2) AddNote(ev, 9, 35, 90, t, eighth / 2);
            if (e % 2 == 1) AddNote(ev, 9, 76, 70, t, eighth / 2);
            if (b % 4 == 3 && e >= 4) {
                AddNote(ev, 9, 45, 100, t, eighth / 4);
                AddNote(ev, 9, 41, 90, t + eighth / 2, eighth / 4);
            }
        }
    }
    // Tempo 132 bpm; the loop closes on the bar line, with no gap.
    return SaveMidi(ev, ppq, 60000000 / 132, uint32_t(bars.size()) * bar, folder + "/amepato.mid");
}

// The MIDI writer for the tune: the tune is composed as timed events, and this puts them in
// order and writes the one-track standard MIDI file the mixer plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MidiEvent {
    uint32_t tick;  // from the start of the tune
    int order;      // among events at the same tick, lower first: note-offs before note-ons
    std::vector<uint8_t> bytes;  // the channel message, status byte first
};

/// Adds a note on channel `ch` (0 to 15; 9 is the drums) from tick `start` for `length` ticks.
void AddNote(std::vector<MidiEvent>& events, int ch, int key, int vel, uint32_t start,
             uint32_t length);

/// Writes `events` in time order as a format-0 file of `ppq` ticks a quarter note, at a tempo
/// of `usPerQuarter` microseconds a quarter note. The track ends at `endTick`, which must not
/// come before the last event, so a looping tune closes on its bar line. False when the file
/// cannot be written.
bool SaveMidi(std::vector<MidiEvent> events, int ppq, uint32_t usPerQuarter, uint32_t endTick,
              const std::string& path);

#pragma once

namespace marrow
{
// A MIDI note: channel 1..16, note 0..127, velocity 1..127.
struct MidiNote
{
    int channel = 0;
    int note = 0;
    int velocity = 0;

    bool operator==(const MidiNote&) const = default;
};

// The note a sequencer step sends, as the pattern's MIDI file writes it: the
// instrument's note of the chosen note map on channel 10; a tom step played
// at a pitch of its own (melodic toms, `semitones` not 0) plays middle C plus
// the offset (at most two octaves up, 36 below two octaves down) on the
// tom's channel, 2, 3 or 4 for the engine slot. `velocity` has the accent
// applied already and is clamped to 1..127. The note is -1 when the
// instrument has no note in the map.
MidiNote stepNote(int slot, int velocity, int semitones, bool generalMidi) noexcept;
} // namespace marrow

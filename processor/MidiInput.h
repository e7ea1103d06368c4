#pragma once

#include <cstdint>

namespace marrow
{
// What one incoming MIDI message asks of the processor.
struct MidiInputAction
{
    enum class Kind
    {
        none,    // ignored: note-offs, velocity 0, unmapped notes, everything else
        trigger, // play `slot` with `velocity`, then retune a tom by `semitones` if not 0
        reset,   // controller 120, all sound off
        select,  // choose bank slot `slot` (program change, keyswitch)
    };

    Kind kind = Kind::none;
    int slot = -1; // engine slot
    int velocity = 0;
    int semitones = 0;

    bool operator==(const MidiInputAction&) const = default;
};

// The keyswitch notes: note n (0..15) chooses bank slot n. They lie below
// every note of both note maps (General MIDI's drums start at 27 in its
// second level, Tavro's maps at 35 and 36).
inline constexpr int lowestKeyswitch = 0;
inline constexpr int keyswitchCount = 16;

// Reads one complete MIDI message of `size` bytes (longer messages mean
// nothing here). A program change 0..15 on any channel chooses that bank
// slot (others mean nothing). With melodic toms on, note-ons on channels 2, 3
// and 4 play the tom of engine slot 2, 3 and 4 at the note's pitch around
// middle C (notes below 12 sit four octaves down, notes above 108 count as
// 108); with `keyswitches`, any other note-on of a keyswitch note chooses its
// slot; every other note-on plays the instrument of the chosen note map.
MidiInputAction interpretMidiInput(const std::uint8_t* data, int size, bool melodicToms, bool generalMidi,
                                   bool keyswitches = false) noexcept;
} // namespace marrow

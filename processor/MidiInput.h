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
    };

    Kind kind = Kind::none;
    int slot = -1; // engine slot
    int velocity = 0;
    int semitones = 0;

    bool operator==(const MidiInputAction&) const = default;
};

// Reads one complete MIDI message of `size` bytes (longer messages mean
// nothing here). With melodic toms on, note-ons on channels 2, 3 and 4 play
// the tom of engine slot 2, 3 and 4 at the note's pitch around middle C
// (notes below 12 sit four octaves down, notes above 108 count as 108); every
// other note-on plays the instrument of the chosen note map.
MidiInputAction interpretMidiInput(const std::uint8_t* data, int size, bool melodicToms, bool generalMidi) noexcept;
} // namespace marrow

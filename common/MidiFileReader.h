#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace marrow
{
// A strict, allocation-light reader of standard MIDI files for imports. It
// keeps only what a pattern import needs: the note-ons, the end of the
// longest track and the earliest tempo. Files come from anywhere, so every
// length is checked against the bytes that are there, and nothing is stored
// per event except note-ons (at most one per three bytes of input).

// The largest file that is read at all.
inline constexpr std::size_t maximumMidiFileBytes = 4 * 1024 * 1024;

struct MidiNoteOn
{
    std::int64_t tick = 0; // from the start of the track
    std::uint8_t note = 0;
    std::uint8_t velocity = 0; // 1..127: a note-on of velocity 0 is a note-off
    std::uint8_t channel = 0;  // 1..16
};

struct MidiFileContent
{
    int format = 0; // 0, 1 or 2
    int tracks = 0; // track chunks read
    // The header's division: ticks per quarter note when positive, SMPTE
    // timing when negative.
    std::int16_t division = 0;
    // Note-ons of velocity above 0, track after track in stored order.
    std::vector<MidiNoteOn> notes;
    // The largest tick of any end-of-track event (0 without one).
    std::int64_t endTick = 0;
    // Microseconds per quarter note of the earliest tempo event (the first
    // in file order among events at the same tick), if there is one.
    std::optional<std::uint32_t> tempo;
};

// Reads a file. Refused (nothing) when it is larger than
// maximumMidiFileBytes, lacks the "MThd" header (a RIFF "RMID" wrapper is
// looked through), has a format above 2, a format-0 file with other than one
// track, or a chunk that runs past the end of the bytes. Chunks other than
// "MTrk" are skipped; bytes after the last declared track are ignored. Within
// a track, running status is honoured, and an event that does not fit in
// its chunk or is not a valid MIDI file event ends that track.
std::optional<MidiFileContent> readMidiFile(const std::uint8_t* data, std::size_t size);
} // namespace marrow

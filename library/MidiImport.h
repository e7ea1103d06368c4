#pragma once

#include "sequencer/Pattern.h"
#include "sequencer/SequencerSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace marrow
{
class ProcessorAccess;

// A standard MIDI file as a step pattern of sixteenth-note steps: the note
// map that recognises more of the file's notes is chosen (the current one on
// a tie), every note lands on its nearest step, loud notes become accents,
// the length follows the notes and the file's end, and the first tempo is
// kept. The processor is not changed: the page applies the pattern.

// What the import needs to know of the processor.
struct MidiImportSettings
{
    // The tom channel (MIDI channel 1..16) of each lane in catalogue order,
    // 0 for none.
    std::array<int, laneCount> tomChannels{};
    int maximumLength = maxSteps; // steps per lane
    bool melodicToms = false;
    bool generalMidiCurrent = false; // breaks a tie between the maps
    bool hostTempo = false;          // a host supplies the tempo
    // The instrument of a note under either map, or -1.
    std::function<int(int note, bool generalMidi)> instrumentForNote;
};

// The settings of the processor as it stands.
MidiImportSettings midiImportSettings(const ProcessorAccess& processor);

// The imported pattern, lanes in catalogue order, always 64 steps per lane.
struct ImportedPattern
{
    using Row = std::array<std::uint8_t, maxSteps>;
    using PitchRow = std::array<std::int8_t, maxSteps>;

    std::array<Row, laneCount> steps{}; // 0 no hit, 1 hit, 2 accented hit
    std::array<Row, laneCount> velocities = uniformTable<std::uint8_t, laneCount, maxSteps>(defaultVelocity);
    std::array<PitchRow, laneCount> pitches{};
    int length = 16;           // 16, 32, 48 or 64
    bool hasPitches = false;   // melodic toms were on
    std::optional<double> bpm; // the file's tempo, unless a host gives one

    bool operator==(const ImportedPattern&) const = default;
};

// Either the pattern (message "Imported") or the message that refuses the
// file: "Not a MIDI file", "MIDI timing not in beats", "No Tavro notes in
// the file".
struct MidiImport
{
    juce::String message;
    std::optional<ImportedPattern> pattern;
};

MidiImport importMidiPattern(const void* data, std::size_t size, const MidiImportSettings& settings);

// The answer for the page: {"msg": message} and, for a pattern, "seq" with
// "lanes" (one digit per step), "vels" (two hexadecimal digits per step),
// "pitch" (only with melodic toms), "length" and "bpm" (only with a tempo).
juce::var midiImportResult(const MidiImport& import);

// The "midiImport" parser: the file's bytes read with the processor's
// current settings, answered as above.
juce::var parseMidiImport(const ProcessorAccess& processor, const juce::MemoryBlock& bytes);

// An imported MIDI pattern laid onto a pattern as the page applies it to the
// current one: every lane gets the import's steps, accents, velocities,
// length and sixteenth-note rate, and its pitch offsets when the import has
// them; the file's tempo replaces the sequencer's when there is one.
void applyImportedPattern(Pattern& pattern, const ImportedPattern& imported);
void applyImportedTempo(SequencerSettings& settings, const ImportedPattern& imported);
} // namespace marrow

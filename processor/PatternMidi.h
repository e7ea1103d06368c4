#pragma once

#include "processor/PatternExport.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace marrow
{
// The pattern as a standard MIDI file: type 1, 96 ticks per quarter note,
// one track of tempo and 4/4 time signature ("Tavro") and one of notes
// ("Tavro drums"), each lane looping its own steps up to the end of the
// longest lane loop in whole bars (1..16). Every note lasts 6 ticks (cut at
// the end); drums are on channel 10, tom steps with a pitch offset on the
// tom's own channel when melodic toms are on.

inline constexpr int patternMidiTicksPerQuarter = 96;
inline constexpr int patternMidiMaximumBars = 16;

// The note of an instrument index (catalogue order); a note outside 0..127
// leaves that lane out of the file.
using PatternNoteMap = std::function<int(int instrument)>;

// The file's length in 4/4 bars: the longest lane loop that has a step on
// among its first length steps, rounded up, 1..16; 1 without any step.
int patternMidiBars(const PatternExport& snapshot);

// The standard MIDI file bytes of the snapshot.
juce::MemoryBlock writePatternMidi(const PatternExport& snapshot, const PatternNoteMap& noteMap);
} // namespace marrow

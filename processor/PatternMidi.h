#pragma once

#include "processor/PatternExport.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace marrow
{
// The pattern as a standard MIDI file: type 1, 96 ticks per quarter note,
// one track of tempo and 4/4 time signature ("Tavro") and one of notes
// ("Tavro drums"), each lane looping its own steps up to the end of the
// longest lane loop in whole bars (1..16). Every note lasts a 64th (6 ticks,
// cut at the end); drums are on channel 10, tom steps with a pitch offset on
// the tom's own channel when melodic toms are on.
//
// Step details are played as the sequencer plays them from a start, with
// the snapshot's seed: each step's condition and chance decide whether it
// plays in each pass, a ratchet writes its hits (no longer than the space
// between them), timing moves them. Since the file is a loop, a hit pushed
// past its end is written where the loop begins again, and the first step
// of the next pass, when pulled early, sounds at the end (never before the
// start). A pattern with timing or ratchets is written at 960 ticks per
// quarter note so that its hits keep their places; and the file is long
// enough for every lane's conditions to come round (a 1:4 on a one-bar lane
// makes four bars).

inline constexpr int patternMidiTicksPerQuarter = 96;
inline constexpr int patternMidiFineTicksPerQuarter = 960;
inline constexpr int patternMidiMaximumBars = 16;

// The note of an instrument index (catalogue order); a note outside 0..127
// leaves that lane out of the file.
using PatternNoteMap = std::function<int(int instrument)>;

// The file's length in 4/4 bars: the longest lane loop that has a step on
// among its first length steps, times the passes its conditions need,
// rounded up, 1..16; 1 without any step.
int patternMidiBars(const PatternExport& snapshot);

// The file's resolution: 960 ticks per quarter note when a step on has
// timing or a ratchet, else 96.
int patternMidiResolution(const PatternExport& snapshot);

// The standard MIDI file bytes of the snapshot.
juce::MemoryBlock writePatternMidi(const PatternExport& snapshot, const PatternNoteMap& noteMap);
} // namespace marrow

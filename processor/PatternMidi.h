#pragma once

#include "processor/PatternExport.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace marrow
{
// The pattern as a standard MIDI file: type 1, 96 ticks per quarter note,
// one track of tempo and 4/4 time signature ("Tavro") and one of notes
// ("Tavro drums"), each lane looping its own steps for a whole number of
// bars: the longest lane loop (1..16), the whole cycle or any other length
// up to 64 bars. With a fill every N bars, the last bar of every N holds
// the fill rows instead of the lanes' steps, as they play. Every note lasts
// a 64th (6 ticks, cut at the end); drums are on channel 10, tom steps with
// a pitch offset on the tom's own channel when melodic toms are on.
//
// Step details are played as the sequencer plays them from a start, with
// the snapshot's seed: each step's condition and chance decide whether it
// plays in each pass, a ratchet writes its hits (no longer than the space
// between them), timing moves them. Since the file is a loop, a hit pushed
// past its end is written where the loop begins again, and the first step
// of the next pass, when pulled early, sounds at the end (never before the
// start). A pattern with timing or ratchets is written at 960 ticks per
// quarter note so that its hits keep their places; and the longest lane
// loop is long enough for every lane's conditions to come round (a 1:4 on a
// one-bar lane makes four bars). A lane's "previous" condition follows its
// main and fill rows in the order the file reaches their steps.

inline constexpr int patternMidiTicksPerQuarter = 96;
inline constexpr int patternMidiFineTicksPerQuarter = 960;
inline constexpr int patternMidiMaximumBars = 16;

// The note of an instrument index (catalogue order); a note outside 0..127
// leaves that lane out of the file.
using PatternNoteMap = std::function<int(int instrument)>;

// The longest lane loop in 4/4 bars: the longest lane loop that has a step
// on among its first length steps, times the passes its conditions need,
// rounded up, 1..16; 1 without any step.
int patternMidiBars(const PatternExport& snapshot);

// What an export of the pattern (MIDI or loop) holds unless asked for
// another length: its whole cycle when that is at most maxCycleBars (64),
// otherwise its longest lane loop.
int defaultExportBars(const PatternExport& snapshot);

// The file's resolution: 960 ticks per quarter note when a step on (of a
// fill row too, with a fill every N bars) has timing or a ratchet, else 96.
int patternMidiResolution(const PatternExport& snapshot);

// The standard MIDI file bytes of `bars` bars of the snapshot (clamped to
// 1..64); 0 or less is the longest lane loop (patternMidiBars).
juce::MemoryBlock writePatternMidi(const PatternExport& snapshot, const PatternNoteMap& noteMap, int bars = 0);

// The longest song a MIDI file holds, in bars (34 minutes at 120 BPM).
inline constexpr std::int64_t maxSongExportBars = 1024;

// The bars of one pass through the song.
std::int64_t songMidiBars(const SongExport& song);

// One pass through the song as a standard MIDI file like the pattern's (at
// the finer resolution when any entry's pattern needs it): entry by entry,
// each repeat of a slot lasting its repeat's bars (song.slotBars) with its
// lanes starting from their first step, as the sequencer plays the song; the
// fill bars counted from the song's start. A hit pushed past a repeat's end
// sounds in the next; a first step pulled early sounds where its repeat
// begins. Empty when the chain is empty or longer than maxSongExportBars.
juce::MemoryBlock writeSongMidi(const SongExport& song, const PatternNoteMap& noteMap);
} // namespace marrow

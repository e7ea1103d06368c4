#pragma once

#include "processor/PatternExport.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace marrow
{
// How long an export (a MIDI file or a loop) is, from what the page or the
// command line asks for: a whole number of bars (1 to 64, clamped), "cycle"
// for the pattern's whole cycle, "loop" for its longest lane loop, or
// nothing for the default (the whole cycle up to 64 bars, the longest lane
// loop beyond: defaultExportBars); or "song" for one pass through the song
// (songExportLength).
struct ExportLength
{
    int bars = 1;
    juce::String refusal; // set when the choice cannot be exported; bars is then meaningless
};

ExportLength exportLength(const PatternExport& snapshot, const juce::var& choice);

bool isSongChoice(const juce::var& choice);

// One pass through the song, refused when its chain is empty or it lasts
// longer than maxSongExportBars.
ExportLength songExportLength(const SongExport& song);

class ProcessorAccess;

// What the page's export and import dialogs offer, as the "exportChoices"
// function answers: {"loop": the longest lane loop, "cycle": the whole cycle
// (up to cycleBarsLimit), "default": what an export takes unless asked
// otherwise, "max": 64, "song": one pass through the song (0 without a
// chain), "songMax": maxSongExportBars, "songLoops": the song loops,
// "current": the current slot, "slots": the 16 slots' names as the page
// shows them (A1 .. B8, and the musician's name after it)}, lengths in bars.
juce::var exportChoices(ProcessorAccess& processor);

// Why a whole cycle of `cycleBars` bars is not exported.
juce::String cycleTooLong(std::int64_t cycleBars);
} // namespace marrow

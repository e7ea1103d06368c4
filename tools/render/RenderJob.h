#pragma once

#include "RenderOptions.h"

#include "library/LoopExport.h"
#include "library/MidiImport.h"
#include "sequencer/Pattern.h"
#include "sequencer/SequencerSettings.h"

#include <cstdint>

namespace marrow::render
{
// Exit statuses of tavro-render.
inline constexpr int exitRendered = 0;
inline constexpr int exitFailed = 1;   // the render or its encoding failed
inline constexpr int exitBadInput = 2; // options, missing, unreadable or damaged files, unwritable output

struct RenderResult
{
    int exitStatus = exitRendered;
    juce::String error; // one line, when the status is not exitRendered

    std::int64_t frames = 0; // the loop's length
    int rate = 0;
    int bars = 0;
    double bpm = 0.0;
    float peak = 0.0f;               // largest sample magnitude of the loop
    std::int64_t renderedFrames = 0; // latency, loop and tail
    double wallSeconds = 0.0;        // rendering and encoding
};

// Builds a processor from the preset, or from the kit and the MIDI file,
// renders its loop through the loop export and writes the WAV file.
// `progress` is called after every rendered block.
RenderResult renderToFile(const RenderOptions& options, const LoopProgressCallback& progress);

// An imported MIDI pattern laid onto the pattern as the page applies it:
// every lane gets the import's steps, accents, velocities, length and
// sixteenth-note rate, and its pitch offsets when the import has them; the
// file's tempo replaces the sequencer's when there is one.
void applyImportedPattern(Pattern& pattern, const ImportedPattern& imported);
void applyImportedTempo(SequencerSettings& settings, const ImportedPattern& imported);
} // namespace marrow::render

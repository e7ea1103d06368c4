#pragma once

#include "RenderOptions.h"

#include "library/LoopExport.h"
#include "library/MidiImport.h"
#include "sequencer/Pattern.h"
#include "sequencer/SequencerSettings.h"

#include <cstdint>
#include <vector>

namespace marrow::render
{
// Exit statuses of tavro-render.
inline constexpr int exitRendered = 0;
inline constexpr int exitFailed = 1;   // a render or its encoding failed
inline constexpr int exitBadInput = 2; // options, missing, unreadable or damaged files, unwritable output

// One loop written.
struct RenderResult
{
    juce::File output;
    std::vector<juce::File> stems; // beside the output, with --stems
    juce::String kit;              // the kit's label when several were rendered, else empty
    juce::String pattern;          // the bank slot (A1 .. B8) when one was asked for, else empty
    bool song = false;             // the song

    std::int64_t frames = 0; // the loop's length
    int rate = 0;
    int bars = 0;
    double bpm = 0.0;
    float peak = 0.0f;               // largest sample magnitude of the loop
    std::int64_t renderedFrames = 0; // latency, loop and tail
    double wallSeconds = 0.0;        // rendering, encoding and writing
};

struct RenderRun
{
    int exitStatus = exitRendered;
    juce::String error; // one line, when the status is not exitRendered
    std::vector<RenderResult> results;
};

// Builds a processor from the preset, or from the MIDI file and the first
// factory kit, and renders through the loop export each pattern asked for
// (or the current one) and the song, in each kit asked for (or in its own
// sound), `options.jobs` at a time, each on a thread of its own. Every input
// is read and checked before the first render starts. One loop goes to the
// output file; several go beside it, named after their kit and what they
// hold ("beat.wav" -> "beat-Hard Techno.wav", "beat-A2.wav",
// "beat-Classic-song.wav"). `progress` is called on the calling thread with
// the progress of all renders together.
RenderRun runRenders(const RenderOptions& options, const LoopProgressCallback& progress);
} // namespace marrow::render

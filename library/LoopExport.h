#pragma once

#include "engine/Stems.h"
#include "library/FileExchange.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace marrow
{
// Offline loop rendering: the current pattern and sound as a seamless loop of
// whole 4-beat bars. A private copy of the processor (createOfflineCopy)
// plays the pattern from its first step; what still rings after the last bar
// (reverb and delay tails, long cymbals) is folded back onto the loop's
// start, as it sounds when the loop repeats. The render runs as fast as the
// machine allows on the calling thread and touches nothing but the copy.
//
// With stems, the same render also gives one stereo loop per instrument and
// one for the effects' return (engine/Stems.h), each folded the same way, so
// that they add up to the loop within float rounding; the loop itself is the
// same, bit for bit, as without them.

// Blocks the copy renders.
inline constexpr int loopBlockFrames = 512;

// The longest tail rendered after the last bar, and the stretch of quiet
// after which the tail ends early.
inline constexpr double loopTailLimitSeconds = 30.0;
inline constexpr double loopQuietSeconds = 0.5;

// A block counts as quiet when no sample of either channel reaches this.
inline constexpr float loopQuietLevel = 0.000001f;

// The loop's length in sample frames: bars × 4 beats at `tempo`, at
// `sampleRate`, rounded half away from zero. Nothing when that is below one
// frame or above ten minutes, or when tempo or rate is not a positive number.
std::optional<std::int64_t> loopLengthFrames(int bars, double tempo, double sampleRate);

// How far a render has come, reported after every block.
struct LoopProgress
{
    std::int64_t mainFrames = 0;     // the main pass: the loop's length
    std::int64_t renderedFrames = 0; // frames the copy has produced so far
    bool inTail = false;             // the main pass is done
};
using LoopProgressCallback = std::function<void(const LoopProgress&)>;

struct LoopAudio
{
    juce::AudioBuffer<float> loop;   // 2 channels, exactly the loop's length (and the tail, appended)
    std::int64_t renderedFrames = 0; // main pass + tail
    std::int64_t tailFrames = 0;     // frames rendered after the sequencer stopped
    // With stems: stemCount loops like `loop`, indexed like the engine's
    // stems (engine slots, then the return); empty otherwise.
    std::vector<juce::AudioBuffer<float>> stems;
};

// Stems are held in memory beside the loop, thirteen loops in all; loops
// longer than this many frames (190 s at 44100 Hz) are rendered without them.
inline constexpr std::int64_t maximumStemFrames = std::int64_t{1} << 23;

// Why a loop of `frames` frames at `sampleRate` is not rendered with stems.
juce::String stemsTooLong(std::int64_t frames, double sampleRate);

// A stem's name in file names: the instrument's id ("bd"), "fx" for the
// return.
juce::String stemName(int stem);

// Where the stem named `name` of the loop file `loop` goes: beside it, its
// name followed by "-" and the stem's ("groove.wav" -> "groove-bd.wav").
juce::File stemFile(const juce::File& loop, const juce::String& name);

// How a render ends: folded onto its start (a loop) or, for a song that
// plays once, with its tail after the last bar (the file is then longer than
// the bars); with stems or without.
struct LoopOptions
{
    bool stems = false;
    bool appendTail = false;
};

// Renders the loop through `copy`, which must be a fresh offline copy with its
// sequencer started: configures it for 2 outputs at `sampleRate` in blocks of
// 512, discards its latency, renders the loop's length, stops its sequencer,
// renders the tail until half a second of quiet or 30 seconds, and folds
// everything onto the loop (or appends the tail). `cancel` is read after
// every block. Nothing when the length is refused, stems were asked for a
// loop longer than maximumStemFrames or from a copy that is not Tavro's, or
// the render was cancelled.
std::optional<LoopAudio> renderLoopAudio(juce::AudioProcessor& copy, double sampleRate, double tempo, int bars,
                                         const std::atomic<bool>& cancel, const LoopProgressCallback& progress = {},
                                         LoopOptions options = {});

// The loop as WAV file bytes: RIFF WAVE, 2 channels of 32-bit float at
// `sampleRate`, no metadata. Empty when the writer cannot be made or fails.
juce::MemoryBlock loopWavBytes(const juce::AudioBuffer<float>& loop, double sampleRate);

// The render of the "wav" file command (FileExchange::LoopRenderer): the WAV
// bytes of the requested loop and, when asked, of its stems (named by
// stemName), or nothing when it cannot be rendered or was cancelled.
// Install it with exchange.setLoopRenderer(renderLoopWav).
FileExchange::LoopFiles renderLoopWav(const FileExchange::LoopRequest& request, const std::atomic<bool>& cancel);
} // namespace marrow

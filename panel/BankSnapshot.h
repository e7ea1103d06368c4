#pragma once

#include "sequencer/Pattern.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace marrow
{
class OrvikProcessor;

// The bank, the song and the sync choice as the page sees them. Lane arrays
// have 11 elements in instrument order; the pattern's engine-slot lanes are
// converted here.

// A pattern's lanes as arrays: "lo", "hi" (step bits 0..31 and 32..63),
// "length", "rate", "alo", "ahi" (accent bits), "vel", "pitch" (128
// hexadecimal digits each), "fill", "facc" (16 bits), "fvel", "fpitch" (32
// digits each).
struct LaneArrays
{
    juce::Array<juce::var> lo, hi, length, rate, alo, ahi, vel, pitch, fill, facc, fvel, fpitch;
};
LaneArrays laneArrays(const Pattern& pattern);

// The snapshot's "bank": "current" (the slot edited), "mode" ("bar", "end",
// "now"), "names" (16 texts), "used" (16 flags: the slot is not empty).
juce::var bankObject(OrvikProcessor& processor);

// The snapshot's "song": "on", "loop", "chain" (up to 64 [slot, repeats]).
juce::var songObject(OrvikProcessor& processor);

// The snapshot's "sync": "source" ("internal", "host", "jack", "clock"),
// "choices" (the sources this processor can follow), "clockOut".
juce::var syncObject(OrvikProcessor& processor);

// One slot as "bankGet" answers: "slot", "name", "used", the lane arrays and
// the step details' rows (StepDetailFunctions.h; the same layout "bankPut"
// takes back).
juce::var slotObject(OrvikProcessor& processor, int slot);

// A pattern from lane arrays in that layout: every array must hold 11
// values; each lane is read as "seqLane" reads one (invalid velocity or pitch
// texts leave the default), and the step details' rows that are there and
// valid are taken. Nothing when the lane arrays are missing or short.
std::optional<Pattern> patternFromLanes(const juce::var& object);
} // namespace marrow

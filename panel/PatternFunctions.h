#pragma once

#include "sequencer/Pattern.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace marrow
{
class OrvikProcessor;

// One lane as "seqLane" writes it: the step bits, accents, length and rate
// always; the other fields only when the page sent them valid.
struct LaneEdit
{
    int slot = 0; // the pattern lane: the instrument's engine slot
    std::uint64_t steps = 0;
    std::uint64_t accents = 0;
    int length = defaultLength;
    int rate = defaultRate;
    std::optional<Pattern::VelocityRow> velocities;
    std::optional<Pattern::PitchRow> pitches;
    std::optional<std::uint16_t> fillSteps;
    std::optional<std::uint16_t> fillAccents;
    std::optional<Pattern::FillVelocityRow> fillVelocities;
    std::optional<Pattern::FillPitchRow> fillPitches;
};

// Reads the "seqLane" arguments (instrument, steps low, steps high, length,
// rate, then optional accents low and high, velocities, pitches, fill steps,
// fill accents, fill velocities, fill pitches). Nothing with fewer than five.
// A velocity or pitch text is taken only when it is exactly 128 hexadecimal
// digits whose every value is in range (1..127, -24..24), else not at all;
// fill texts need exactly 32 digits and their values are clamped.
std::optional<LaneEdit> readLaneEdit(const juce::Array<juce::var>& args);

// Writes the edit into its lane (the caller normalises).
void applyLaneEdit(Pattern& pattern, const LaneEdit& edit);

// The pattern's native functions; each changes the pattern under its lock,
// normalises and publishes it, or sets the mute or fill-every parameters.
// A call without its argument changes nothing.
void seqLane(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void seqMutes(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void seqSolos(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void seqBpm(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void seqSwing(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void seqAccent(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void seqEnabled(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void fillEvery(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void transport(OrvikProcessor& processor, const juce::Array<juce::var>& args);
void audition(OrvikProcessor& processor, const juce::Array<juce::var>& args);
} // namespace marrow

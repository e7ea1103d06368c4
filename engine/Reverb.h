#pragma once

// One reverb instance (the engine runs a left and a right one on the same
// mono send sum; the right one's lines are 23 frames longer).
//
// Per frame: the input high-pass, four damped comb filters in
// parallel whose lines store the signal quantised to steps of 1/2048, their
// mean through two allpasses in series, times `rev_level`. Once everything
// has been zero for the longest comb's length, a block of zero input only
// moves the line indices on.

#include "engine/Biquad.h"

#include <array>
#include <cstdint>

namespace marrow
{
inline constexpr int reverbCombCount = 4;
inline constexpr std::array<int32_t, reverbCombCount> reverbCombLengths{1116, 1188, 1277, 1356};
inline constexpr std::array<int32_t, 2> reverbAllpassLengths{556, 441};
inline constexpr int32_t reverbLeftSpread = 0;
inline constexpr int32_t reverbRightSpread = 23;
inline constexpr int32_t reverbCombCapacity = 1356 + reverbRightSpread;
inline constexpr int32_t reverbAllpassCapacity = 556 + reverbRightSpread;

// Keys: `rev_decay`, `rev_tone`, `rev_hpf`, `rev_level`; both instances hold
// the same copy.
struct ReverbSettings
{
    float decay; // comb feedback
    float tone;  // brightness 0..1; damping = 0.75 - 0.55 tone
    float hpf;   // Hz, input high-pass
    float level; // output level
};

struct Reverb
{
    ReverbSettings settings;
    Biquad inputHighPass; // at `hpf`
    int32_t spread;       // added to every line length
    float comb[reverbCombCount][reverbCombCapacity];
    int32_t combIndex[reverbCombCount];
    float combState[reverbCombCount]; // damping states
    float allpass1[reverbAllpassCapacity];
    float allpass2[reverbAllpassCapacity];
    int32_t allpassIndex[2];
    int32_t idle; // frames of silence counted, up to the length of comb 4
};

// Settings to their initial values, lines cleared, filter designed, idle.
void initReverb(Reverb& reverb, int32_t spread, float sampleRate) noexcept;

// Redesigns the input high-pass from `hpf`.
void redesignReverbFilter(Reverb& reverb, float sampleRate) noexcept;

// `n` frames (1..maxBlockFrames): mix[i] += the reverb signal of the send
// sum input[i]. How frames are cut into blocks changes nothing.
void addReverbBlock(Reverb& reverb, const float* input, float* mix, int n) noexcept;

// The same for the left and the right instance on one input, in one pass.
void addReverbPairBlock(Reverb& left, Reverb& right, const float* input, float* mixLeft, float* mixRight,
                        int n) noexcept;
} // namespace marrow

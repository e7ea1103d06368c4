#pragma once

// Tempo-synchronised stereo delay with optional ping-pong.
//
// Per frame: a one-pole glide of the delay length towards the
// tempo-derived target, the input high-pass, an interpolated read of the
// line(s), a one-pole feedback path whose brightness follows `dly_tone`, and
// the write of input plus feedback quantised to steps of 1/2048; ping-pong
// feeds the input to the left line only and crosses every repeat to the other
// side. While the input and every state are zero it idles.

#include "engine/Biquad.h"

#include <cstdint>

namespace marrow
{
inline constexpr int32_t delayLineLength = 88200;
// The longest delay: 256 frames less than the line.
inline constexpr int32_t delayMaxFrames = 87944;
inline constexpr int delayDivisionCount = 16;

// Keys: `dly_time`, `dly_bpm`, `dly_fdbk`, `dly_tone`, `dly_hpf`, `dly_level`.
// The ping-pong flag `dly_pp` is an engine-wide setting.
struct DelaySettings
{
    float time; // division index 0..15 (the `dly_time` options)
    float bpm;  // tempo; the processor keeps it at the current tempo
    float feedback;
    float tone;  // brightness of the feedback path 0..1
    float hpf;   // Hz, input high-pass
    float level; // output level
};

struct Delay
{
    DelaySettings settings;
    float timeMs; // from the division and tempo
    Biquad inputHighPass;
    float left[delayLineLength];
    float right[delayLineLength];
    float smoothedLength; // frames
    int32_t writeIndex;
    int32_t idle;    // frames of silence counted, up to the line length
    float leftState; // feedback states
    float rightState;
};

// Settings to their initial values, lines cleared, time and filter computed.
void initDelay(Delay& delay, float sampleRate) noexcept;

// Recomputes `timeMs` from the division and tempo; tempos of 20 or below
// count as 120, and the time never exceeds the line.
void updateDelayTime(Delay& delay, float sampleRate) noexcept;

// Redesigns the input high-pass from `hpf`.
void redesignDelayFilter(Delay& delay, float sampleRate) noexcept;

// Clears the right line and feedback state (ping-pong switched on).
void clearDelayRight(Delay& delay) noexcept;

// Length in beats of a division index 0..15.
float delayDivisionBeats(int index) noexcept;

// One frame: the send sum in; the outputs are added to `left` and, in
// stereo, `right`. A mono render passes stereo = false and pingPong = false.
void processDelay(Delay& delay, float input, bool pingPong, bool stereo, float& left, float& right,
                  float sampleRate) noexcept;

// `n` frames of processDelay: input[i] in, the outputs added to left[i] and,
// in stereo, right[i] (`right` is not used in mono).
void processDelayBlock(Delay& delay, const float* input, bool pingPong, bool stereo, float* left, float* right, int n,
                       float sampleRate) noexcept;
} // namespace marrow

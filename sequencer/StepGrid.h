#pragma once

#include <cstdint>

namespace marrow
{
// Where a clock's steps fall in musical time, for a sequencer that follows a
// transport's position: every step is a function of the position alone, so a
// locate, a loop or a tempo change lands on the same grid as playing through.
//
// Beats are quarter notes counted from the clock's origin. A clock's steps
// last `beats` beats each; with swing, each even step is lengthened and each
// odd one shortened by `swingOffset` (2 x swing - 1, 0 when the clock does not
// swing) times a step, so step k starts at (k + swingOffset when k is odd)
// times `beats`.

double stepBeat(std::int64_t step, double beats, double swingOffset) noexcept;

// The first step that starts at or after `beat` minus `early` beats (steps
// start at 0; a beat before the origin gives step 0).
std::int64_t firstStepFrom(double beat, double beats, double swingOffset, double early) noexcept;

// A distance in frames as the clocks keep it: within a millionth of a frame of
// a whole frame it is that frame (so float noise in a host's position never
// moves a step by one), and never below 0.
double snapFrames(double frames) noexcept;

// The part of a frame that counts as "now" when a position arrives: a step
// less than a frame before it sounds on the first frame (by the clocks'
// rounding up, it would have sounded there without the new position).
inline constexpr double framesCountedNow = 1.0 - 1e-6;
} // namespace marrow

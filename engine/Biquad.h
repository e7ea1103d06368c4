#pragma once

#include <utility>

namespace marrow
{
// Second-order IIR filter, direct form I, with the coefficients already
// divided by a0. The designs follow the RBJ audio-EQ cookbook (low-pass,
// high-pass, constant 0 dB peak band-pass). Redesigning replaces the
// coefficients and keeps the state, so a sounding voice does not click.
struct Biquad
{
    float b0, b1, b2, a1, a2;
    float x1, x2, y1, y2;
};

inline float processBiquad(Biquad& filter, float x) noexcept
{
    const float y =
        filter.b0 * x + filter.b1 * filter.x1 + filter.b2 * filter.x2 - filter.a1 * filter.y1 - filter.a2 * filter.y2;
    filter.x2 = filter.x1;
    filter.x1 = x;
    filter.y2 = filter.y1;
    filter.y1 = y;
    return y;
}

// `n` frames at once, the state kept in registers meanwhile: the values of n
// calls of processBiquad. `in` and `out` may be the same array.
void processBiquadBlock(Biquad& filter, const float* in, float* out, int n) noexcept;

// One filter's part in processBiquads: the filter, its input and its output
// for `frames` frames. The input may be the output of a filter before it in
// the same call, which then runs as a cascade.
struct BiquadLane
{
    Biquad* filter;
    const float* in;
    float* out;
    int frames;
};

// Frame i of every lane, in order, each filter written out once so that the
// states stay in registers.
template <int... K>
[[gnu::always_inline]] inline void biquadFrame(Biquad* f, const BiquadLane* lanes, int i,
                                               std::integer_sequence<int, K...>) noexcept
{
    ((lanes[K].out[i] = processBiquad(f[K], lanes[K].in[i])), ...);
}

// Runs several filters side by side, each frame through every filter in the
// given order, so that their recursions overlap in time; each filter
// computes exactly what processBiquadBlock would. A cascade's later filter
// must not run for more frames than the one feeding it.
template <int Count>
void processBiquads(const BiquadLane (&lanes)[Count]) noexcept
{
    int common = lanes[0].frames;
    for (const BiquadLane& lane : lanes)
        common = lane.frames < common ? lane.frames : common;
    Biquad f[Count];
    for (int k = 0; k < Count; ++k)
        f[k] = *lanes[k].filter;
    for (int i = 0; i < common; ++i)
        biquadFrame(f, lanes, i, std::make_integer_sequence<int, Count>{});
    for (int k = 0; k < Count; ++k)
    {
        *lanes[k].filter = f[k];
        processBiquadBlock(*lanes[k].filter, lanes[k].in + common, lanes[k].out + common, lanes[k].frames - common);
    }
}

// Low-pass and high-pass always use Q = 0.7071 (Butterworth).
void designLowPass(Biquad& filter, float frequency, float sampleRate) noexcept;
void designHighPass(Biquad& filter, float frequency, float sampleRate) noexcept;
void designBandPass(Biquad& filter, float frequency, float q, float sampleRate) noexcept;

// Clears the state (x1, x2, y1, y2) and keeps the coefficients.
void clearBiquad(Biquad& filter) noexcept;
} // namespace marrow

#pragma once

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

// Low-pass and high-pass always use Q = 0.7071 (Butterworth).
void designLowPass(Biquad& filter, float frequency, float sampleRate) noexcept;
void designHighPass(Biquad& filter, float frequency, float sampleRate) noexcept;
void designBandPass(Biquad& filter, float frequency, float q, float sampleRate) noexcept;

// Clears the state (x1, x2, y1, y2) and keeps the coefficients.
void clearBiquad(Biquad& filter) noexcept;
} // namespace marrow

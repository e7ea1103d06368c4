#pragma once

// The engine's transcendental functions, a block of values at a time.
//
// The voices and the master section need a hyperbolic tangent or a power for
// almost every sample they compute. The C library's single-precision
// routines cost tens of nanoseconds a call and cannot be vectorised, so the
// engine computes them itself: in double precision, eight values at a time
// (one AVX-512 instruction, two AVX2 or four SSE2 ones, whichever the
// processor has, with the very same operations and results), rounded once
// to float. The results are correctly rounded but for
// differences far below half a unit in the last place (the polynomials are
// accurate to about 3e-13 relatively), so they are at least as accurate as
// the C library's: tanh within 1 ulp of the true value where glibc's tanhf
// is off by up to 2 ulp, pow within 1 ulp of glibc's powf (which is off by up
// to 0.82 ulp). Every value is computed the same way wherever it sits in a
// block, so the output does not depend on how frames are cut into blocks.
//
// The reference tests build the engine once more with versions of these
// functions that call the C library (tests/engine/reference), to prove that
// everything around them computes exactly what the per-frame engine
// computed.

namespace marrow
{
// y[i] = tanh(x[i]). x and y may be the same array.
void tanhBlock(const float* x, float* y, int n) noexcept;

// y[i] = base^e[i], for a base that is a positive, finite, normal number;
// log2Base is log2(base) in double precision (see powLog2). e and y may be
// the same array.
void powBlock(float base, double log2Base, const float* e, float* y, int n) noexcept;

// log2(base) for powBlock, or NaN when the base is not a positive, finite,
// normal number; powBlock then falls back to the C library's pow.
double powLog2(float base) noexcept;

// Frames between the points where glideBlock computes a glide's power in
// full; the frames after each such point multiply it by a fixed step.
inline constexpr int glideStepCount = 16;

// The steps of a glide by a ratio with log2(ratio) = log2Ratio over T
// frames: steps[j] = ratio^(j / T) for j < glideStepCount.
void glideSteps(double log2Ratio, double T, double* steps) noexcept;

// The values of a geometric glide from `start` by `ratio` over T frames,
// from frame t (a whole number) on: y[k] = start * ratio^e with e = (t + k) / T.
// log2Ratio is powLog2(ratio) and `steps` its glideSteps. Every frame whose
// number is a multiple of glideStepCount computes ratio^e in full, in double
// precision; the frames after it multiply that by their step, so a value
// depends only on its frame number, not on where blocks begin.
void glideBlock(float start, float ratio, double log2Ratio, const double* steps, double t, double T, float* y,
                int n) noexcept;

// y[i] = x[i] / divisor in double precision (an oscillator's phase steps):
// plain IEEE divisions, eight at a time where the processor can.
void divideBlock(const float* x, double divisor, double* y, int n) noexcept;

// The triangle wave at phases 0 <= phase[i] < 1: 4p - 1 below one half,
// 3 - 4p from there, in double precision, rounded to float.
void triangleBlock(const double* phase, float* tri, int n) noexcept;

// y[i] = log10(x[i]) for x[i] > 0. x and y may be the same array.
void log10Block(const float* x, float* y, int n) noexcept;

// y[i] = 10^x[i]. x and y may be the same array.
void exp10Block(const float* x, float* y, int n) noexcept;
} // namespace marrow

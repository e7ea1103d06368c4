/*
 * Distorts samples in place with one of seven curves. shapeBlock floors the drive, turns the type
 * into a case and hands the whole block to one curve; shape takes the same path with a block of
 * one. The diode curve caches a tanh in the caller's ShaperState and the bitcrusher keeps its
 * sample-and-hold there, while the other curves depend on the current sample alone.
 */
#include "engine/Shaper.h"

#include "engine/FrameLanes.h"
#include "engine/MathBlocks.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
namespace
{
// std::clamp(v, -1, 1): NaN stays NaN.
template <class V>
inline V clampUnit(V v) noexcept
{
    const V low = V{} - 1.0f;
    const V high = V{} + 1.0f;
    return choose(v < low, low, choose(high < v, high, v));
}

void diode(float* x, int n, float d, ShaperState& state)
{
    // A zero-filled state is a valid start: d is at least 0.01 here, so it differs from a cached 0
    // and the tanh is computed before it is divided by.
    if (state.cachedDrive != d)
    {
        state.cachedDrive = d;
        state.cachedTanh = std::tanh(d);
    }
    forEachFrame(n, [&](auto i) { store(x, i, d * load(x, i)); });
    tanhBlock(x, x, n);
    const float cached = state.cachedTanh;
    forEachFrame(n, [&](auto i) { store(x, i, load(x, i) / cached); });
}

// The offset makes the curve asymmetric; subtracting tanh(0.35) removes the DC.
void hardClip(float* x, int n, float d)
{
    forEachFrame(n, [&](auto i) { store(x, i, d * load(x, i) + 0.35f); });
    tanhBlock(x, x, n);
    // Below drive 1 the division undoes the input gain, so low drives do not fade out. Both
    // branches agree at d = 1, so the level does not jump there.
    if (d < 1.0f)
        forEachFrame(n, [&](auto i) { store(x, i, (load(x, i) - 0.33638f) * 0.958f / d); });
    else
        forEachFrame(n, [&](auto i) { store(x, i, (load(x, i) - 0.33638f) * 0.958f); });
}

template <class V>
inline V saturate(V x, float d, float m) noexcept
{
    // Under drive 1, m equals d and the caller's division cancels the outer m. With d = 1 and x =
    // 1, u is 1.08 and the result 0.456 + 0.35 = 0.806.
    const V u = d * x + 0.08f * d * x * x;
    return m * 0.65f * (u / (magnitudeOf(u) + 1.0f)) * 1.35f + (1.0f - 0.65f * m) * x * m;
}

void saturate(float* x, int n, float d)
{
    const float m = std::min(d, 1.0f);
    if (d < 1.0f)
        forEachFrame(n, [&](auto i) { store(x, i, saturate(load(x, i), d, m) / d); });
    else
        forEachFrame(n, [&](auto i) { store(x, i, saturate(load(x, i), d, m)); });
}

// 0.18033 = 0.22 / 1.22 removes the DC of the offset curve.
void fuzz(float* x, int n, float d)
{
    // The wet share is 0 up to drive 0.85, 0.5 at 1.425 and 1 from 2 on.
    const float m = std::clamp((d - 0.85f) / 1.15f, 0.0f, 1.0f);
    forEachFrame(n, [&](auto i) {
        const auto v = load(x, i);
        const auto u = 2.5f * d * v + 0.22f;
        const auto f = (u / (magnitudeOf(u) + 1.0f) - 0.18033f) * 1.05f;
        store(x, i, (1.0f - m) * v + m * f);
    });
}

// Cubic soft clip; 0.119424 = 0.12 - 0.12^3 / 3 removes the DC.
void polynomial(float* x, int n, float d)
{
    forEachFrame(n, [&](auto i) {
        // The cubic has zero slope at -1 and 1, so the clamp joins it without a corner.
        const auto v = clampUnit(d * load(x, i) + 0.12f);
        store(x, i, (v - v * v * v / 3.0f - 0.119424f) * 1.0141988f);
    });
}

template <class V>
inline V wavefold(V x, float d) noexcept
{
    V v = d * x;
    // Each pass reflects at 1, then at -1: 3.5 becomes -1.5, then -0.5. Three passes bring any d *
    // x from -11 to 11 back into -1..1.
    for (int k = 0; k < 3; ++k)
    {
        v = choose(v > 1.0f, 2.0f - v, v);
        v = choose(v < -1.0f, -2.0f - v, v);
    }
    const V h = clampUnit(d * x);
    return 0.62f * v + 0.38f * h;
}

void wavefold(float* x, int n, float d)
{
    if (d < 1.0f)
        forEachFrame(n, [&](auto i) { store(x, i, wavefold(load(x, i), d) / d); });
    else
        forEachFrame(n, [&](auto i) { store(x, i, wavefold(load(x, i), d)); });
}

// Fewer levels and a lower effective sample rate as the drive rises.
float bitcrush(float x, float d, ShaperState& state)
{
    const float q = 9.0f / d + 1.5f;
    const float z = std::floor(x * q + 0.5f) / q;
    const float rate = d < 1.0f ? 1.0f : 1.0f + 1.7f * (d - 1.0f);
    state.holdCounter += 1.0f;
    // Keeping the remainder makes fractional rates hold on average: at drive 2 the rate is 2.7,
    // and from a zero counter fresh samples come after 3, 3, 3 and 2 frames.
    if (state.holdCounter >= rate)
    {
        state.holdCounter -= rate;
        state.held = z;
        return z;
    }
    return state.held;
}
} // namespace

int shaperType(float type) noexcept
{
    const float rounded = type + 0.5f;
    // Compared before converting so that NaN and huge values cannot overflow.
    if (!(rounded >= 1.0f && rounded < 7.0f))
        return 0;
    return static_cast<int>(rounded);
}

void shapeBlock(float* x, int n, float drive, float type, ShaperState& state) noexcept
{
    if (n <= 0)
        return;
    // Written so that a NaN drive also becomes 0.01; several curves divide by d.
    const float d = drive > 0.01f ? drive : 0.01f;
    switch (shaperType(type))
    {
    case 1:
        hardClip(x, n, d);
        break;
    case 2:
        saturate(x, n, d);
        break;
    case 3:
        fuzz(x, n, d);
        break;
    case 4:
        polynomial(x, n, d);
        break;
    case 5:
        wavefold(x, n, d);
        break;
    // Each frame depends on the counter and held value left by the one before, so this runs
    // strictly in order.
    case 6:
        for (int i = 0; i < n; ++i)
            x[i] = bitcrush(x[i], d, state);
        break;
    default:
        diode(x, n, d, state);
        break;
    }
}

float shape(float x, float drive, float type, ShaperState& state) noexcept
{
    shapeBlock(&x, 1, drive, type, state);
    return x;
}
} // namespace marrow

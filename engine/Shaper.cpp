#include "engine/Shaper.h"

#include "engine/MathBlocks.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
namespace
{
void diode(float* x, int n, float d, ShaperState& state)
{
    if (state.cachedDrive != d)
    {
        state.cachedDrive = d;
        state.cachedTanh = std::tanh(d);
    }
    for (int i = 0; i < n; ++i)
        x[i] = d * x[i];
    tanhBlock(x, x, n);
    const float cached = state.cachedTanh;
    for (int i = 0; i < n; ++i)
        x[i] = x[i] / cached;
}

// The offset makes the curve asymmetric; subtracting tanh(0.35) removes the DC.
void hardClip(float* x, int n, float d)
{
    for (int i = 0; i < n; ++i)
        x[i] = d * x[i] + 0.35f;
    tanhBlock(x, x, n);
    for (int i = 0; i < n; ++i)
    {
        const float y = (x[i] - 0.33638f) * 0.958f;
        x[i] = d < 1.0f ? y / d : y;
    }
}

float saturate(float x, float d)
{
    const float u = d * x + 0.08f * d * x * x;
    const float m = std::min(d, 1.0f);
    const float y = m * 0.65f * (u / (std::fabs(u) + 1.0f)) * 1.35f + (1.0f - 0.65f * m) * x * m;
    return d < 1.0f ? y / d : y;
}

// 0.18033 = 0.22 / 1.22 removes the DC of the offset curve.
float fuzz(float x, float d)
{
    const float u = 2.5f * d * x + 0.22f;
    const float f = (u / (std::fabs(u) + 1.0f) - 0.18033f) * 1.05f;
    const float m = std::clamp((d - 0.85f) / 1.15f, 0.0f, 1.0f);
    return (1.0f - m) * x + m * f;
}

// Cubic soft clip; 0.119424 = 0.12 - 0.12^3 / 3 removes the DC.
float polynomial(float x, float d)
{
    const float v = std::clamp(d * x + 0.12f, -1.0f, 1.0f);
    return (v - v * v * v / 3.0f - 0.119424f) * 1.0141988f;
}

float wavefold(float x, float d)
{
    float v = d * x;
    for (int i = 0; i < 3; ++i)
    {
        if (v > 1.0f)
            v = 2.0f - v;
        if (v < -1.0f)
            v = -2.0f - v;
    }
    const float h = std::clamp(d * x, -1.0f, 1.0f);
    const float y = 0.62f * v + 0.38f * h;
    return d < 1.0f ? y / d : y;
}

// Fewer levels and a lower effective sample rate as the drive rises.
float bitcrush(float x, float d, ShaperState& state)
{
    const float q = 9.0f / d + 1.5f;
    const float z = std::floor(x * q + 0.5f) / q;
    const float rate = d < 1.0f ? 1.0f : 1.0f + 1.7f * (d - 1.0f);
    state.holdCounter += 1.0f;
    if (state.holdCounter >= rate)
    {
        state.holdCounter -= rate;
        state.held = z;
        return z;
    }
    return state.held;
}

template <class Curve>
void each(float* x, int n, float d, Curve curve)
{
    for (int i = 0; i < n; ++i)
        x[i] = curve(x[i], d);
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
    const float d = drive > 0.01f ? drive : 0.01f;
    switch (shaperType(type))
    {
    case 1:
        hardClip(x, n, d);
        break;
    case 2:
        each(x, n, d, saturate);
        break;
    case 3:
        each(x, n, d, fuzz);
        break;
    case 4:
        each(x, n, d, polynomial);
        break;
    case 5:
        each(x, n, d, wavefold);
        break;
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

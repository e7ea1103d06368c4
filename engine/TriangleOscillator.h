#pragma once

#include <cmath>

namespace marrow
{
// Shaped triangle oscillator. A voice advances it once per frame and reads the
// raw triangle (-1..1), then shapes it with tanh(k * tri) / tanh(k) (k = 1.6 or
// 2), where tanh(k) is computed once per render call by the caller.
struct TriangleOscillator
{
    double phase; // 0 <= phase < 1
    double sampleRate;
};

// A trigger starts the oscillator at phase 0.25, where the triangle crosses
// zero upwards.
inline void resetTriangle(TriangleOscillator& osc) noexcept
{
    osc.phase = 0.25;
}

// Advances by one frame at `frequency` Hz, then returns the triangle value.
inline float advanceTriangle(TriangleOscillator& osc, float frequency) noexcept
{
    osc.phase += static_cast<double>(frequency) / osc.sampleRate;
    if (osc.phase >= 1.0)
        osc.phase -= std::floor(osc.phase); // same as repeated -1, and bounded for huge steps
    const double tri = osc.phase < 0.5 ? 4.0 * osc.phase - 1.0 : 3.0 - 4.0 * osc.phase;
    return static_cast<float>(tri);
}

// tri[i] = advanceTriangle(osc, frequency[i]) for n frames, the phase kept
// in a register meanwhile.
inline void advanceTriangleBlock(TriangleOscillator& osc, const float* frequency, float* tri, int n) noexcept
{
    double phase = osc.phase;
    const double sampleRate = osc.sampleRate;
    for (int i = 0; i < n; ++i)
    {
        phase += static_cast<double>(frequency[i]) / sampleRate;
        if (phase >= 1.0)
            phase -= std::floor(phase);
        tri[i] = static_cast<float>(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
    }
    osc.phase = phase;
}

// The shaped waveform: tanh(k * tri) / tanh(k).
inline float shapeTriangle(float tri, float k, float tanhK) noexcept
{
    return std::tanh(k * tri) / tanhK;
}
} // namespace marrow

#pragma once

#include "engine/MathBlocks.h"
#include "engine/VoiceBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

// One oscillator's part in advanceTriangles: tri[i] = advanceTriangle(osc,
// frequency[i]) for `frames` frames.
struct TriangleLane
{
    TriangleOscillator* osc;
    const float* frequency;
    float* tri;
    int frames;
};

// One phase sum: phase + step, wrapped into [0, 1), becomes the phase and
// replaces the step.
[[gnu::always_inline]] inline void advancePhase(double& phase, double& step) noexcept
{
    double p = phase + step;
    if (p >= 1.0)
        p -= std::floor(p); // same as repeated -1, and bounded for huge steps
    phase = p;
    step = p;
}

// Frame i of every oscillator; each written out once, so that the phases
// stay in registers.
template <int... K>
[[gnu::always_inline]] inline void advancePhases(double* phase, double (*steps)[maxBlockFrames], int i,
                                                 std::integer_sequence<int, K...>) noexcept
{
    (advancePhase(phase[K], steps[K][i]), ...);
}

// Whether the first `frames` frequencies are all the same number (NaN never is).
inline bool isHeld(const float* frequency, int frames) noexcept
{
    using Quad = float __attribute__((vector_size(16)));
    using QuadMask = int __attribute__((vector_size(16)));
    if (frames <= 0)
        return false;
    const float first = frequency[0];
    QuadMask differs{};
    int i = 0;
    for (; i + 4 <= frames; i += 4)
    {
        Quad f;
        std::memcpy(&f, frequency + i, sizeof f);
        differs |= f != first;
    }
    int rest = 0;
    for (; i < frames; ++i)
        rest |= frequency[i] != first;
    return (differs[0] | differs[1] | differs[2] | differs[3] | rest) == 0;
}

// Advances several oscillators side by side, for at most maxBlockFrames
// frames each: the phase steps (a division each, one in all for a held pitch)
// and the waveform are computed a block at a time (engine/MathBlocks.h), only
// the phase sums frame by frame, all oscillators in one loop so that their
// sums overlap in time. The values are exactly those of advanceTriangle.
template <int Count>
void advanceTriangles(const TriangleLane (&lanes)[Count]) noexcept
{
    double phases[Count][maxBlockFrames];
    for (int k = 0; k < Count; ++k)
    {
        const TriangleLane& lane = lanes[k];
        const double sampleRate = lane.osc->sampleRate;
        if (isHeld(lane.frequency, lane.frames))
        {
            // A held pitch: one division gives every frame's step.
            const double step = static_cast<double>(lane.frequency[0]) / sampleRate;
            std::fill(phases[k], phases[k] + lane.frames, step);
            continue;
        }
        divideBlock(lane.frequency, sampleRate, phases[k], lane.frames);
    }

    int common = lanes[0].frames;
    for (const TriangleLane& lane : lanes)
        common = lane.frames < common ? lane.frames : common;
    double phase[Count];
    for (int k = 0; k < Count; ++k)
        phase[k] = lanes[k].osc->phase;
    for (int i = 0; i < common; ++i)
        advancePhases(phase, phases, i, std::make_integer_sequence<int, Count>{});
    for (int k = 0; k < Count; ++k)
        for (int i = common; i < lanes[k].frames; ++i)
            advancePhase(phase[k], phases[k][i]);

    for (int k = 0; k < Count; ++k)
    {
        lanes[k].osc->phase = phase[k];
        triangleBlock(phases[k], lanes[k].tri, lanes[k].frames);
    }
}

// tri[i] = advanceTriangle(osc, frequency[i]) for n <= maxBlockFrames frames.
inline void advanceTriangleBlock(TriangleOscillator& osc, const float* frequency, float* tri, int n) noexcept
{
    const TriangleLane lanes[1] = {{&osc, frequency, tri, n}};
    advanceTriangles(lanes);
}

// The shaped waveform: tanh(k * tri) / tanh(k).
inline float shapeTriangle(float tri, float k, float tanhK) noexcept
{
    return std::tanh(k * tri) / tanhK;
}
} // namespace marrow

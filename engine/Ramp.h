#pragma once

#include "engine/MathBlocks.h"

#include <cmath>
#include <cstdint>

namespace marrow
{
// Envelope segment: holds a value, or glides geometrically from a start to an
// end value over a number of frames. rampBlock takes the power from
// glideBlock, which computes it in full only every glideStepCount frames and
// keeps the steps between those points with the glide.
// The level every decay envelope glides down to.
inline constexpr float silenceFloor = 1e-5f;

// Frames in `ms` milliseconds at `sampleRate`, in double precision: glide
// lengths and voice lives.
inline double framesForMs(float ms, float sampleRate) noexcept
{
    return static_cast<double>(ms) * 0.001 * static_cast<double>(sampleRate);
}

struct Ramp
{
    static constexpr int32_t hold = 0;
    static constexpr int32_t glide = 2;

    int32_t mode;
    float start;
    float end;
    float ratio;      // end / start, fixed for the glide
    double log2Ratio; // for glideBlock (MathBlocks.h)
    double steps[glideStepCount];
    double t; // frames elapsed since the glide started
    double T; // glide length in frames
    float value;
};

// Holds at `value` from now on.
void holdRamp(Ramp& ramp, float value) noexcept;

// Starts a geometric glide from `from` to `to` over `ms` milliseconds. A start
// below 1e-9 is raised to 1e-9 (the formula needs a positive start); a length
// that is not positive becomes one frame.
void startGlide(Ramp& ramp, float from, float to, float ms, float sampleRate) noexcept;

// One frame: returns the new value. The value never passes the end point.
inline float stepRamp(Ramp& ramp) noexcept
{
    if (ramp.mode != Ramp::glide)
        return ramp.value;
    if (ramp.t >= ramp.T)
    {
        ramp.value = ramp.end;
        ramp.mode = Ramp::hold;
        return ramp.value;
    }
    const auto exponent = static_cast<float>(ramp.t / ramp.T);
    ramp.value = ramp.start * std::pow(ramp.ratio, exponent);
    ramp.t += 1.0;
    if (ramp.t >= ramp.T)
    {
        ramp.value = ramp.end;
        ramp.mode = Ramp::hold;
    }
    return ramp.value;
}

// `n` frames at once into out[0..n): the values of n calls of stepRamp, with
// the power computed by glideBlock (which rounds within a few units in the
// last place of stepRamp's). How the frames are cut into calls changes
// nothing.
void rampBlock(Ramp& ramp, float* out, int n) noexcept;
} // namespace marrow

#include "engine/Ramp.h"

#include "engine/MathBlocks.h"

#include <algorithm>

namespace marrow
{
void holdRamp(Ramp& ramp, float value) noexcept
{
    ramp.mode = Ramp::hold;
    ramp.value = value;
}

void startGlide(Ramp& ramp, float from, float to, float ms, float sampleRate) noexcept
{
    // Written so that a NaN start is raised too.
    const float start = from >= 1e-9f ? from : 1e-9f;
    ramp.mode = Ramp::glide;
    ramp.start = start;
    ramp.value = start;
    ramp.end = to;
    ramp.ratio = to / start;
    ramp.log2Ratio = powLog2(ramp.ratio);
    ramp.t = 0.0;
    const double frames = framesForMs(ms, sampleRate);
    ramp.T = frames > 0.0 ? frames : 1.0;
    glideSteps(ramp.log2Ratio, ramp.T, ramp.steps);
}

namespace
{
// How many of the next `limit` frames of a glide at `t` compute the power:
// those after which t + 1 is still below T. t and t + k are whole numbers
// below 2^53, so every sum and comparison here is exact.
int poweredFrames(double t, double T, int limit) noexcept
{
    if (t + static_cast<double>(limit) < T)
        return limit;
    int k = 0;
    while (k < limit && t + static_cast<double>(k) + 1.0 < T)
        ++k;
    return k;
}
} // namespace

void rampBlock(Ramp& ramp, float* out, int n) noexcept
{
    int i = 0;
    while (i < n)
    {
        if (ramp.mode != Ramp::glide)
        {
            std::fill(out + i, out + n, ramp.value);
            return;
        }
        if (ramp.t >= ramp.T)
        {
            ramp.value = ramp.end;
            ramp.mode = Ramp::hold;
            continue;
        }
        const int powered = poweredFrames(ramp.t, ramp.T, n - i);
        if (powered > 0)
        {
            float* const values = out + i;
            glideBlock(ramp.start, ramp.ratio, ramp.log2Ratio, ramp.steps, ramp.t, ramp.T, values, powered);
            ramp.t += static_cast<double>(powered);
            ramp.value = values[powered - 1];
            i += powered;
        }
        if (i < n)
        {
            // The last frame of the glide lands on its end point.
            ramp.t += 1.0;
            ramp.value = ramp.end;
            ramp.mode = Ramp::hold;
            out[i++] = ramp.value;
        }
    }
}
} // namespace marrow

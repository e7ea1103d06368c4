#include "engine/Ramp.h"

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
    ramp.t = 0.0;
    const double frames = framesForMs(ms, sampleRate);
    ramp.T = frames > 0.0 ? frames : 1.0;
}
} // namespace marrow

/*
 * Maps step numbers to beats and beats back to step numbers without keeping any state; the search
 * climbs with the forward formula, so both agree on swung steps.
 */
#include "sequencer/StepGrid.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
double stepBeat(std::int64_t step, double beats, double swingOffset) noexcept
{
    const double offset = (step & 1) != 0 ? swingOffset : 0.0;
    return (static_cast<double>(step) + offset) * beats;
}

std::int64_t firstStepFrom(double beat, double beats, double swingOffset, double early) noexcept
{
    const double from = beat - early;
    // Written as negations so that NaN also gives step 0 and never reaches the cast below.
    if (!(from > 0.0) || !(beats > 0.0))
        return 0;
    // Starts one step low in case the division rounds up. With beats 0.25, swingOffset 0.2 and
    // from 0.28 it starts at 0 and stops at step 1, at 0.3.
    auto step = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(from / beats)) - 1);
    while (stepBeat(step, beats, swingOffset) < from)
        ++step;
    return step;
}

double snapFrames(double frames) noexcept
{
    const double whole = std::round(frames);
    if (std::abs(frames - whole) < 1e-6)
        frames = whole;
    return std::max(0.0, frames);
}
} // namespace marrow

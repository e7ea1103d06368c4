/*
 * Forces a pattern's fields into their ranges in place and answers lookups on step rates and fill
 * intervals from small tables. Normalising overwrites bad values and reports nothing. The lookups
 * clamp or default their own argument, so the loop length stays in range even for a pattern that
 * was not normalised first.
 */
#include "sequencer/Pattern.h"

#include "sequencer/StepDetails.h"

#include <algorithm>

namespace marrow
{

namespace
{

template <typename T>
T clampValue(T value, T low, T high)
{
    return std::min(std::max(value, low), high);
}

void clampVelocities(std::uint8_t* first, std::uint8_t* last)
{
    for (auto* v = first; v != last; ++v)
        *v = static_cast<std::uint8_t>(clampVelocity(*v));
}

void clampPitches(std::int8_t* first, std::int8_t* last)
{
    for (auto* p = first; p != last; ++p)
        *p = clampValue<std::int8_t>(*p, -24, 24);
}

void normaliseDetails(StepDetail* first, StepDetail* last)
{
    for (auto* d = first; d != last; ++d)
    {
        // The field is unsigned, so only the upper bound needs a check.
        d->probability = std::min(d->probability, neutralProbability);
        d->condition = normalCondition(d->condition);
        d->ratchet = normalRatchet(d->ratchet);
        d->timing = clampValue<std::int8_t>(d->timing, -maxTimingOffset, maxTimingOffset);
        // notLocked is 0xFF, above the locked range, so it has to be skipped: clamped, it would
        // turn an unlocked parameter into one locked at 127. A stored 200 does become 127.
        for (auto& lock : d->locks)
            if (lock != notLocked)
                lock = std::min<std::uint8_t>(lock, 127);
    }
}

// Both rate tables share one index and must agree: ticks are beats times 24, so rate 4 is 1/6 beat
// and 4 ticks.
constexpr std::array<double, 6> rateBeats{1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0};
constexpr std::array<int, 6> rateTicks{24, 12, 8, 6, 4, 3};
constexpr std::array<int, 5> fillEveryBars{0, 2, 4, 8, 16};

} // namespace

void normalise(Pattern& pattern) noexcept
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        pattern.length[lane] = clampValue(pattern.length[lane], 1, maxSteps);
        pattern.rate[lane] = clampValue(pattern.rate[lane], 0, 5);
        // Drops accents on steps that are off: steps 0101 with accents 0110 leave 0100.
        pattern.accents[lane] &= pattern.steps[lane];
        pattern.fillAccents[lane] &= pattern.fill[lane];

        clampVelocities(pattern.vel[lane].data(), pattern.vel[lane].data() + maxSteps);
        clampVelocities(pattern.fillVel[lane].data(), pattern.fillVel[lane].data() + fillSteps);
        clampPitches(pattern.pitch[lane].data(), pattern.pitch[lane].data() + maxSteps);
        clampPitches(pattern.fillPitch[lane].data(), pattern.fillPitch[lane].data() + fillSteps);
        normaliseDetails(pattern.details[lane].data(), pattern.details[lane].data() + maxSteps);
        normaliseDetails(pattern.fillDetails[lane].data(), pattern.fillDetails[lane].data() + fillSteps);
    }
}

// Takes the longest lane, not a common multiple, and counts lanes without steps too: 16 steps at
// rate 3 are 96 ticks, 12 at rate 1 are 144, so the pair gives 144.
int patternLoopTicks(const Pattern& pattern) noexcept
{
    int longest = 0;
    for (int lane = 0; lane < laneCount; ++lane)
        longest = std::max(longest, clampValue(pattern.length[lane], 1, maxSteps) * ticksPerStep(pattern.rate[lane]));
    return longest;
}

double beatsPerStep(int rate) noexcept
{
    return rateBeats[static_cast<std::size_t>(clampValue(rate, 0, 5))];
}

int ticksPerStep(int rate) noexcept
{
    return rateTicks[static_cast<std::size_t>(clampValue(rate, 0, 5))];
}

bool rateSwings(int rate) noexcept
{
    return rate == 1 || rate == 3 || rate == 5;
}

int fillEveryBarsForOption(int option) noexcept
{
    if (option < 0 || option >= static_cast<int>(fillEveryBars.size()))
        return 0;
    return fillEveryBars[static_cast<std::size_t>(option)];
}

// Mirrors the fillEveryBars table by hand, so a change to one needs the same change in the other.
int fillEveryOptionForBars(int bars) noexcept
{
    switch (bars)
    {
    case 16:
        return 4;
    case 8:
        return 3;
    case 4:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

} // namespace marrow

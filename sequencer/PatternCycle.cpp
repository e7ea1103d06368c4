/*
 * Works out how many bars pass before a pattern repeats as a whole, and how many bars one pass of
 * its longest lane fills. The whole cycle starts at one 4/4 bar in ticks and is widened lane by
 * lane to a common multiple, then once more for the fills. It therefore stays a whole number of
 * bars throughout.
 */
#include "sequencer/PatternCycle.h"

#include "sequencer/StepDetails.h"

#include <numeric>

namespace marrow
{

namespace
{

constexpr std::int64_t ticksPerBar = 4 * ticksPerBeat;
constexpr std::int64_t ticksLimit = cycleBarsLimit * ticksPerBar;

bool laneSounds(const Pattern& pattern, std::size_t lane) noexcept
{
    const int length = std::clamp(pattern.length[lane], 1, maxSteps);
    // Shifting a 64-bit value by 64 is undefined, so a full-length lane gets its mask separately.
    // Length 5 gives binary 11111; steps beyond the length do not count.
    const std::uint64_t firstSteps = length == maxSteps ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
    return (pattern.steps[lane] & firstSteps) != 0;
}

// The passes a lane's conditions need to come round: the most any of its
// steps that are on needs (a fill row's, with `fillRow`).
std::int64_t conditionPasses(const Pattern& pattern, std::size_t lane, bool fillRow) noexcept
{
    int passes = 1;
    const int length = fillRow ? fillSteps : std::clamp(pattern.length[lane], 1, maxSteps);
    for (int step = 0; step < length; ++step)
    {
        const auto s = static_cast<std::size_t>(step);
        const bool on = fillRow ? ((pattern.fill[lane] >> step) & 1u) != 0 : ((pattern.steps[lane] >> step) & 1u) != 0;
        if (on)
            passes = std::max(
                passes, conditionCycle((fillRow ? pattern.fillDetails[lane][s] : pattern.details[lane][s]).condition));
    }
    return passes;
}

// The least common multiple, or ticksLimit once it would pass it.
std::int64_t commonCycle(std::int64_t a, std::int64_t b) noexcept
{
    // Dividing before multiplying lets the limit be tested without overflow. 96 and 30 ticks share
    // 6, so the step is 5 and the result 480, five bars. Once at ticksLimit, the result stays
    // there. Both arguments must be positive.
    const std::int64_t step = b / std::gcd(a, b);
    return a > ticksLimit / step ? ticksLimit : a * step;
}

} // namespace

std::int64_t patternCycleBars(const Pattern& pattern, int fillEveryBars) noexcept
{
    std::int64_t cycle = ticksPerBar;
    bool anything = false;
    std::int64_t fillPasses = 1;
    for (std::size_t lane = 0; lane < static_cast<std::size_t>(laneCount); ++lane)
    {
        if (pattern.fill[lane] != 0)
        {
            anything = true;
            fillPasses = std::max(fillPasses, conditionPasses(pattern, lane, true));
        }
        // The fill is looked at before this skip, so a lane with only a fill still counts.
        if (!laneSounds(pattern, lane))
            continue;
        anything = true;
        const int length = std::clamp(pattern.length[lane], 1, maxSteps);
        cycle = commonCycle(cycle, static_cast<std::int64_t>(length) * ticksPerStep(pattern.rate[lane])
                                       * conditionPasses(pattern, lane, false));
    }
    // A fill's conditions count the fills played before it.
    if (anything && fillEveryBars > 0)
        cycle = commonCycle(cycle, std::int64_t{fillEveryBars} * fillPasses * ticksPerBar);
    return std::min(cycle / ticksPerBar, cycleBarsLimit);
}

int patternRepeatBars(const Pattern& pattern, std::int64_t barTicks) noexcept
{
    if (barTicks < 1)
        return 1;
    // Adding barTicks - 1 rounds up: a loop of 144 ticks in bars of 96 gives 239 / 96, so 2.
    return std::max(1, static_cast<int>((patternLoopTicks(pattern) + barTicks - 1) / barTicks));
}

} // namespace marrow

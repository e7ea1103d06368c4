/*
 * Decides whether a step with details plays, and works out the count, velocities and times of its
 * hits. stepPlays joins the condition with a chance draw and carries the previous outcome from
 * call to call through a reference the caller keeps for each lane. Condition and ratchet codes are
 * packed bytes, and unknown ones are read as neutral values instead of being refused. Nothing is
 * stored here, so equal inputs give equal results.
 */
#include "sequencer/StepDetails.h"

#include <algorithm>

namespace marrow
{

namespace
{

constexpr std::uint8_t ratchetCountBits = 0x0F;
constexpr int ratchetRampShift = 4;
constexpr int ratchetRamps = 3;

// SplitMix64's finaliser: every input bit reaches every output bit.
constexpr std::uint64_t mix(std::uint64_t x) noexcept
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

} // namespace

bool isConditionCode(std::uint8_t code) noexcept
{
    if (code <= conditionCode(StepCondition::notPrevious))
        return true;
    // Codes past the named conditions pack "pass n of m" as m * 8 + n - 1: 17 gives m = 2 and n =
    // 2. An m below 2 or an n above m is refused.
    const int m = code / 8;
    const int n = code % 8 + 1;
    return m >= 2 && m <= maxConditionPasses && n <= m;
}

std::uint8_t normalCondition(std::uint8_t code) noexcept
{
    return isConditionCode(code) ? code : conditionCode(StepCondition::always);
}

bool conditionHolds(std::uint8_t code, const ConditionContext& context) noexcept
{
    switch (static_cast<StepCondition>(code))
    {
    case StepCondition::always:
        return true;
    case StepCondition::first:
        return context.pass == 0;
    case StepCondition::notFirst:
        return context.pass > 0;
    case StepCondition::fill:
        return context.fill;
    case StepCondition::notFill:
        return !context.fill;
    case StepCondition::previous:
        return context.previous;
    case StepCondition::notPrevious:
        return !context.previous;
    }
    // The raw code is accepted here, so an invalid one has to hold just as always does.
    if (!isConditionCode(code))
        return true;
    const int m = code / 8;
    const int n = code % 8 + 1;
    // Passes count from 0, so code 17 holds on passes 1, 3, 5 and so on; a negative pass never
    // matches.
    return context.pass >= 0 && context.pass % m == n - 1;
}

// The two conditions that read the previous outcome don't replace it, so several in a row all
// refer to the same earlier step. Steps that are certain to play leave it alone too.
bool setsPrevious(const StepDetail& detail) noexcept
{
    const auto condition = static_cast<StepCondition>(normalCondition(detail.condition));
    if (condition == StepCondition::previous || condition == StepCondition::notPrevious)
        return false;
    return condition != StepCondition::always || detail.probability < neutralProbability;
}

// The draw depends only on its arguments, so evaluating a step again, or ahead of its place, gives
// the same number.
int chanceDraw(std::uint64_t seed, int lane, std::int64_t counter, bool fillRow) noexcept
{
    std::uint64_t x = mix(seed ^ 0x6A09E667F3BCC909ull);
    // The lane is shifted to free the lowest bit for the row: lane 3 gives 6 normally and 7 in the
    // fill row, so the two draw separately.
    x = mix(x ^ (static_cast<std::uint64_t>(lane) << 1 | (fillRow ? 1u : 0u)));
    x = mix(x ^ static_cast<std::uint64_t>(counter));
    // The top 32 bits scaled to 0..99 without the bias of a remainder.
    return static_cast<int>(((x >> 32) * 100u) >> 32);
}

bool stepPlays(const StepDetail& detail, const StepOccasion& occasion, bool& previous) noexcept
{
    const std::uint8_t condition = normalCondition(detail.condition);
    if (condition == neutralCondition && detail.probability >= neutralProbability)
        return true;
    const ConditionContext context{occasion.pass, occasion.fill, previous};
    const bool plays =
        conditionHolds(condition, context)
        && (detail.probability >= neutralProbability
            || chanceDraw(occasion.seed, occasion.lane, occasion.counter, occasion.fillRow) < detail.probability);
    // A step that failed its condition or its chance is recorded as well, as false.
    if (setsPrevious(detail))
        previous = plays;
    return plays;
}

int conditionCycle(std::uint8_t code) noexcept
{
    const std::uint8_t condition = normalCondition(code);
    // Only pass 0 differs from the rest, so two passes are enough to show both outcomes.
    if (condition == conditionCode(StepCondition::first) || condition == conditionCode(StepCondition::notFirst))
        return 2;
    if (condition > conditionCode(StepCondition::notPrevious))
        return condition / 8;
    return 1;
}

bool isRatchetHitCount(int hits) noexcept
{
    return hits == 1 || hits == 2 || hits == 3 || hits == 4 || hits == 6 || hits == 8;
}

std::uint8_t normalRatchet(std::uint8_t code) noexcept
{
    const int hits = code & ratchetCountBits;
    const int ramp = code >> ratchetRampShift;
    // The two halves are repaired independently: 0x25 has the unsupported count 5 but a valid ramp
    // 2, and becomes 0x21.
    return static_cast<std::uint8_t>((isRatchetHitCount(hits) ? hits : 1)
                                     | ((ramp < ratchetRamps ? ramp : 0) << ratchetRampShift));
}

int ratchetHits(std::uint8_t code) noexcept
{
    const int hits = code & ratchetCountBits;
    return isRatchetHitCount(hits) ? hits : 1;
}

RatchetRamp ratchetRamp(std::uint8_t code) noexcept
{
    const int ramp = code >> ratchetRampShift;
    return ramp < ratchetRamps ? static_cast<RatchetRamp>(ramp) : RatchetRamp::flat;
}

int ratchetVelocity(int velocity, int hit, int hits, RatchetRamp ramp) noexcept
{
    if (hits <= 1 || ramp == RatchetRamp::flat)
        return velocity;
    const int share = ramp == RatchetRamp::rising ? hit + 1 : hits - hit;
    // Adding hits / 2 rounds to nearest: velocity 100 rising over 3 hits gives 33, 67, 100, and
    // falling gives the reverse. The floor of 1 keeps a quiet hit from reaching velocity 0.
    return std::max(1, (velocity * share + hits / 2) / hits);
}

HitTimes hitTimes(const StepDetail& detail, double straightLength, double swungLength) noexcept
{
    const int timing = std::clamp<int>(detail.timing, -maxTimingOffset, maxTimingOffset);
    // The offset is in 24ths of the straight step, so swing doesn't change it, while the hits
    // divide the swung length: 4 hits over 6000 are 1500 apart. Negative timing gives a negative
    // offset, which is early.
    return {straightLength * timing / 24.0, swungLength / ratchetHits(detail.ratchet)};
}

bool hasLocks(const StepDetail& detail) noexcept
{
    for (const auto lock : detail.locks)
        if (lock != notLocked)
            return true;
    return false;
}

bool isNeutral(const StepDetail& detail) noexcept
{
    // Codes are compared after normalising, so a detail with an invalid condition or hit count can
    // still be neutral; with a single hit the ramp has no effect and is ignored.
    return detail.probability >= neutralProbability && normalCondition(detail.condition) == neutralCondition
           && ratchetHits(detail.ratchet) == 1 && detail.timing == 0 && !hasLocks(detail);
}

} // namespace marrow

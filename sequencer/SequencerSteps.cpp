// The sequencer's steps with their details: whether a step plays (its
// condition and chance), its hits (a ratchet spreads them over the step, its
// timing moves them off the grid) and its sound locks. A hit due on the
// frame the step is reached sounds in the same pass as a step without
// details would; any other goes into the pending hits. A step pulled early
// is evaluated when the step before it plays, one step ahead of its place.

#include "sequencer/Sequencer.h"
#include "sequencer/StepDetails.h"

#include <cmath>

namespace marrow
{

// Another pattern takes over the lanes (a switch, a song's next entry):
// what the old one had evaluated ahead of its place goes, what it played
// rings on.
void Sequencer::handOverLanes() noexcept
{
    pending.dropUnreached(laneCount);
    for (int lane = 0; lane < laneCount; ++lane)
    {
        clocks[static_cast<std::size_t>(lane)].earlyStep = -1;
        clocks[static_cast<std::size_t>(lane)].earlyCounter = -1;
    }
}

void Sequencer::restartDetails() noexcept
{
    for (auto& clock : clocks)
    {
        clock.earlyStep = -1;
        clock.earlyCounter = -1;
    }
    previousOutcomes = 0;
    fillsBegun = 0;
    fillPass = 0;
    fillEarlyPosition = -1;
    fillEarlyLanes = 0;
}

double Sequencer::swungLength(const Clock& clock, bool swings) const noexcept
{
    double w = swings ? 2.0 * settingsCopy.swing - 1.0 : 0.0;
    if (clock.stepCounter % 2 != 0)
        w = -w;
    return (1.0 + w) * clock.stepLength;
}

bool Sequencer::stepPlays(const StepDetail& detail, const StepPlace& place) noexcept
{
    const std::uint32_t bit = 1u << place.lane;
    bool previous = (previousOutcomes & bit) != 0;
    const bool plays = marrow::stepPlays(
        detail, {settingsCopy.seed, place.lane, place.counter, place.fillRow, place.pass, place.fill}, previous);
    previousOutcomes = previous ? previousOutcomes | bit : previousOutcomes & ~bit;
    return plays;
}

void Sequencer::scheduleStep(int velocity, int pitch, bool accented, const StepDetail& detail, const StepPlace& place,
                             PassTriggers& triggers) noexcept
{
    const int slot = place.lane;
    const int semitones = isTomSlot(slot) && melodicToms ? pitch : 0;
    const float gain = accented ? static_cast<float>(1.0 + settingsCopy.accentAmount) : 1.0f;
    const HitTimes times = hitTimes(detail, place.straightLength, place.swungLength);
    const int hits = ratchetHits(detail.ratchet);
    const RatchetRamp ramp = ratchetRamp(detail.ratchet);
    const bool locked = hasLocks(detail);

    for (int hit = 0; hit < hits; ++hit)
    {
        int v = ratchetVelocity(velocity, hit, hits, ramp);
        if (accented)
            v = std::min(v, 110) + 17;
        const double countdown = place.gridCountdown + times.offset + hit * times.spacing;
        if (countdown <= fireTolerance)
        {
            // Before the frame it is evaluated on: a step pulled early whose
            // place came before the transport started (or whose timing
            // changed just now). Live it sounds at once; in a loop its
            // next pass plays it at the loop's end.
            if (countdown <= -1.0 && loopRender)
                continue;
            if ((muteMask >> slot) & 1)
                continue;
            if (triggers.count < static_cast<int>(triggers.items.size()))
                triggers.items[static_cast<std::size_t>(triggers.count++)] = {slot,      v,      gain,
                                                                              semitones, locked, detail.locks};
            continue;
        }
        PendingHit pendingHit;
        pendingHit.countdown = countdown;
        pendingHit.gridCountdown = place.gridCountdown;
        pendingHit.gain = gain;
        pendingHit.velocity = static_cast<std::int16_t>(v);
        pendingHit.slot = static_cast<std::int8_t>(slot);
        pendingHit.semitones = static_cast<std::int8_t>(semitones);
        pendingHit.clock = static_cast<std::uint8_t>(place.clock);
        pendingHit.locked = locked;
        pendingHit.locks = detail.locks;
        pending.push(pendingHit);
    }
}

// The step the lane's clock has reached. During a fill the lanes rest,
// except for steps whose condition is to play while a fill plays.
void Sequencer::fireLaneStep(int lane, PassTriggers& triggers) noexcept
{
    const Pattern& p = pattern();
    const auto l = static_cast<std::size_t>(lane);
    const Clock& clock = clocks[l];
    const auto s = static_cast<std::size_t>(clock.stepIndex);
    const int rate = p.rate[l];
    const StepDetail& detail = p.details[l][s];

    const auto sixteenth =
        static_cast<std::int64_t>(std::floor(static_cast<double>(clock.stepCounter) * beatsPerStep(rate) * 4.0 + 1e-9));
    const bool fill = isFillPosition(sixteenth);
    if (fill && normalCondition(detail.condition) != conditionCode(StepCondition::fill))
        return;

    const StepPlace place{lane, false,           clock.stepCounter, clock.passes,
                          fill, clock.countdown, clock.stepLength,  swungLength(clock, rateSwings(rate)),
                          lane};
    if (stepPlays(detail, place))
        scheduleStep(p.vel[l][s], p.pitch[l][s], ((p.accents[l] >> s) & 1u) != 0, detail, place, triggers);
}

void Sequencer::fireFillStep(int lane, std::int64_t position, int step, std::int64_t pass, double gridCountdown,
                             PassTriggers& triggers) noexcept
{
    const Pattern& p = pattern();
    const auto l = static_cast<std::size_t>(lane);
    const auto g = static_cast<std::size_t>(step);
    const Clock& clock = clocks[fillClock];
    const StepDetail& detail = p.fillDetails[l][g];
    // The fill clock's step counter is at `position` both when it plays the
    // step and when it looks one ahead (it has moved on by then).
    const StepPlace place{
        lane, true, position, pass, true, gridCountdown, clock.stepLength, swungLength(clock, true), fillClock};
    if (stepPlays(detail, place))
        scheduleStep(p.fillVel[l][g], p.fillPitch[l][g], ((p.fillAccents[l] >> g) & 1u) != 0, detail, place, triggers);
}

// After the clock moved on: the step it plays next, when that is on and
// pulled early, is evaluated now and its hits queued ahead of its place.
void Sequencer::lookAheadLane(int lane, PassTriggers& triggers) noexcept
{
    const Pattern& p = pattern();
    const auto l = static_cast<std::size_t>(lane);
    Clock& clock = clocks[l];
    const int next = clock.stepIndex;
    if (((p.steps[l] >> next) & 1u) == 0 || p.details[l][static_cast<std::size_t>(next)].timing >= 0)
        return;
    fireLaneStep(lane, triggers);
    clock.earlyStep = next;
    clock.earlyCounter = clock.stepCounter;
}

void Sequencer::lookAheadFill(PassTriggers& triggers) noexcept
{
    const Pattern& p = pattern();
    const Clock& clock = clocks[fillClock];
    const std::int64_t next = clock.stepCounter;
    const std::int64_t inBar = next - barPhase - barOf(next) * barSixteenths;
    if (!isFillPosition(next) || inBar >= fillSteps)
        return;
    const auto g = static_cast<std::size_t>(inBar);
    const std::int64_t pass = next > 0 && isFillPosition(next - 1) ? fillPass : fillsBegun;
    int early = 0;
    for (int lane = 0; lane < laneCount; ++lane)
    {
        const auto l = static_cast<std::size_t>(lane);
        if (((p.fill[l] >> g) & 1u) == 0 || p.fillDetails[l][g].timing >= 0)
            continue;
        fireFillStep(lane, next, static_cast<int>(g), pass, clock.countdown, triggers);
        early |= 1 << lane;
    }
    fillEarlyPosition = next;
    fillEarlyLanes = early;
}

} // namespace marrow

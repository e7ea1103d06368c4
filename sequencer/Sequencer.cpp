#include "sequencer/Sequencer.h"

#include "sequencer/StepGrid.h"

#include <cmath>
#include <limits>

namespace marrow
{

namespace
{

constexpr auto relaxed = std::memory_order_relaxed;

// Catches zero, negative, infinite and NaN values, which would otherwise reach the step length as
// a division by zero or a countdown that never runs out.
double validOr(double value, double fallback)
{
    return std::isfinite(value) && value > 0.0 ? value : fallback;
}

// The fastest and slowest tempo an outside transport may set.
constexpr double lowestFollowedTempo = 1.0;
constexpr double highestFollowedTempo = 999.0;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

Sequencer::Sequencer() : bankStorage(std::make_unique<Pattern[]>(bankSize + 1))
{
    for (int slot = 0; slot < bankSize; ++slot)
        slots[static_cast<std::size_t>(slot)] = &bankStorage[static_cast<std::size_t>(slot)];
    scratch = &bankStorage[bankSize];
    normalise(settingsCopy);
    normalise(songCopy);
}

// The settings first: the writer publishes a slot before the settings that
// choose it, so every slot read after them is at least as new.
void Sequencer::refresh(const SequencerMirrors& mirrors) noexcept
{
    if (mirrors.settings.publications() != settingsPublication
        && mirrors.settings.read(settingsScratch, settingsPublication))
        settingsCopy = settingsScratch;
    if (mirrors.song.publications() != songPublication && mirrors.song.read(songScratch, songPublication))
        songCopy = songScratch;
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
    {
        if (mirrors.slots[slot].publications() == slotPublications[slot])
            continue;
        if (mirrors.slots[slot].read(*scratch, slotPublications[slot]))
            std::swap(slots[slot], scratch);
    }
}

int Sequencer::laneLength(int lane) const noexcept
{
    // The clamp keeps the modulo in fireLane away from zero and the step index within the 64 mask
    // bits.
    return std::clamp(pattern().length[static_cast<std::size_t>(lane)], 1, maxSteps);
}

void Sequencer::beginBlock(const BlockInputs& inputs) noexcept
{
    const SequencerSettings& settings = settingsCopy;
    const TransportInput& transport = inputs.transport;
    const double sampleRate = validOr(inputs.sampleRate, 44100.0);
    const double expectedPpq = framesPerBeat > 0.0 ? blockPpq + static_cast<double>(blockElapsed) / framesPerBeat : 0.0;

    // With an outside transport, it says whether and how fast the music
    // plays; Tavro's own play request does not count.
    const bool following = transport.source != SyncSource::internal;
    const double tempo = following ? std::clamp(validOr(transport.bpm, validOr(settings.bpm, 120.0)),
                                                lowestFollowedTempo, highestFollowedTempo)
                                   : validOr(settings.bpm, 120.0);
    blockTempo = tempo;
    sampleRateNow = sampleRate;
    const bool startChanged = !following && settings.startCounter != lastStartCounter;
    if (startChanged || following)
        songEnded = false;
    playing = following ? settings.enabled && transport.rolling : settings.playing() && !songEnded;
    positioned = following && playing && transport.positionKnown && std::isfinite(transport.ppq)
                 && std::abs(transport.ppq) < 1e12;
    fillEveryBars = std::max(0, inputs.fillEveryBars);
    muteMask = inputs.muteMask & allSlotsMask;
    melodicToms = inputs.melodicToms;

    if (inputs.fillParameterOn && !fillParameterWasOn)
        ++fillPresses;
    fillParameterWasOn = inputs.fillParameterOn;

    const bool hostChanged = following != wasFollowing;
    const bool restart = startChanged || playing != wasPlaying || hostChanged;
    loopRender = inputs.loopRender;
    if (restart)
    {
        // What a stop leaves to sound: nothing live; offline, the hits of the
        // steps already reached.
        if (!playing && loopRender)
            pending.keepReached();
        else
            pending.clear();
        restartDetails();
    }
    framesPerBeat = sampleRate * 60.0 / tempo;
    blockElapsed = 0;
    blockPpq = positioned ? transport.ppq : 0.0;
    if (positioned)
        readBar(transport);
    else
    {
        barSixteenths = fillSteps;
        barPhase = 0;
    }

    // Which pattern plays: a start plays the one chosen last (or the song's
    // first entry), a new choice takes over as the switch mode says, a song
    // decides for itself.
    const int previousSlot = playingSlot;
    const std::int64_t previousOrigin = laneOriginTick;
    const bool choiceChanged = settings.selectCounter != lastSelectCounter;
    lastSelectCounter = settings.selectCounter;
    if (restart)
    {
        if (choiceChanged)
            chosenSlot = std::clamp(settings.current, 0, bankSize - 1);
        playingSlot = chosenSlot;
        queuedSlot = -1;
        lastEventTick = -1;
        laneOriginTick = 0;
        originSixteenth = 0;
        laneOriginBeat = 0.0;
    }
    else if (choiceChanged)
    {
        takeChoice(std::clamp(settings.current, 0, bankSize - 1), settings.selectAtOnce);
    }
    const bool songWasActive = settings.songMode == wasSongMode && songActiveBefore;
    if (!songActive() && songActiveBefore)
        songEntry = -1;
    if (positioned && !songActive())
    {
        laneOriginTick = 0;
        originSixteenth = 0;
        laneOriginBeat = 0.0;
    }
    beginSong(restart, songWasActive);
    songActiveBefore = songActive();
    wasSongMode = settings.songMode;
    const Pattern& p = pattern();

    for (int c = 0; c < clockCount; ++c)
    {
        Clock& clock = clocks[static_cast<std::size_t>(c)];
        const bool isFill = c == fillClock;
        const int rate = isFill ? defaultRate : p.rate[static_cast<std::size_t>(c)];
        const double stepLength = sampleRate * 60.0 / tempo * beatsPerStep(rate);

        if (restart)
        {
            clock.countdown = 0.0;
            clock.stepIndex = 0;
            clock.stepCounter = 0;
            clock.passes = 0;
        }
        else if (clock.stepLength > 0.0 && clock.stepLength != stepLength)
        {
            // Keeps the phase within the current step when tempo or rate
            // change, and so the hits still to come of that clock's steps.
            const double ratio = stepLength / clock.stepLength;
            clock.countdown *= ratio;
            pending.rescale(c, ratio);
        }
        clock.stepLength = stepLength;

        const int length = isFill ? fillSteps : laneLength(c);
        if (clock.stepIndex >= length)
        {
            clock.stepIndex = 0;
            ++clock.passes;
        }

        if (!isFill)
        {
            auto& playhead = published.playheads[static_cast<std::size_t>(c)];
            if (restart || !playing || playhead.load(relaxed) >= length)
                playhead.store(-1, relaxed);
        }
    }

    bool located = false;
    if (positioned)
    {
        // Continuous when the position is where the last block ended (within
        // half a frame); anything else is a locate, a loop or a start.
        const bool continuous =
            wasPositioned && !restart && std::abs(transport.ppq - expectedPpq) * framesPerBeat < 0.5;
        const bool sameLanes = playingSlot == previousSlot && laneOriginTick == previousOrigin;
        if (!sameLanes)
            handOverLanes();
        positionClocks(continuous, false, continuous && sameLanes);
        located = !continuous;
        if (located)
        {
            lastEventTick = -1;
            // Hits queued for where the music was belong to it no more.
            pending.clear();
            restartDetails();
        }
    }
    publishSwitching();

    if (restart || !playing || located)
        published.fillPosition.store(-1, relaxed);

    if (!playing || startChanged || hostChanged || located)
    {
        fillStart = -1;
        fillEnd = -1;
    }

    takeFillRequests(static_cast<std::int64_t>(settings.fillRequestCounter) + fillPresses);

    const std::int64_t next = clocks[fillClock].stepCounter;
    if (fillEnd >= 0 && fillEnd < next)
    {
        fillStart = -1;
        fillEnd = -1;
    }

    published.fillState.store(computeFillState(), relaxed);

    lastStartCounter = settings.startCounter;
    wasPlaying = playing;
    wasFollowing = following;
    wasPositioned = positioned;
}

// Every request toggles: it schedules a fill from the next beat to the end of
// that bar, or cancels one that has not started yet. At most four toggles are
// taken per block; requests while stopped are used up without effect.
void Sequencer::takeFillRequests(std::int64_t total) noexcept
{
    if (total == fillRequestsConsumed)
        return;

    const std::int64_t toggles = std::min<std::int64_t>(total - fillRequestsConsumed, 4);
    fillRequestsConsumed = total;
    if (!playing || toggles <= 0)
        return;

    const std::int64_t next = clocks[fillClock].stepCounter;
    const std::int64_t nextBeat = floorDiv(next + 3, 4) * 4;
    const std::int64_t barEnd = barPhase + (barOf(nextBeat) + 1) * barSixteenths;

    bool scheduled = false;
    for (std::int64_t i = 0; i < toggles; ++i)
    {
        if (fillStart > next)
        {
            fillStart = -1;
            scheduled = false;
        }
        else
        {
            fillStart = nextBeat;
            scheduled = true;
        }
    }

    fillEnd = scheduled ? barEnd : -1;
    if (!scheduled)
        fillStart = -1;
}

// The bar (counted from the one that starts at or before the first
// sixteenth) that a sixteenth falls in.
std::int64_t Sequencer::barOf(std::int64_t sixteenth) const noexcept
{
    return floorDiv(sixteenth - barPhase, barSixteenths);
}

bool Sequencer::isFillPosition(std::int64_t position) const noexcept
{
    if (fillStart >= 0 && fillStart <= position && position < fillEnd)
        return true;
    if (fillEveryBars <= 0 || position < 0)
        return false;
    const std::int64_t bar = barOf(position);
    return bar % fillEveryBars == fillEveryBars - 1 && position - barPhase - bar * barSixteenths < fillSteps;
}

// The host's bar in sixteenths: its length from the time signature (4/4
// when the host gives none that makes sense), its phase from the start of
// the bar the block begins in.
void Sequencer::readBar(const TransportInput& transport) noexcept
{
    const bool sensible = transport.beatsPerBar >= 1 && transport.beatsPerBar <= 64 && transport.beatUnit >= 1
                          && transport.beatUnit <= 32 && (transport.beatUnit & (transport.beatUnit - 1)) == 0;
    const double barBeats = sensible ? transport.beatsPerBar * 4.0 / transport.beatUnit : 4.0;
    barSixteenths = std::clamp<std::int64_t>(std::llround(barBeats * 4.0), 1, 256);
    const double start = transport.barStartPpq;
    const bool startKnown = std::isfinite(start) && std::abs(start) < 1e12 && start <= transport.ppq + 1e-6;
    const std::int64_t startSixteenth = startKnown ? std::llround(start * 4.0) : 0;
    barPhase = startSixteenth - floorDiv(startSixteenth, barSixteenths) * barSixteenths;
}

// Every clock takes the step the position now implies: the first step at or
// after it (or less than a frame before it, which sounds now). A clock whose
// time line went on from where it was (`fillContinuous` for the fill clock,
// `lanesContinuous` for the lanes) never goes back to a step it already
// played. Lanes count from the lanes' origin, the fill clock from the song's
// start; `lanesOnly` leaves the fill clock alone.
void Sequencer::positionClocks(bool fillContinuous, bool lanesOnly, bool lanesContinuous) noexcept
{
    const double now = blockPpq + static_cast<double>(blockElapsed) / framesPerBeat;
    const double early = framesCountedNow / framesPerBeat;
    const double swingOffset = 2.0 * settingsCopy.swing - 1.0;
    for (int c = 0; c < (lanesOnly ? laneCount : clockCount); ++c)
    {
        Clock& clock = clocks[static_cast<std::size_t>(c)];
        const bool isFill = c == fillClock;
        const bool continuous = isFill ? fillContinuous : lanesContinuous;
        const int rate = isFill ? defaultRate : pattern().rate[static_cast<std::size_t>(c)];
        const double beats = beatsPerStep(rate);
        const double offset = isFill || rateSwings(rate) ? swingOffset : 0.0;
        const double origin = isFill ? 0.0 : laneOriginBeat;
        std::int64_t step = firstStepFrom(now - origin, beats, offset, early);
        if (continuous)
            step = std::max(step, clock.stepCounter);
        const int length = isFill ? fillSteps : laneLength(c);
        clock.stepCounter = step;
        clock.stepIndex = static_cast<int>(step % length);
        clock.passes = floorDiv(step, length);
        clock.countdown = snapFrames((stepBeat(step, beats, offset) + origin - now) * framesPerBeat);
        clock.stepLength = beats * framesPerBeat;
        if (!continuous && !isFill)
            published.playheads[static_cast<std::size_t>(c)].store(-1, relaxed);
    }
}

int Sequencer::computeFillState() const noexcept
{
    if (!playing)
        return fillStateNone;
    // The counter names the step to come, so next - 1 is the one sounding now. Testing both
    // reports a fill from just before its first step until its last one ends.
    const std::int64_t next = clocks[fillClock].stepCounter;
    if (isFillPosition(next - 1) || isFillPosition(next))
        return fillStatePlaying;
    return fillStart >= 0 ? fillStatePending : fillStateNone;
}

void Sequencer::clearClocks() noexcept
{
    for (auto& clock : clocks)
    {
        clock.stepIndex = 0;
        clock.stepCounter = 0;
        clock.countdown = 0.0;
        clock.passes = 0;
    }
    pending.clear();
    restartDetails();
    for (auto& playhead : published.playheads)
        playhead.store(-1, relaxed);
    published.fillPosition.store(-1, relaxed);
    // The lanes and a song count again from here.
    laneOriginTick = 0;
    originSixteenth = 0;
    laneOriginBeat = 0.0;
    lastEventTick = -1;
    songStartBar = 0;
}

// Each lane adds at most one step and the fill clock at most one more per lane, which is what the
// 2 * laneCount trigger slots allow for.
void Sequencer::firePass(PassTriggers& triggers) noexcept
{
    for (int lane = 0; lane < laneCount; ++lane)
        if (clocks[static_cast<std::size_t>(lane)].countdown <= fireTolerance)
            fireLane(lane, triggers);

    if (clocks[fillClock].countdown <= fireTolerance)
        fireFillClock(triggers);
}

void Sequencer::fireLane(int lane, PassTriggers& triggers) noexcept
{
    const Pattern& p = pattern();
    const auto l = static_cast<std::size_t>(lane);
    Clock& clock = clocks[l];
    const int step = clock.stepIndex;
    const int rate = p.rate[l];

    published.playheads[l].store(songSilent ? -1 : step, relaxed);

    if (!songSilent && ((p.steps[l] >> step) & 1u)
        && !(clock.earlyStep == step && clock.earlyCounter == clock.stepCounter))
        fireLaneStep(lane, triggers);

    clock.stepIndex = (step + 1) % laneLength(lane);
    if (clock.stepIndex == 0)
        ++clock.passes;
    advanceClock(clock, rateSwings(rate), beatsPerStep(rate), laneOriginBeat);
    lookAheadLane(lane, triggers);
}

void Sequencer::fireFillClock(PassTriggers& triggers) noexcept
{
    const Pattern& p = pattern();
    Clock& clock = clocks[fillClock];
    const std::int64_t position = clock.stepCounter;

    // A bar longer than the fill's sixteen steps is silent after them.
    const std::int64_t inBar = position - barPhase - barOf(position) * barSixteenths;
    if (!songSilent && isFillPosition(position) && inBar < fillSteps)
    {
        const int g = static_cast<int>(inBar);
        published.fillPosition.store(g, relaxed);
        if (position == 0 || !isFillPosition(position - 1))
            fillPass = fillsBegun++;
        const int early = fillEarlyPosition == position ? fillEarlyLanes : 0;
        for (int lane = 0; lane < laneCount; ++lane)
            if (((p.fill[static_cast<std::size_t>(lane)] >> g) & 1u) && ((early >> lane) & 1) == 0)
                fireFillStep(lane, position, g, fillPass, clock.countdown, triggers);
    }
    else
    {
        published.fillPosition.store(-1, relaxed);
    }

    clock.stepIndex = (clock.stepIndex + 1) % fillSteps;
    advanceClock(clock, true, beatsPerStep(defaultRate), 0.0);
    lookAheadFill(triggers);
}

// Swung clocks lengthen the steps with an even step counter by (1 + w) and
// shorten the odd ones by (1 - w), so a pair of steps keeps its length.
void Sequencer::advanceClock(Clock& clock, bool swings, double beats, double originBeat) noexcept
{
    double w = swings ? 2.0 * settingsCopy.swing - 1.0 : 0.0;
    if (positioned)
    {
        // The next step where the position puts it, from now.
        ++clock.stepCounter;
        const double beat = stepBeat(clock.stepCounter, beats, w) + originBeat;
        clock.countdown = snapFrames((beat - blockPpq) * framesPerBeat - static_cast<double>(blockElapsed));
        return;
    }
    if (clock.stepCounter % 2 != 0)
        w = -w;
    clock.countdown += (1.0 + w) * clock.stepLength;
    ++clock.stepCounter;
}

int Sequencer::framesToRender(int framesLeft) const noexcept
{
    if (!playing && pending.empty())
        return framesLeft;

    double soonest = pending.soonest(std::numeric_limits<double>::infinity());
    if (playing)
        for (const auto& clock : clocks)
            soonest = std::min(soonest, clock.countdown);

    const double frames = std::ceil(soonest - fireTolerance);
    if (!(frames < static_cast<double>(framesLeft)))
        return framesLeft;
    return std::max(1, static_cast<int>(frames));
}

void Sequencer::advance(int frames) noexcept
{
    pending.advance(frames);
    blockElapsed += frames;
    if (!playing)
        return;
    for (auto& clock : clocks)
        clock.countdown -= frames;
}

} // namespace marrow

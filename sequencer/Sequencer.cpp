#include "sequencer/Sequencer.h"

#include <cmath>
#include <limits>

namespace marrow
{

namespace
{

constexpr auto relaxed = std::memory_order_relaxed;

// A clock fires when its countdown is within this of zero; the same margin
// keeps a fractional countdown from rounding up to one frame too many.
constexpr double fireTolerance = 1e-8;

double validOr(double value, double fallback)
{
    return std::isfinite(value) && value > 0.0 ? value : fallback;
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
    return std::clamp(pattern().length[static_cast<std::size_t>(lane)], 1, maxSteps);
}

void Sequencer::beginBlock(const BlockInputs& inputs) noexcept
{
    const SequencerSettings& settings = settingsCopy;
    const double sampleRate = validOr(inputs.sampleRate, 44100.0);
    const bool following = inputs.transport.source != SyncSource::internal;
    const double tempo = validOr(settings.bpm, 120.0);
    blockTempo = tempo;

    playing = settings.playing();
    fillEveryBars = std::max(0, inputs.fillEveryBars);
    muteMask = inputs.muteMask & allSlotsMask;
    melodicToms = inputs.melodicToms;

    if (inputs.fillParameterOn && !fillParameterWasOn)
        ++fillPresses;
    fillParameterWasOn = inputs.fillParameterOn;

    if (settings.selectCounter != lastSelectCounter)
    {
        lastSelectCounter = settings.selectCounter;
        playingSlot = std::clamp(settings.current, 0, bankSize - 1);
    }
    published.playingSlot.store(playingSlot, relaxed);
    const Pattern& p = pattern();

    const bool startChanged = settings.startCounter != lastStartCounter;
    const bool hostChanged = following != wasFollowing;
    const bool restart = startChanged || playing != wasPlaying || hostChanged;

    for (int c = 0; c < clockCount; ++c)
    {
        Clock& clock = clocks[static_cast<std::size_t>(c)];
        const bool isFill = c == fillClock;
        const int rate = isFill ? 3 : p.rate[static_cast<std::size_t>(c)];
        const double stepLength = sampleRate * 60.0 / tempo * beatsPerStep(rate);

        if (restart)
        {
            clock.countdown = 0.0;
            clock.stepIndex = 0;
            clock.stepCounter = 0;
        }
        else if (clock.stepLength > 0.0 && clock.stepLength != stepLength)
        {
            // Keeps the phase within the current step when tempo or rate change.
            clock.countdown *= stepLength / clock.stepLength;
        }
        clock.stepLength = stepLength;

        const int length = isFill ? fillSteps : laneLength(c);
        if (clock.stepIndex >= length)
            clock.stepIndex = 0;

        if (!isFill)
        {
            auto& playhead = published.playheads[static_cast<std::size_t>(c)];
            if (restart || !playing || playhead.load(relaxed) >= length)
                playhead.store(-1, relaxed);
        }
    }

    if (restart || !playing)
        published.fillPosition.store(-1, relaxed);

    if (!playing || startChanged || hostChanged)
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
    const std::int64_t nextBeat = (next + 3) / 4 * 4;
    const std::int64_t barEnd = nextBeat / fillSteps * fillSteps + fillSteps;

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

bool Sequencer::isFillPosition(std::int64_t position) const noexcept
{
    if (fillStart >= 0 && fillStart <= position && position < fillEnd)
        return true;
    return fillEveryBars > 0 && position >= 0 && (position / fillSteps) % fillEveryBars == fillEveryBars - 1;
}

int Sequencer::computeFillState() const noexcept
{
    if (!playing)
        return fillStateNone;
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
    }
    for (auto& playhead : published.playheads)
        playhead.store(-1, relaxed);
    published.fillPosition.store(-1, relaxed);
}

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

    published.playheads[l].store(step, relaxed);

    if ((p.steps[l] >> step) & 1u)
    {
        const auto sixteenth = static_cast<std::int64_t>(
            std::floor(static_cast<double>(clock.stepCounter) * beatsPerStep(rate) * 4.0 + 1e-9));
        if (!isFillPosition(sixteenth))
        {
            const auto s = static_cast<std::size_t>(step);
            addStep(lane, p.vel[l][s], p.pitch[l][s], ((p.accents[l] >> step) & 1u) != 0, triggers);
        }
    }

    clock.stepIndex = (step + 1) % laneLength(lane);
    advanceClock(clock, rateSwings(rate));
}

void Sequencer::fireFillClock(PassTriggers& triggers) noexcept
{
    const Pattern& p = pattern();
    Clock& clock = clocks[fillClock];
    const std::int64_t position = clock.stepCounter;

    if (isFillPosition(position))
    {
        const int g = static_cast<int>(position % fillSteps);
        const auto s = static_cast<std::size_t>(g);
        published.fillPosition.store(g, relaxed);
        for (int lane = 0; lane < laneCount; ++lane)
        {
            const auto l = static_cast<std::size_t>(lane);
            if ((p.fill[l] >> g) & 1u)
                addStep(lane, p.fillVel[l][s], p.fillPitch[l][s], ((p.fillAccents[l] >> g) & 1u) != 0, triggers);
        }
    }
    else
    {
        published.fillPosition.store(-1, relaxed);
    }

    clock.stepIndex = (clock.stepIndex + 1) % fillSteps;
    advanceClock(clock, true);
}

// Swung clocks lengthen the steps with an even step counter by (1 + w) and
// shorten the odd ones by (1 - w), so a pair of steps keeps its length.
void Sequencer::advanceClock(Clock& clock, bool swings) noexcept
{
    double w = swings ? 2.0 * settingsCopy.swing - 1.0 : 0.0;
    if (clock.stepCounter % 2 != 0)
        w = -w;
    clock.countdown += (1.0 + w) * clock.stepLength;
    ++clock.stepCounter;
}

void Sequencer::addStep(int slot, int velocity, int pitch, bool accented, PassTriggers& triggers) const noexcept
{
    const bool tom = isTomSlot(slot);
    const int semitones = tom && melodicToms ? pitch : 0;
    float gain = 1.0f;
    if (accented)
    {
        velocity = std::min(velocity, 110) + 17;
        gain = static_cast<float>(1.0 + settingsCopy.accentAmount);
    }
    if ((muteMask >> slot) & 1)
        return;
    triggers.items[static_cast<std::size_t>(triggers.count++)] = {slot, velocity, gain, semitones};
}

int Sequencer::framesToRender(int framesLeft) const noexcept
{
    if (!playing)
        return framesLeft;

    double soonest = std::numeric_limits<double>::infinity();
    for (const auto& clock : clocks)
        soonest = std::min(soonest, clock.countdown);

    const double frames = std::ceil(soonest - fireTolerance);
    if (!(frames < static_cast<double>(framesLeft)))
        return framesLeft;
    return std::max(1, static_cast<int>(frames));
}

void Sequencer::advance(int frames) noexcept
{
    if (!playing)
        return;
    for (auto& clock : clocks)
        clock.countdown -= frames;
}

} // namespace marrow

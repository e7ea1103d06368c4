#include "sequencer/Sequencer.h"

#include <cmath>

// How one pattern of the bank takes over from another, and how the song
// chain moves through the bank.
//
// Positions are counted in 24ths of a beat ("ticks") on the fill clock's time
// line: its step n (a sixteenth) is at tick 6 n, from the start of the
// transport with Tavro's own clock, from the song's start (ppq 0) with a
// host's. The lanes count their steps from an origin on that line: with
// Tavro's own clock the frame where their pattern started (a start, a
// switch, a song entry's repeat), with a host's ppq 0, or the start of the
// song entry's repeat that the host's bar falls in. Every rate is a whole
// number of ticks, so "the step at a position" is exact.
//
// A switch waits for a position (a bar line, the end of the playing
// pattern's longest lane loop) and happens on the first pass of the renderer
// at which some clock is due at or after it: the lanes of the new pattern
// then start on that frame, before any clock fires, so a step on the
// switching frame sounds once, from the new pattern. A song is a sequence of
// such switches at bar lines.

namespace marrow
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr std::int64_t ticksPerSixteenth = ticksPerBeat / 4;
constexpr double fireTolerance = 1e-8;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return -floorDiv(-a, b);
}
} // namespace

void Sequencer::requestSlot(int slot) noexcept
{
    if (slot < 0 || slot >= bankSize)
        return;
    takeChoice(slot, false);
    publishSwitching();
}

// A choice of a slot: at once when nothing plays, when the switch mode says
// so or when it must (a loaded bank); otherwise it waits. While a song plays
// the chain decides what plays; the choice is only remembered.
void Sequencer::takeChoice(int slot, bool atOnce) noexcept
{
    chosenSlot = slot;
    if (songActive())
        return;
    if (!playing || atOnce || settingsCopy.switchMode == SwitchMode::now)
    {
        queuedSlot = -1;
        switchNow(slot);
        return;
    }
    queuedSlot = slot == playingSlot ? -1 : slot;
}

// The new pattern's lanes carry on from where the clocks are, as an edit of
// the pattern would; a fill under way ends.
void Sequencer::switchNow(int slot) noexcept
{
    if (slot == playingSlot)
        return;
    playingSlot = slot;
    handOverLanes();
    const std::int64_t position = clocks[fillClock].stepCounter;
    if (fillStart >= 0 && fillStart < position && position < fillEnd)
        fillStart = fillEnd = -1;
    if (positioned)
        positionClocks(false, true, false);
    else
        rescaleLanes();
}

// Every lane clock at the step length of the playing pattern's rate, its
// countdown scaled to keep its phase within the step, as a rate edit does.
void Sequencer::rescaleLanes() noexcept
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        Clock& clock = clocks[static_cast<std::size_t>(lane)];
        const double stepLength =
            sampleRateNow * 60.0 / blockTempo * beatsPerStep(pattern().rate[static_cast<std::size_t>(lane)]);
        if (clock.stepLength > 0.0 && clock.stepLength != stepLength)
            clock.countdown *= stepLength / clock.stepLength;
        clock.stepLength = stepLength;
        if (clock.stepIndex >= laneLength(lane))
            clock.stepIndex = 0;
    }
}

bool Sequencer::songActive() const noexcept
{
    return settingsCopy.songMode && songCopy.count > 0;
}

void Sequencer::fillSlotBars() noexcept
{
    const std::int64_t barTicks = barSixteenths * ticksPerSixteenth;
    for (int slot = 0; slot < bankSize; ++slot)
        slotBars[static_cast<std::size_t>(slot)] =
            static_cast<int>(std::max<std::int64_t>(1, ceilDiv(patternLoopTicks(slotPattern(slot)), barTicks)));
}

// The song at the start of a block. With a host's position the entry is the
// one the host's bar falls in, every block; with Tavro's own clock the song
// starts with the transport at its first entry, or, switched on while
// playing, at the next bar line, and moves on at bar lines (takeSwitches).
void Sequencer::beginSong(bool restart, bool songWasActive) noexcept
{
    songSilent = false;
    if (!songActive())
    {
        songEntry = -1;
        return;
    }
    fillSlotBars();
    if (positioned)
    {
        placeSong();
        return;
    }
    if (restart)
    {
        songStartBar = 0;
        songEntry = 0;
        songRepeat = 0;
        songRepeatBar = 0;
        playingSlot = songCopy.entries[0].slot;
        queuedSlot = -1;
        return;
    }
    if (!songWasActive)
    {
        const std::int64_t barTicks = barSixteenths * ticksPerSixteenth;
        const std::int64_t next = ceilDiv(nextFillTick() - barPhase * ticksPerSixteenth, barTicks);
        songStartBar = next;
        songEntry = -1;
        queuedSlot = -1;
    }
}

// The entry and repeat of the host's bar at the block's start; the lanes
// count from the start of that repeat.
void Sequencer::placeSong() noexcept
{
    const std::int64_t barTicks = barSixteenths * ticksPerSixteenth;
    const std::int64_t phaseTicks = barPhase * ticksPerSixteenth;
    const auto tick = static_cast<std::int64_t>(std::floor(blockPpq * ticksPerBeat + 1e-6));
    const SongPlace place = songPlaceAt(songCopy, slotBars, floorDiv(tick - phaseTicks, barTicks));
    if (place.entry < 0)
    {
        songSilent = true;
        songEntry = -1;
        return;
    }
    songEntry = place.entry;
    songRepeat = place.repeat;
    songRepeatBar = place.repeatBar;
    playingSlot = songCopy.entries[static_cast<std::size_t>(place.entry)].slot;
    laneOriginTick = phaseTicks + place.repeatBar * barTicks;
    originSixteenth = ceilDiv(laneOriginTick, ticksPerSixteenth);
    laneOriginBeat = static_cast<double>(laneOriginTick) / ticksPerBeat;
}

std::int64_t Sequencer::nextFillTick() const noexcept
{
    return clocks[fillClock].stepCounter * ticksPerSixteenth;
}

std::int64_t Sequencer::nextLaneTick(int lane) const noexcept
{
    return laneOriginTick
           + clocks[static_cast<std::size_t>(lane)].stepCounter
                 * ticksPerStep(pattern().rate[static_cast<std::size_t>(lane)]);
}

// Whether a clock due now has its next step at or after `tick`: the position
// has come.
bool Sequencer::dueAtOrAfter(std::int64_t tick) const noexcept
{
    if (tick <= lastEventTick)
        return false;
    if (clocks[fillClock].countdown <= fireTolerance && nextFillTick() >= tick)
        return true;
    for (int lane = 0; lane < laneCount; ++lane)
        if (clocks[static_cast<std::size_t>(lane)].countdown <= fireTolerance && nextLaneTick(lane) >= tick)
            return true;
    return false;
}

bool Sequencer::switchPending() const noexcept
{
    return queuedSlot >= 0 || songActive();
}

// At the start of a pass: a bar line for the song or for a switch waiting
// for it, the end of the playing pattern for one waiting for that.
void Sequencer::takeSwitches() noexcept
{
    const std::int64_t barTicks = barSixteenths * ticksPerSixteenth;
    const std::int64_t phaseTicks = barPhase * ticksPerSixteenth;
    const std::int64_t barTick = phaseTicks + ceilDiv(nextFillTick() - phaseTicks, barTicks) * barTicks;

    if (dueAtOrAfter(barTick))
    {
        if (songActive())
        {
            const std::int64_t bar = floorDiv(barTick - phaseTicks, barTicks) - songStartBar;
            const SongPlace place = songPlaceAt(songCopy, slotBars, bar);
            if (place.entry < 0)
            {
                // The end of a song that does not loop: silence from here.
                lastEventTick = barTick;
                songEntry = -1;
                if (positioned)
                {
                    songSilent = true;
                }
                else
                {
                    songEnded = true;
                    playing = false;
                    for (auto& playhead : published.playheads)
                        playhead.store(-1, relaxed);
                    published.fillPosition.store(-1, relaxed);
                }
                publishSwitching();
                return;
            }
            if (place.entry != songEntry || place.repeatBar != songRepeatBar)
            {
                songEntry = place.entry;
                songRepeat = place.repeat;
                songRepeatBar = place.repeatBar;
                restartLanes(songCopy.entries[static_cast<std::size_t>(place.entry)].slot, barTick);
            }
        }
        else if (queuedSlot >= 0 && settingsCopy.switchMode == SwitchMode::bar)
        {
            restartLanes(queuedSlot, positioned ? 0 : barTick);
        }
        publishSwitching();
    }

    if (!songActive() && queuedSlot >= 0 && settingsCopy.switchMode == SwitchMode::end)
    {
        int longest = 0;
        for (int lane = 1; lane < laneCount; ++lane)
            if (laneLength(lane) * ticksPerStep(pattern().rate[static_cast<std::size_t>(lane)])
                > laneLength(longest) * ticksPerStep(pattern().rate[static_cast<std::size_t>(longest)]))
                longest = lane;
        const std::int64_t loop = laneLength(longest) * ticksPerStep(pattern().rate[static_cast<std::size_t>(longest)]);
        const std::int64_t endTick = laneOriginTick + ceilDiv(nextLaneTick(longest) - laneOriginTick, loop) * loop;
        if (dueAtOrAfter(endTick))
        {
            restartLanes(queuedSlot, positioned ? 0 : endTick);
            publishSwitching();
        }
    }
}

// The lanes of `slot` start at this frame, counted from `originTick`: with
// Tavro's own clock every lane clock restarts here (as a start does, so an
// entry of a song plays exactly as that pattern started alone), with a host's
// every lane takes the step the position implies. The fill clock goes on
// counting bars; a fill under way ends.
void Sequencer::restartLanes(int slot, std::int64_t originTick) noexcept
{
    playingSlot = slot;
    queuedSlot = -1;
    lastEventTick = originTick;
    handOverLanes();
    const std::int64_t position = clocks[fillClock].stepCounter;
    if (fillStart >= 0 && fillStart < position && position < fillEnd)
        fillStart = fillEnd = -1;

    laneOriginTick = originTick;
    originSixteenth = ceilDiv(originTick, ticksPerSixteenth);
    laneOriginBeat = static_cast<double>(originTick) / ticksPerBeat;
    if (positioned)
    {
        positionClocks(false, true, false);
        return;
    }
    for (int lane = 0; lane < laneCount; ++lane)
    {
        Clock& clock = clocks[static_cast<std::size_t>(lane)];
        clock.countdown = 0.0;
        clock.stepIndex = 0;
        clock.stepCounter = 0;
        clock.passes = 0;
        clock.stepLength =
            sampleRateNow * 60.0 / blockTempo * beatsPerStep(pattern().rate[static_cast<std::size_t>(lane)]);
    }
    if (nextFillTick() == originTick)
        clocks[fillClock].countdown = 0.0;
}

void Sequencer::publishSwitching() noexcept
{
    published.playingSlot.store(playingSlot, relaxed);
    published.queuedSlot.store(queuedSlot, relaxed);
    published.songEntry.store(songActive() && playing && !songSilent ? songEntry : -1, relaxed);
    published.songRepeat.store(songRepeat, relaxed);
    published.songEnded.store(songEnded, relaxed);
    published.selection.store(static_cast<std::uint64_t>(chosenSlot) | (std::uint64_t{lastSelectCounter} << 8),
                              relaxed);
}

} // namespace marrow

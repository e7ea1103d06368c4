/*
 * Turns the device's transport into the tempo and position of each block, and converts between
 * quarter notes and bars, beats and ticks. beginCycle stores a snapshot; takeBlock works from it
 * and counts the frames handed out, so later blocks in a cycle start further on. The two
 * conversions don't use that state.
 */
#include "processor/DeviceTransport.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
namespace
{
bool positive(double value)
{
    return std::isfinite(value) && value > 0.0;
}
} // namespace

void DeviceTransportLink::beginCycle(const Cycle& next) noexcept
{
    cycle = next;
    // The rate is a divisor in takeBlock, so it must be finite and above 0.
    if (!positive(cycle.sampleRate))
        cycle.sampleRate = 48000.0;
    position = 0;
    cycleOpen = true;
}

void DeviceTransportLink::endCycle() noexcept
{
    position = 0;
    cycleOpen = false;
}

TransportInput DeviceTransportLink::takeBlock(int frames, double ownBpm) noexcept
{
    TransportInput input;
    if (!cycleOpen)
        return input;

    const double own = positive(ownBpm) ? ownBpm : 120.0;
    const int offset = position;
    position += frames > 0 ? frames : 0;

    input.source = SyncSource::jack;
    input.rolling = cycle.rolling;
    input.positionKnown = true;
    const double rate = cycle.sampleRate;
    if (cycle.hasBeats)
    {
        input.bpm = cycle.bpm;
        input.ppq = cycle.ppq;
        input.barStartPpq = cycle.barStartPpq;
        input.beatsPerBar = cycle.beatsPerBar;
        input.beatUnit = cycle.beatUnit;
    }
    else
    {
        input.bpm = own;
        // Frame 96000 at 48000 Hz and 120 bpm is 2 s, or 4 quarter notes, which starts the second
        // bar. The small addition below keeps a position that rounding left just short of a bar
        // line in the new bar.
        input.ppq = static_cast<double>(cycle.frame) / rate * own / 60.0;
        input.barStartPpq = std::floor(input.ppq / 4.0 + 1e-9) * 4.0;
    }
    // A stopped transport stands still, so its later blocks keep the cycle's position.
    if (input.rolling && offset > 0)
    {
        input.ppq += static_cast<double>(offset) / rate * input.bpm / 60.0;
        // In quarter notes: a 6/8 bar is 4 * 6 / 8 = 3 long. The loop moves the bar start on when
        // the offset crosses bar lines.
        const double barLength = 4.0 * input.beatsPerBar / input.beatUnit;
        while (input.ppq >= input.barStartPpq + barLength - 1e-9)
            input.barStartPpq += barLength;
    }
    return input;
}

bool quarterNotesOf(const BarsAndBeats& bbt, double& ppq, double& barStartPpq, double& bpm) noexcept
{
    if (bbt.bar < 1 || bbt.beat < 1 || !positive(bbt.beatsPerBar) || !positive(bbt.beatUnit)
        || !positive(bbt.ticksPerBeat) || !positive(bbt.beatsPerMinute) || !std::isfinite(bbt.tick) || bbt.tick < 0.0)
        return false;
    // Bar 2, beat 4, tick 0 of 6/8 at 120 beats a minute: a beat is 0.5 quarter notes, the bar
    // starts at 3, the position is 4.5 and the tempo 60.
    const double quarter = 4.0 / bbt.beatUnit; // quarter notes a beat
    barStartPpq = static_cast<double>(bbt.bar - 1) * bbt.beatsPerBar * quarter;
    ppq = barStartPpq + (static_cast<double>(bbt.beat - 1) + bbt.tick / bbt.ticksPerBeat) * quarter;
    bpm = bbt.beatsPerMinute * quarter;
    return std::isfinite(ppq) && positive(bpm);
}

BarsAndBeats barsAndBeatsAt(double ppq, double bpm, double ticksPerBeat) noexcept
{
    BarsAndBeats bbt;
    bbt.ticksPerBeat = ticksPerBeat;
    bbt.beatsPerMinute = bpm;
    const double position = ppq > 0.0 && std::isfinite(ppq) ? ppq : 0.0;
    // Bars are four quarter notes long here. Position 5.5 with 960 ticks a beat gives bar 2, beat
    // 2, tick 480.
    const double bars = std::floor(position / 4.0 + 1e-12);
    const double inBar = std::max(0.0, position - bars * 4.0);
    const double beats = std::min(3.0, std::floor(inBar + 1e-12));
    bbt.bar = static_cast<int>(bars) + 1;
    bbt.beat = static_cast<int>(beats) + 1;
    bbt.tick = std::clamp(std::floor((inBar - beats) * ticksPerBeat + 1e-9), 0.0, ticksPerBeat - 1.0);
    return bbt;
}
} // namespace marrow

#include "sequencer/MidiClockOutput.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
namespace
{
constexpr std::uint8_t clockByte = 0xF8;
constexpr std::uint8_t startByte = 0xFA;
constexpr std::uint8_t continueByte = 0xFB;
constexpr std::uint8_t stopByte = 0xFC;
constexpr std::uint8_t songPositionByte = 0xF2;

// A position within this of a clock (in clocks) counts as on it: the
// sequencer fires a step on the frame its countdown reaches 1e-8 frames.
constexpr double onClock = 1e-6;
// A block that starts further than this (in clocks) from where the previous
// one left off jumped.
constexpr double jumpClocks = 0.5;
// The largest position a Song Position Pointer can say, in sixteenths.
constexpr std::int64_t largestPointer = 0x3FFF;

bool valid(double value)
{
    return std::isfinite(value) && value > 0.0;
}
} // namespace

void MidiClockOutput::reset() noexcept
{
    count = 0;
    rollingBefore = false;
    nextClock = 0;
    expectedPpq = 0.0;
}

void MidiClockOutput::add(std::int64_t frame, std::uint8_t status) noexcept
{
    if (count >= capacity)
    {
        ++droppedCount;
        return;
    }
    table[static_cast<std::size_t>(count++)] = {frame, {status, 0, 0}, 1};
}

void MidiClockOutput::addSongPosition(std::int64_t frame, std::int64_t sixteenths) noexcept
{
    if (count >= capacity)
    {
        ++droppedCount;
        return;
    }
    const auto value = std::clamp<std::int64_t>(sixteenths, 0, largestPointer);
    table[static_cast<std::size_t>(count++)] = {
        frame,
        {songPositionByte, static_cast<std::uint8_t>(value & 0x7F), static_cast<std::uint8_t>((value >> 7) & 0x7F)},
        3};
}

void MidiClockOutput::block(std::int64_t start, int frames, bool rolling, double ppq, double bpm,
                            double sampleRate) noexcept
{
    if (!rolling || frames <= 0 || !valid(bpm) || !valid(sampleRate) || !std::isfinite(ppq))
    {
        if (rollingBefore)
            add(start, stopByte);
        rollingBefore = false;
        return;
    }

    const double clockPosition = ppq * clocksPerQuarter;
    const bool jumped = rollingBefore && std::abs(ppq - expectedPpq) * clocksPerQuarter > jumpClocks;
    if (!rollingBefore || jumped)
    {
        if (jumped)
            add(start, stopByte);
        if (std::abs(clockPosition) < onClock)
        {
            add(start, startByte);
            nextClock = 0;
        }
        else
        {
            // Followers start on the pointer's sixteenth: the first one at or
            // after the position.
            const auto sixteenths = static_cast<std::int64_t>(std::ceil(clockPosition / 6.0 - onClock));
            addSongPosition(start, sixteenths);
            add(start, continueByte);
            nextClock = std::max<std::int64_t>(0, sixteenths) * 6;
        }
    }

    const double framesPerClock = sampleRate * 60.0 / (bpm * clocksPerQuarter);
    const std::int64_t end = start + frames;
    for (;;)
    {
        const double offset = (static_cast<double>(nextClock) - clockPosition) * framesPerClock;
        const auto frame = start + std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(offset - 1e-8)));
        if (frame >= end)
            break;
        add(frame, clockByte);
        ++nextClock;
    }

    rollingBefore = true;
    expectedPpq = ppq + static_cast<double>(frames) / (framesPerClock * clocksPerQuarter);
}
} // namespace marrow

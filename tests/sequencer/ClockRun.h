#pragma once

#include "sequencer/MidiClockFollower.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace seqtest
{
// A MIDI message at a frame of the running frame count.
struct ClockEvent
{
    std::int64_t frame = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
    int size = 1;
};

inline ClockEvent realtime(std::int64_t frame, std::uint8_t status)
{
    return {frame, {status, 0, 0}, 1};
}

inline ClockEvent songPosition(std::int64_t frame, int sixteenths)
{
    return {frame,
            {0xF2, static_cast<std::uint8_t>(sixteenths & 0x7F), static_cast<std::uint8_t>((sixteenths >> 7) & 0x7F)},
            3};
}

// A master's clock: the exact moment of every clock (frames, fractional) as
// its tempo gives it, from `from` on; the frames sent are these rounded,
// plus seeded jitter when asked.
struct ClockMaster
{
    double rate = 48000.0;
    double time = 0.0;       // exact frame of the next clock
    double jitterFrames = 0; // uniform in [-jitter, +jitter]
    std::mt19937 random{20240611};
    std::vector<double> exact; // every clock sent, exact frame

    double periodAt(double bpm) const { return rate * 60.0 / (bpm * 24.0); }

    // `clocks` clocks with the tempo going from `fromBpm` to `toBpm` linearly
    // over them (equal: steady).
    void run(std::vector<ClockEvent>& out, int clocks, double fromBpm, double toBpm)
    {
        std::uniform_real_distribution<double> jitter(-jitterFrames, jitterFrames);
        for (int k = 0; k < clocks; ++k)
        {
            const double bpm = clocks > 1 ? fromBpm + (toBpm - fromBpm) * k / (clocks - 1) : fromBpm;
            const double sent = time + (jitterFrames > 0.0 ? jitter(random) : 0.0);
            out.push_back(realtime(static_cast<std::int64_t>(std::llround(sent)), 0xF8));
            exact.push_back(time);
            time += periodAt(bpm);
        }
    }
};

// A sixteenth step as the transport places it.
struct PlacedStep
{
    std::int64_t index = 0; // sixteenths since the song's start
    std::int64_t frame = 0;
};

// The follower driven as the audio callback drives it: blocks of a fixed
// size, each started with the transport at its first frame and started
// again at every message the follower reports as a change. It plays every
// sixteenth once, on the first frame at or after the one the transport
// gives it, and jumps to the transport's position where it starts or jumps.
struct ClockRun
{
    double rate = 48000.0;
    int block = 256;
    double fallbackBpm = 120.0;

    marrow::MidiClockFollower follower;
    std::vector<PlacedStep> steps;
    std::vector<double> tempoAfterClock; // the follower's tempo after each clock
    std::vector<std::int64_t> stopsAt;   // frames where the transport stopped rolling
    marrow::TransportInput last;

    void play(const std::vector<ClockEvent>& events, std::int64_t end)
    {
        follower.prepare(rate);
        std::size_t next = 0;
        bool wasRolling = false;
        std::int64_t nextStep = 0;
        for (std::int64_t start = 0; start < end; start += block)
        {
            const std::int64_t blockEnd = std::min(start + block, end);
            std::int64_t segment = start;
            auto input = follower.transportAt(segment, fallbackBpm);
            const auto place = [&](std::int64_t until) {
                if (input.rolling && !wasRolling)
                    nextStep = static_cast<std::int64_t>(std::ceil(input.ppq * 4.0 - 1e-9));
                if (!input.rolling && wasRolling)
                    stopsAt.push_back(segment);
                wasRolling = input.rolling;
                if (!input.rolling)
                    return;
                const double framesPerQuarter = rate * 60.0 / input.bpm;
                for (;;)
                {
                    const double offset = (static_cast<double>(nextStep) / 4.0 - input.ppq) * framesPerQuarter;
                    const auto frame =
                        segment + std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(offset - 1e-6)));
                    if (frame >= until)
                        break;
                    steps.push_back({nextStep, frame});
                    ++nextStep;
                }
            };
            while (next < events.size() && events[next].frame < blockEnd)
            {
                const auto& event = events[next++];
                place(event.frame);
                const bool changed = follower.receive(event.frame, event.bytes, event.size);
                if (event.bytes[0] == 0xF8)
                    tempoAfterClock.push_back(follower.tempo());
                if (changed)
                {
                    segment = event.frame;
                    const bool rolled = input.rolling;
                    input = follower.transportAt(segment, fallbackBpm);
                    if (input.rolling && rolled)
                        wasRolling = false; // a jump: take the new position
                }
            }
            place(blockEnd);
            last = input;
        }
    }

    // The frame of step `index` as placed, -1 when it was not played.
    std::int64_t frameOf(std::int64_t index) const
    {
        for (const auto& step : steps)
            if (step.index == index)
                return step.frame;
        return -1;
    }
};
} // namespace seqtest

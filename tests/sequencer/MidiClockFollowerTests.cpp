#include "ClockRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using seqtest::ClockEvent;
using seqtest::ClockMaster;
using seqtest::ClockRun;
using seqtest::realtime;
using seqtest::songPosition;

namespace
{
constexpr std::uint8_t clockByte = 0xF8;
constexpr std::uint8_t startByte = 0xFA;
constexpr std::uint8_t continueByte = 0xFB;
constexpr std::uint8_t stopByte = 0xFC;

struct SteadyCase
{
    const char* name;
    double bpm;
    double rate;
    int block;
    double jitterMs;       // uniform, either side
    double tempoTolerance; // BPM, from two beats on
};

std::ostream& operator<<(std::ostream& out, const SteadyCase& row)
{
    return out << row.name;
}

class SteadyClock : public testing::TestWithParam<SteadyCase>
{};

// Clocks from a master at one tempo, Start just before the first: the tempo
// is within 0.1 BPM from two beats on, and each sixteenth lies on its clock
// (every sixth): within a frame of the frame the clock was sent on, or, for
// a jittered clock, close to where the master meant it.
TEST_P(SteadyClock, TempoSettlesWithinTwoBeatsAndStepsLieOnTheClocks)
{
    const auto& c = GetParam();
    ClockMaster master;
    master.rate = c.rate;
    master.jitterFrames = c.jitterMs * c.rate / 1000.0;
    master.time = 10000.5;
    std::vector<ClockEvent> events = {realtime(9000, startByte)};
    const int clocks = 8 * 24;
    master.run(events, clocks, c.bpm, c.bpm);

    ClockRun run;
    run.rate = c.rate;
    run.block = c.block;
    run.fallbackBpm = 100.0; // what a pattern would say before the first clocks
    run.play(events, events.back().frame + 1);

    ASSERT_EQ(run.tempoAfterClock.size(), static_cast<std::size_t>(clocks));
    double worstTempo = 0.0;
    for (std::size_t k = 2 * 24; k < run.tempoAfterClock.size(); ++k)
        worstTempo = std::max(worstTempo, std::abs(run.tempoAfterClock[k] - c.bpm));
    EXPECT_LT(worstTempo, c.tempoTolerance) << "BPM off the master's, from two beats on";
    // Settled: the clock from which on the tempo stays within the tolerance.
    std::size_t settled = run.tempoAfterClock.size();
    while (settled > 0 && std::abs(run.tempoAfterClock[settled - 1] - c.bpm) < c.tempoTolerance)
        --settled;
    EXPECT_LE(settled, 48u) << "clocks before the tempo settled";

    const std::int64_t sixteenths = clocks / 6;
    double worstStep = 0.0, sumSquares = 0.0;
    for (std::int64_t k = 0; k < sixteenths; ++k)
    {
        const auto frame = run.frameOf(k);
        ASSERT_GE(frame, 0) << "sixteenth " << k << " was not played";
        const auto sent = events[static_cast<std::size_t>(1 + 6 * k)].frame;
        const double meant = master.exact[static_cast<std::size_t>(6 * k)];
        if (c.jitterMs == 0.0)
        {
            EXPECT_LE(std::abs(frame - sent), 1) << "sixteenth " << k;
        }
        const double off = static_cast<double>(frame) - meant;
        if (k >= 8) // after two beats
        {
            worstStep = std::max(worstStep, std::abs(off));
            sumSquares += off * off;
        }
    }
    EXPECT_EQ(run.frameOf(0), events[1].frame) << "the first step on the first clock after Start";
    EXPECT_EQ(run.steps.size(), static_cast<std::size_t>(sixteenths)) << "every sixteenth once";
    const double rms = std::sqrt(sumSquares / static_cast<double>(sixteenths - 8));
    if (c.jitterMs > 0.0)
    {
        // The steps keep to the master's grid far more closely than its
        // clocks do (uniform jitter of +-J has an RMS of J / sqrt(3)).
        EXPECT_LT(rms, 0.35 * master.jitterFrames / std::sqrt(3.0)) << "RMS distance from the master's grid";
        EXPECT_LT(worstStep, master.jitterFrames) << "largest distance from the master's grid";
    }
    std::cout << "clock in: " << c.name << ": within " << c.tempoTolerance << " BPM from clock " << settled
              << " on; tempo error from two beats on " << worstTempo << " BPM; steps off the master's grid: RMS " << rms
              << ", largest " << worstStep << " frames" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Tempi, SteadyClock,
                         // Jitter of +-0.5 ms is a USB MIDI port's (1 ms frames);
                         // twice that still keeps the tempo within a quarter BPM.
                         testing::Values(SteadyCase{"bpm60_48k_block256", 60.0, 48000.0, 256, 0.0, 0.1},
                                         SteadyCase{"bpm120_48k_block64", 120.0, 48000.0, 64, 0.0, 0.1},
                                         SteadyCase{"bpm140_44k_block1024", 140.0, 44100.0, 1024, 0.0, 0.1},
                                         SteadyCase{"bpm174_96k_block512", 174.3, 96000.0, 512, 0.0, 0.1},
                                         SteadyCase{"bpm300_48k_block4096", 300.0, 48000.0, 4096, 0.0, 0.1},
                                         SteadyCase{"bpm120_jitter05ms", 120.0, 48000.0, 256, 0.5, 0.1},
                                         SteadyCase{"bpm140_jitter05ms_44k", 140.0, 44100.0, 128, 0.5, 0.1},
                                         SteadyCase{"bpm140_jitter1ms", 140.0, 44100.0, 128, 1.0, 0.25},
                                         SteadyCase{"bpm90_jitter1ms_block1024", 90.0, 48000.0, 1024, 1.0, 0.25}),
                         testing::PrintToStringParamName());

struct ChangeCase
{
    const char* name;
    double from;
    double to;
    int rampClocks; // 1: a step in tempo
    double jitterMs;
    double stepTolerance; // frames off the master's grid, 0: not checked step by step
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& row)
{
    return out << row.name;
}

class TempoChange : public testing::TestWithParam<ChangeCase>
{};

// Four beats at one tempo, then a change (at once or over a ramp), then four
// beats at the new one: two beats after the change has ended the tempo is
// within 0.1 BPM of the new one, and every sixteenth stays on its clock
// (within a frame and a half of the exact moment after a step in tempo; a
// ramp bends the clocks between two fits, which costs a few frames).
TEST_P(TempoChange, TheNewTempoIsFollowedWithinTwoBeats)
{
    const auto& c = GetParam();
    ClockMaster master;
    master.jitterFrames = c.jitterMs * master.rate / 1000.0;
    master.time = 2000.0;
    std::vector<ClockEvent> events = {realtime(1000, startByte)};
    master.run(events, 96, c.from, c.from);
    master.run(events, c.rampClocks, c.from, c.to);
    master.run(events, 96, c.to, c.to);
    const int clocks = 192 + c.rampClocks;

    ClockRun run;
    run.play(events, events.back().frame + 1);

    ASSERT_EQ(run.tempoAfterClock.size(), static_cast<std::size_t>(clocks));
    double worstTempo = 0.0;
    for (auto k = static_cast<std::size_t>(96 + c.rampClocks + 48); k < run.tempoAfterClock.size(); ++k)
        worstTempo = std::max(worstTempo, std::abs(run.tempoAfterClock[k] - c.to));
    EXPECT_LT(worstTempo, 0.1) << "BPM off the new tempo, two beats after the change";

    double worstStep = 0.0;
    for (std::int64_t k = 0; k <= (clocks - 1) / 6; ++k)
    {
        const auto frame = run.frameOf(k);
        ASSERT_GE(frame, 0) << "sixteenth " << k << " was not played";
        const double off = static_cast<double>(frame) - master.exact[static_cast<std::size_t>(6 * k)];
        worstStep = std::max(worstStep, std::abs(off));
        if (c.stepTolerance > 0.0)
        {
            EXPECT_LE(std::abs(off), c.stepTolerance) << "sixteenth " << k;
        }
    }
    EXPECT_EQ(run.steps.size(), static_cast<std::size_t>((clocks - 1) / 6 + 1)) << "every sixteenth once";
    std::cout << "clock in: " << c.name << ": tempo error two beats after the change " << worstTempo
              << " BPM; steps off the master's grid: largest " << worstStep << " frames" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Changes, TempoChange,
                         testing::Values(ChangeCase{"step120to90", 120.0, 90.0, 1, 0.0, 1.5},
                                         ChangeCase{"step100to140", 100.0, 140.0, 1, 0.0, 1.5},
                                         ChangeCase{"step120to121", 120.0, 121.0, 1, 0.0, 1.5},
                                         ChangeCase{"ramp120to150_8beats", 120.0, 150.0, 192, 0.0, 10.0},
                                         ChangeCase{"ramp150to100_4beats", 150.0, 100.0, 96, 0.0, 10.0},
                                         ChangeCase{"step120to90_jitter05ms", 120.0, 90.0, 1, 0.5, 0.0}),
                         testing::PrintToStringParamName());

// Clocks that run while the master stands, a Song Position Pointer, then
// Continue: nothing plays before the first clock after Continue, which is
// the pointer's sixteenth; playing goes on from there.
TEST(MidiClockFollower, SongPositionThenContinueStartsOnThePointersSixteenth)
{
    ClockMaster master;
    master.time = 500.0;
    std::vector<ClockEvent> events;
    master.run(events, 48, 120.0, 120.0); // stopped, clocks running
    events.push_back(songPosition(events.back().frame + 10, 37));
    events.push_back(realtime(events.back().frame + 10, continueByte));
    const auto firstAfter = events.size();
    master.run(events, 48, 120.0, 120.0);

    ClockRun run;
    run.play(events, events.back().frame + 1);

    ASSERT_FALSE(run.steps.empty());
    EXPECT_EQ(run.steps.front().index, 37);
    EXPECT_EQ(run.steps.front().frame, events[firstAfter].frame);
    for (std::size_t k = 0; k < run.steps.size(); ++k)
    {
        EXPECT_EQ(run.steps[k].index, 37 + static_cast<std::int64_t>(k));
        EXPECT_EQ(run.steps[k].frame, events[firstAfter + 6 * k].frame) << "sixteenth " << 37 + k;
    }
    EXPECT_EQ(run.steps.size(), 8u);
}

// Stop ends playing on its frame; the position stands on the clock after the
// last one, where Continue goes on; a Start goes back to the beginning.
TEST(MidiClockFollower, StopHoldsThePositionForContinueAndStartGoesBackToZero)
{
    ClockMaster master;
    master.time = 1000.0;
    std::vector<ClockEvent> events = {realtime(900, startByte)};
    master.run(events, 40, 120.0, 120.0); // clocks 0..39
    const auto stopFrame = events.back().frame + 400;
    events.push_back(realtime(stopFrame, stopByte));
    master.run(events, 24, 120.0, 120.0); // still coming while stopped
    const auto continueFrame = events.back().frame + 100;
    events.push_back(realtime(continueFrame, continueByte));
    const auto resumed = events.size();
    master.run(events, 24, 120.0, 120.0); // clock 40 on
    events.push_back(realtime(events.back().frame + 100, startByte));
    const auto restarted = events.size();
    master.run(events, 12, 120.0, 120.0);

    ClockRun run;
    run.block = 128;
    run.play(events, events.back().frame + 1);

    ASSERT_FALSE(run.stopsAt.empty());
    EXPECT_EQ(run.stopsAt.front(), stopFrame) << "stops on the Stop's frame";
    for (const auto& step : run.steps)
        EXPECT_FALSE(step.frame >= stopFrame && step.frame < events[resumed].frame) << "a step while stopped";

    // Clocks 0..39 played: sixteenths 0..6; then 40 is the first clock after
    // Continue, so sixteenth 7 (clock 42) is the next, on its clock.
    EXPECT_EQ(run.frameOf(6), events[1 + 36].frame);
    EXPECT_EQ(run.frameOf(7), events[resumed + 2].frame);
    EXPECT_EQ(run.frameOf(10), events[resumed + 20].frame);
    // After the Start: sixteenth 0 again, on the first clock after it.
    std::vector<std::int64_t> afterStart;
    for (const auto& step : run.steps)
        if (step.frame >= events[restarted].frame)
            afterStart.push_back(step.index);
    EXPECT_EQ(afterStart, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(run.steps.back().frame, events[restarted + 6].frame);
}

// A master that stops sending clocks without a Stop: the transport stands
// after two clock periods and goes on with the next clock.
TEST(MidiClockFollower, AClockThatStopsComingStandsTheTransport)
{
    ClockMaster master;
    master.time = 1000.0;
    std::vector<ClockEvent> events = {realtime(900, startByte)};
    master.run(events, 30, 120.0, 120.0);
    const auto lastBefore = events.back().frame;
    master.time += 24 * master.periodAt(120.0); // a beat missing
    const auto resumed = events.size();
    master.run(events, 30, 120.0, 120.0);

    ClockRun run;
    run.block = 64;
    run.play(events, events.back().frame + 1);

    ASSERT_EQ(run.stopsAt.size(), 1u);
    EXPECT_GT(run.stopsAt.front(), lastBefore + 2 * 1000 - 64);
    EXPECT_LE(run.stopsAt.front(), lastBefore + 2 * 1000 + 64);
    // Clock 30 is the first one back: sixteenth 6 (clock 36) plays on its clock.
    EXPECT_EQ(run.frameOf(6), events[resumed + 6].frame);
    EXPECT_EQ(run.frameOf(9), events[resumed + 24].frame);
}

struct MessageCase
{
    const char* name;
    std::vector<ClockEvent> events;
    bool rolling;
    double ppq;
};

std::ostream& operator<<(std::ostream& out, const MessageCase& row)
{
    return out << row.name;
}

class Messages : public testing::TestWithParam<MessageCase>
{};

// What the transport says after a few messages (clocks every 1000 frames,
// 120 BPM at 48000 Hz), asked at frame 10000.
TEST_P(Messages, TheTransportIsWhatTheMessagesSay)
{
    const auto& c = GetParam();
    marrow::MidiClockFollower follower;
    follower.prepare(48000.0);
    for (const auto& event : c.events)
        follower.receive(event.frame, event.bytes, event.size);
    const auto input = follower.transportAt(10000, 120.0);
    EXPECT_EQ(input.source, marrow::SyncSource::midiClock);
    EXPECT_EQ(input.rolling, c.rolling);
    EXPECT_TRUE(input.positionKnown);
    EXPECT_NEAR(input.ppq, c.ppq, 1e-9);
}

std::vector<ClockEvent> clocksFrom(std::int64_t first, int count)
{
    std::vector<ClockEvent> events;
    for (int k = 0; k < count; ++k)
        events.push_back(realtime(first + 1000 * k, clockByte));
    return events;
}

std::vector<ClockEvent> joined(std::vector<std::vector<ClockEvent>> parts)
{
    std::vector<ClockEvent> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Messages,
    testing::Values(
        MessageCase{"nothing", {}, false, 0.0}, MessageCase{"clocksAlone", clocksFrom(0, 9), false, 0.0},
        MessageCase{"startWithoutClock", {realtime(9999, startByte)}, false, 0.0},
        MessageCase{"startThenClocks", joined({{realtime(1, startByte)}, clocksFrom(1000, 9)}), true, 9.0 / 24.0},
        MessageCase{"pointerWhileStopped", {songPosition(5, 16)}, false, 4.0},
        MessageCase{"pointerHighByte", {songPosition(5, 3 * 128 + 2)}, false, 386 / 4.0},
        MessageCase{"pointerCutShort", {{5, {0xF2, 16, 0}, 2}}, false, 0.0},
        MessageCase{"pointerWithAStatusByte", {{5, {0xF2, 0x90, 0}, 3}}, false, 0.0},
        MessageCase{"continueGoesOnFromThePointer",
                    joined({{songPosition(5, 4), realtime(6, continueByte)}, clocksFrom(1000, 9)}), true,
                    1.0 + 9.0 / 24.0},
        MessageCase{
            "continueWhileRollingChangesNothing",
            joined(
                {{realtime(1, startByte)}, clocksFrom(1000, 5), {realtime(5500, continueByte)}, clocksFrom(6000, 4)}),
            true, 9.0 / 24.0},
        MessageCase{
            "pointerWhileRollingMovesTheNextClock",
            joined({{realtime(1, startByte)}, clocksFrom(1000, 5), {songPosition(5500, 8)}, clocksFrom(6000, 4)}), true,
            2.0 + 4.0 / 24.0},
        MessageCase{
            "stopHoldsTheNextClock",
            joined({{realtime(1, startByte)}, clocksFrom(1000, 5), {realtime(5500, stopByte)}, clocksFrom(6000, 4)}),
            false, 5.0 / 24.0},
        MessageCase{
            "startWhileRollingGoesBackToZero",
            joined({{realtime(1, startByte)}, clocksFrom(1000, 5), {realtime(5500, startByte)}, clocksFrom(6000, 4)}),
            true, 4.0 / 24.0},
        MessageCase{
            "otherMessagesAreIgnored",
            joined({{realtime(1, startByte), {2, {0x90, 36, 100}, 3}, {3, {0xFE, 0, 0}, 1}}, clocksFrom(1000, 9)}),
            true, 9.0 / 24.0}),
    testing::PrintToStringParamName());

// Before two clocks have come the tempo is the fallback's; the tempo shown
// is 0 until then, and a clock counts as running for three periods.
TEST(MidiClockFollower, TheTempoIsUnknownUntilTwoClocksAndTheClockRunsForThreePeriods)
{
    marrow::MidiClockFollower follower;
    follower.prepare(48000.0);
    const std::uint8_t clock = clockByte;
    EXPECT_FALSE(follower.clockRunning(0));
    follower.receive(0, &clock, 1);
    EXPECT_EQ(follower.tempo(), 0.0);
    EXPECT_NEAR(follower.transportAt(10, 133.0).bpm, 133.0, 1e-9);
    follower.receive(1000, &clock, 1);
    EXPECT_NEAR(follower.tempo(), 120.0, 1e-9);
    EXPECT_NEAR(follower.transportAt(1010, 133.0).bpm, 120.0, 1e-9);
    EXPECT_TRUE(follower.clockRunning(4000));
    EXPECT_FALSE(follower.clockRunning(4001));
}
} // namespace

#include "ClockRun.h"
#include "sequencer/MidiClockOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

using marrow::ClockMessage;
using marrow::MidiClockOutput;

namespace
{
// A stretch of the transport: from frame `from` on it plays (or not) at a
// tempo, from a position that the stretch sets (a locate) or, with
// `located` false, the one the previous stretch reached.
struct Stretch
{
    std::int64_t from;
    bool rolling;
    double bpm;
    bool located = false;
    double ppq = 0.0;
};

struct Played
{
    std::vector<ClockMessage> messages;
};

// Drives the output in blocks of the given sizes (repeated) over the
// stretches, as the sequencer would report its position, up to `end`.
// Blocks are split where a stretch begins, as a transport change splits one.
Played drive(const std::vector<Stretch>& stretches, std::int64_t end, std::vector<int> blocks, double rate)
{
    MidiClockOutput output;
    Played played;
    double ppq = 0.0;
    std::size_t current = 0;
    std::size_t nextBlock = 0;
    for (std::int64_t frame = 0; frame < end;)
    {
        while (current + 1 < stretches.size() && stretches[current + 1].from <= frame)
        {
            ++current;
            if (stretches[current].located)
                ppq = stretches[current].ppq;
        }
        const auto& s = stretches[current];
        std::int64_t until = frame + blocks[nextBlock++ % blocks.size()];
        if (current + 1 < stretches.size())
            until = std::min(until, stretches[current + 1].from);
        until = std::min(until, end);
        const int frames = static_cast<int>(until - frame);
        output.clear();
        output.block(frame, frames, s.rolling, ppq, s.bpm, rate);
        for (const auto& m : output.messages())
            played.messages.push_back(m);
        if (s.rolling)
            ppq += frames * s.bpm / 60.0 / rate;
        frame = until;
    }
    return played;
}

std::vector<std::int64_t> framesOf(const Played& played, std::uint8_t status)
{
    std::vector<std::int64_t> frames;
    for (const auto& m : played.messages)
        if (m.bytes[0] == status)
            frames.push_back(m.frame);
    return frames;
}

struct SteadyCase
{
    const char* name;
    double bpm;
    double rate;
    std::vector<int> blocks;
};

std::ostream& operator<<(std::ostream& out, const SteadyCase& row)
{
    return out << row.name;
}

class ClockOut : public testing::TestWithParam<SteadyCase>
{};

// Playing from the start at one tempo: Start on the first frame, then clock
// k on the first frame at or after k 24ths of a beat, whatever the blocks.
TEST_P(ClockOut, EveryClockLiesOnTheFrameItsTempoGives)
{
    const auto& c = GetParam();
    const std::int64_t from = 777;
    const std::int64_t end = from + static_cast<std::int64_t>(c.rate * 4);
    const auto played = drive({{0, false, c.bpm}, {from, true, c.bpm, true, 0.0}}, end, c.blocks, c.rate);

    ASSERT_FALSE(played.messages.empty());
    EXPECT_EQ(played.messages.front().bytes[0], 0xFA);
    EXPECT_EQ(played.messages.front().frame, from);
    const double period = c.rate * 60.0 / (c.bpm * 24.0);
    const auto clocks = framesOf(played, 0xF8);
    ASSERT_EQ(static_cast<std::int64_t>(clocks.size()),
              static_cast<std::int64_t>(std::ceil(static_cast<double>(end - from) / period - 1e-9)));
    double worst = 0.0;
    for (std::size_t k = 0; k < clocks.size(); ++k)
    {
        const double exact = static_cast<double>(from) + static_cast<double>(k) * period;
        EXPECT_EQ(clocks[k], static_cast<std::int64_t>(std::ceil(exact - 1e-6))) << "clock " << k;
        worst = std::max(worst, std::abs(static_cast<double>(clocks[k]) - exact));
    }
    for (std::size_t k = 1; k < played.messages.size(); ++k)
        EXPECT_LE(played.messages[k - 1].frame, played.messages[k].frame) << "in frame order";
    std::cout << "clock out: " << c.name << ": largest distance from the exact moment " << worst << " frames"
              << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Tempi, ClockOut,
                         testing::Values(SteadyCase{"bpm120_48k_block256", 120.0, 48000.0, {256}},
                                         SteadyCase{"bpm140_44k_block64", 140.0, 44100.0, {64}},
                                         SteadyCase{"bpm97_96k_block1024", 97.3, 96000.0, {1024}},
                                         SteadyCase{"bpm300_48k_block4096", 300.0, 48000.0, {4096}},
                                         SteadyCase{"bpm133_48k_varying", 133.0, 48000.0, {1, 17, 512, 333, 64, 2048}}),
                         testing::PrintToStringParamName());

// Each case: what is sent at the frame where the transport changes.
struct ChangeCase
{
    const char* name;
    std::vector<Stretch> stretches;
    std::vector<std::vector<std::uint8_t>> atChange; // messages at the last stretch's first frame
    double firstClockPpq;                            // the position of the first clock from there, -1: none
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& row)
{
    return out << row.name;
}

class ClockOutChanges : public testing::TestWithParam<ChangeCase>
{};

TEST_P(ClockOutChanges, StartStopContinueAndPointerWhereTheyBelong)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    const auto& last = c.stretches.back();
    const std::int64_t end = last.from + 48000;
    const auto played = drive(c.stretches, end, {256}, rate);

    std::vector<std::vector<std::uint8_t>> at;
    std::int64_t firstClock = -1;
    for (const auto& m : played.messages)
    {
        if (m.frame < last.from)
            continue;
        if (m.bytes[0] == 0xF8)
        {
            if (firstClock < 0)
                firstClock = m.frame;
            continue;
        }
        at.push_back(std::vector<std::uint8_t>(m.bytes, m.bytes + m.size));
        EXPECT_EQ(m.frame, last.from) << "only at the change";
    }
    EXPECT_EQ(at, c.atChange);
    if (c.firstClockPpq < 0.0)
    {
        EXPECT_EQ(firstClock, -1) << "no clock after stopping";
        return;
    }
    const double offset = (c.firstClockPpq - last.ppq) * 60.0 / last.bpm * rate;
    EXPECT_EQ(firstClock, last.from + static_cast<std::int64_t>(std::ceil(offset - 1e-6)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockOutChanges,
    testing::Values(
        ChangeCase{"startFromTheTop", {{0, false, 120.0}, {1000, true, 120.0, true, 0.0}}, {{0xFA}}, 0.0},
        ChangeCase{
            "startInsideABar", {{0, false, 120.0}, {1000, true, 120.0, true, 2.1}}, {{0xF2, 9, 0}, {0xFB}}, 2.25},
        ChangeCase{
            "startOnASixteenth", {{0, false, 120.0}, {1000, true, 120.0, true, 4.0}}, {{0xF2, 16, 0}, {0xFB}}, 4.0},
        ChangeCase{"startFarIn",
                   {{0, false, 120.0}, {1000, true, 120.0, true, 1000.0}},
                   {{0xF2, 4000 & 0x7F, 4000 >> 7}, {0xFB}},
                   1000.0},
        ChangeCase{"stop", {{0, true, 120.0, true, 0.0}, {30000, false, 120.0}}, {{0xFC}}, -1.0},
        ChangeCase{"locateWhilePlaying",
                   {{0, true, 120.0, true, 0.0}, {30000, true, 120.0, true, 8.0}},
                   {{0xFC}, {0xF2, 32, 0}, {0xFB}},
                   8.0},
        ChangeCase{"tempoChangeWhilePlaying",
                   {{0, true, 120.0, true, 0.0}, {30000, true, 90.0, true, 30000 * 120.0 / 60.0 / 48000.0}},
                   {},
                   30.0 / 24.0}),
    testing::PrintToStringParamName());

// What the output sends, fed into Tavro's own follower, gives the tempo and
// the sixteenths back: the first on the first clock, the others, once the
// follower has the tempo, within a frame and a half (each end rounds to
// whole frames).
TEST(MidiClockOutput, TheFollowerReadsBackWhatTheOutputSends)
{
    constexpr double rate = 44100.0;
    constexpr double bpm = 128.0;
    const std::int64_t from = 5000;
    const std::int64_t end = from + 44100 * 4;
    const auto played = drive({{0, false, bpm}, {from, true, bpm, true, 0.0}}, end, {192}, rate);

    std::vector<seqtest::ClockEvent> events;
    for (const auto& m : played.messages)
        events.push_back({m.frame, {m.bytes[0], m.bytes[1], m.bytes[2]}, m.size});
    seqtest::ClockRun run;
    run.rate = rate;
    run.play(events, events.back().frame + 1);

    EXPECT_NEAR(run.tempoAfterClock.back(), bpm, 1e-3);
    const double sixteenth = rate * 60.0 / bpm / 4.0;
    ASSERT_GT(run.steps.size(), 30u);
    EXPECT_EQ(run.steps.front().index, 0);
    EXPECT_EQ(run.steps.front().frame, from);
    for (const auto& step : run.steps)
    {
        if (step.index >= 4)
        {
            EXPECT_LE(std::abs(static_cast<double>(step.frame) - (from + step.index * sixteenth)), 1.5)
                << "sixteenth " << step.index;
        }
    }
}
} // namespace

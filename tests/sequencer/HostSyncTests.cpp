#include "HostTransport.h"

#include <gtest/gtest.h>

#include <string>

using marrow::Pattern;
using marrow::SequencerSettings;
using seqtest::HostTransport;
using seqtest::LaneSpec;
using seqtest::Rig;

namespace
{

// Polymeter at every kind of rate: swung sixteenths over a bar, a 12-step
// lane, eighth triplets of 10, quarters of 3, swung thirty-seconds of 7.
const std::vector<LaneSpec> lanes{
    {0, 3, 16, 0xFFFF}, {1, 3, 12, 0b1010'0001}, {2, 2, 10, 0b10'0001'0011}, {6, 0, 3, 0b101}, {9, 5, 7, 0b100'1010},
};
constexpr double swing = 0.6;

void setUpLanes(Rig& rig)
{
    rig.edit([](Pattern& p, SequencerSettings& s) {
        for (const auto& lane : lanes)
        {
            const auto l = static_cast<std::size_t>(lane.slot);
            p.steps[l] = lane.steps;
            p.rate[l] = lane.rate;
            p.length[l] = lane.length;
        }
        s.swing = swing;
        s.sync = marrow::SyncSource::host;
    });
}

struct Scenario
{
    const char* name;
    // Drives the host through the scenario, playing the rig; returns the
    // blocks as played.
    std::function<std::vector<seqtest::HostBlock>(Rig&, HostTransport&, const std::function<int(int)>&)> run;
};

std::vector<seqtest::HostBlock> concat(std::vector<seqtest::HostBlock> a, const std::vector<seqtest::HostBlock>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::int64_t barAt140 = 4 * 48000 * 60 / 140 + 1;

const Scenario scenarios[] = {
    {"rollingAt140FromBar1",
     [](Rig& rig, HostTransport& host, const auto& size) {
         host.bpm = 140.0;
         return seqtest::playHost(rig, host, 4 * barAt140, size);
     }},
    {"locateToBar5Beat3",
     [](Rig& rig, HostTransport& host, const auto& size) {
         host.bpm = 140.0;
         auto played = seqtest::playHost(rig, host, barAt140 + 333, size);
         host.ppq = 4.0 * 4 + 2.0;
         return concat(played, seqtest::playHost(rig, host, 2 * barAt140, size));
     }},
    {"loopOverBars2And3",
     [](Rig& rig, HostTransport& host, const auto& size) {
         host.bpm = 140.0;
         host.ppq = 4.0;
         host.loopStart = 4.0;
         host.loopEnd = 12.0;
         return seqtest::playHost(rig, host, 7 * barAt140, size);
     }},
    {"tempoRamp120To150",
     [](Rig& rig, HostTransport& host, const auto& size) {
         host.tempoAt = [](double ppq) { return 120.0 + 30.0 * std::min(1.0, ppq / 32.0); };
         return seqtest::playHost(rig, host, 9 * 4 * 24000, size);
     }},
    {"countInBeforeBar1",
     [](Rig& rig, HostTransport& host, const auto& size) {
         host.bpm = 140.0;
         host.ppq = -4.0;
         return seqtest::playHost(rig, host, 3 * barAt140, size);
     }},
};

struct BlockSizes
{
    const char* name;
    std::function<int(int)> size;
};

const BlockSizes blockSizes[] = {
    {"64", [](int) { return 64; }},
    {"256", [](int) { return 256; }},
    {"1024", [](int) { return 1024; }},
    {"varying",
     [](int n) { return std::array<int, 7>{1, 17, 333, 1024, 64, 4096, 999}[static_cast<std::size_t>(n % 7)]; }},
};

std::ostream& operator<<(std::ostream& out, const Scenario& row)
{
    return out << row.name;
}

std::ostream& operator<<(std::ostream& out, const BlockSizes& row)
{
    return out << "blocks " << row.name;
}

class FollowsTheHost : public testing::TestWithParam<std::tuple<Scenario, BlockSizes>>
{};

// Every step of every lane sounds on the frame its musical position has in
// the host's time line, once, whatever the blocks, locates, loops and tempo.
TEST_P(FollowsTheHost, EveryStepOnTheFrameOfItsPosition)
{
    const auto& [scenario, sizes] = GetParam();
    Rig rig;
    setUpLanes(rig);
    HostTransport host;
    const auto played = scenario.run(rig, host, sizes.size);

    for (const auto& lane : lanes)
    {
        const auto expected = seqtest::hostOnsets(lane, swing, played, rig.sampleRate);
        ASSERT_GT(expected.size(), 3u) << "lane " << lane.slot;
        EXPECT_EQ(rig.onsets(lane.slot), expected) << "lane " << lane.slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FollowsTheHost,
                         testing::Combine(testing::ValuesIn(scenarios), testing::ValuesIn(blockSizes)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_blocks" + std::get<1>(row.param).name;
                         });

// The play request and the page's transport mean nothing while the host
// drives: the host's rolling starts and stops the lanes, and a stop leaves
// every playhead at -1 and nothing sounding after it.
TEST(FollowsTheHostTransport, RollingStartsAndStoppingSilences)
{
    Rig rig;
    setUpLanes(rig);
    HostTransport host;
    host.rolling = false;
    seqtest::playHost(rig, host, 10000, [](int) { return 256; });
    EXPECT_TRUE(rig.target.hits.empty()) << "the host stands still";

    host.rolling = true;
    rig.store.stop(); // Tavro's own transport says stop: the host decides
    seqtest::playHost(rig, host, 48000, [](int) { return 256; });
    const auto hitsWhileRolling = rig.target.hits.size();
    EXPECT_GT(hitsWhileRolling, 10u);
    EXPECT_GE(rig.playhead(0), 0);

    host.rolling = false;
    const std::int64_t stoppedAt = rig.now();
    seqtest::playHost(rig, host, 48000, [](int) { return 256; });
    EXPECT_EQ(rig.target.hits.size(), hitsWhileRolling);
    for (const auto& hit : rig.target.hits)
        EXPECT_LT(hit.frame, stoppedAt);
    EXPECT_EQ(rig.playhead(0), -1);
    EXPECT_EQ(rig.playhead(1), -1);
}

// A host position that wobbles by less than half a frame against the frames
// played (rounding in the host) neither doubles nor drops a step near a
// block boundary: every step sounds once, within a frame of its time.
TEST(FollowsTheHostTransport, PositionNoiseAtBlockBoundariesNeitherDoublesNorDrops)
{
    Rig rig;
    rig.edit([](Pattern& p, SequencerSettings& s) {
        p.steps[0] = seqtest::allSteps;
        s.sync = marrow::SyncSource::host;
    });
    // At 120 bpm and 48000 Hz a sixteenth is 6000 frames: with blocks of 1000
    // every step falls on a block boundary, where the wobble moves it.
    HostTransport host;
    const double framesPerBeat = 24000.0;
    const double wobbles[] = {-0.45, 0.0, 0.45, 0.3, -0.3, 0.1};
    for (int block = 0; block < 96; ++block)
    {
        rig.transport = host.input();
        rig.transport.ppq = (block * 1000.0 + wobbles[block % 6]) / framesPerBeat;
        rig.block(1000);
    }
    const auto onsets = rig.onsets(0);
    ASSERT_EQ(onsets.size(), 16u);
    for (std::size_t k = 0; k < onsets.size(); ++k)
        EXPECT_NEAR(static_cast<double>(onsets[k]), static_cast<double>(k) * 6000.0, 1.0) << "step " << k;
}

// Fill windows and automatic fills follow the host's bars, also in 3/4.
TEST(FollowsTheHostTransport, AutomaticFillsInTheHostsBars)
{
    struct Case
    {
        int beatsPerBar;
        std::vector<int> fillSixteenths; // of the first eight bars' worth of sixteenths
    };
    const Case cases[] = {
        {4, {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
        {3, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.beatsPerBar);
        Rig rig;
        rig.fillEveryBars = 2;
        rig.edit([](Pattern& p, SequencerSettings& s) {
            p.fill[6] = 0xFFFF;
            s.sync = marrow::SyncSource::host;
        });
        HostTransport host;
        host.beatsPerBar = c.beatsPerBar;
        const int sixteenthsPlayed = c.beatsPerBar == 4 ? 32 : 48;
        seqtest::playHost(rig, host, sixteenthsPlayed * 6000, [](int) { return 512; });
        std::vector<std::int64_t> expected;
        for (int s : c.fillSixteenths)
            if (s < sixteenthsPlayed)
                expected.push_back(s * 6000);
        EXPECT_EQ(rig.onsets(6), expected);
    }
}

// Without a position (a host that only says it rolls) the sequencer plays
// from its first step in the host's tempo.
TEST(FollowsTheHostTransport, RollingWithoutAPositionPlaysInTheHostsTempo)
{
    Rig rig;
    rig.edit([](Pattern& p, SequencerSettings& s) {
        p.steps[0] = seqtest::allSteps;
        s.sync = marrow::SyncSource::host;
        s.bpm = 90.0;
    });
    marrow::TransportInput transport;
    transport.source = marrow::SyncSource::host;
    transport.rolling = true;
    transport.bpm = 60.0;
    rig.transport = transport;
    rig.runUntil(12000 * 4 + 1);
    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 12000, 24000, 36000, 48000}));
    EXPECT_EQ(rig.sequencer.tempo(), 60.0);
}

} // namespace

namespace
{
// With a host, a queued pattern takes over at the host's next bar line, and
// its lanes stand where the position puts them (counted from the song's
// start), so a locate plays the same as playing through.
TEST(FollowsTheHostTransport, AQueuedPatternStartsOnTheHostsNextBar)
{
    Rig rig;
    rig.store.editSlot(0, [](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.editSlot(1, [](Pattern& p) {
        p.steps[1] = 0b1'0000; // step 4 of 12: a bar starts on it at bar 1 (16 mod 12 = 4)
        p.length[1] = 12;
        p.steps[2] = 1;
    });
    HostTransport host;
    host.ppq = 1.5;
    seqtest::playHost(rig, host, 6000, [](int) { return 256; });
    rig.store.select(1);
    seqtest::playHost(rig, host, 4 * 24000, [](int) { return 256; });
    // ppq 1.5 is frame 0; bar 1 (ppq 4) is frame 60000.
    EXPECT_EQ(rig.onsets(0).back(), 60000 - 6000);
    EXPECT_EQ(rig.onsets(1), (std::vector<std::int64_t>{60000}));
    EXPECT_EQ(rig.onsets(2), (std::vector<std::int64_t>{60000})) << "a 16-step lane is at its first step on a bar";
}
} // namespace

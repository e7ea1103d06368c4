// Step details as the sequencer plays them: where ratchets and micro-timed
// hits land (to the frame, at any block size), which passes a condition
// plays, the seeded chance, and what stop, tempo changes and mutes do to
// hits still to come.

#include "SequencerRig.h"
#include "sequencer/StepDetails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using marrow::Pattern;
using marrow::RatchetRamp;
using marrow::SequencerSettings;
using marrow::StepCondition;
using seqtest::Rig;

namespace
{

// From one frame a block up to 4096. Sizes such as 7 and 333 do not divide the 6000-frame
// sixteenth, so block borders fall before, on and after the hits as a pattern plays, and a hit
// placed relative to its block instead of the timeline shows up as a wrong frame.
constexpr int blockSizes[] = {1, 2, 7, 64, 100, 256, 333, 1000, 4096};

// The part of a recorded hit that the ratchet tests compare. Gain, semitones and locks are left
// out, so a difference there does not fail them.
struct Expected
{
    std::int64_t frame;
    int velocity;

    bool operator==(const Expected&) const = default;
};

// Used by GoogleTest when a comparison fails: a hit on frame 1334 with velocity 100 prints as
// 1334@100 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    return out << e.frame << "@" << e.velocity;
}

// Keeps the order in which the target was triggered and does not merge hits on the same frame, so
// comparing the result also catches doubled and misordered triggers.
std::vector<Expected> hitsOf(const Rig& rig, int slot)
{
    std::vector<Expected> hits;
    for (const auto& hit : rig.target.hits)
        if (hit.slot == slot)
            hits.push_back({hit.frame, hit.velocity});
    return hits;
}

// Returns a reference into `p`, so assigning to a field edits the pattern itself. There is no
// range check: lane and step must be valid indices, and the reference must not outlive the
// pattern.
marrow::StepDetail& detail(Pattern& p, int lane, int step)
{
    return p.details[static_cast<std::size_t>(lane)][static_cast<std::size_t>(step)];
}

struct RatchetCase
{
    const char* name;
    int rate;
    double swing;
    std::uint64_t steps;
    int length;
    // Steps not listed here keep the ratchet a new pattern gives them.
    std::vector<std::pair<int, std::uint8_t>> ratchets; // step, code
    // The accent is added after the ramp, not scaled by it. With velocity 100, six rising hits are
    // 16.7, 33.3, 50 and so on up to 100; the accent adds 17 to each, which gives 34, 50, 67, 84,
    // 100 and 117 after rounding.
    std::uint64_t accents;
    // The end is exclusive: a hit on this very frame is not rendered. That is why a case that
    // wants the hit at 6000 runs until 6001, while 16000 ends the triplet case just before its
    // third pass.
    std::int64_t until;
    std::vector<Expected> hits;
};

std::ostream& operator<<(std::ostream& out, const RatchetCase& c)
{
    return out << c.name;
}

class Ratchets : public testing::TestWithParam<RatchetCase>
{};

// Each block size gets a fresh rig and must give the same list, so no state carries over from one
// size to the next.
TEST_P(Ratchets, HitsLandOnTheirFramesAtEveryBlockSize)
{
    const auto& c = GetParam();
    for (const int blockSize : blockSizes)
    {
        Rig rig;
        rig.blockSize = blockSize;
        rig.edit([&](Pattern& p, SequencerSettings& s) {
            p.steps[0] = c.steps;
            p.accents[0] = c.accents;
            p.length[0] = c.length;
            p.rate[0] = c.rate;
            // A level of 100 on every step makes the ramps readable as percentages: two rising
            // hits are 50 and 100, four falling ones 100, 75, 50 and 25.
            for (auto& v : p.vel[0])
                v = 100;
            for (const auto& [step, code] : c.ratchets)
                detail(p, 0, step).ratchet = code;
            s.swing = c.swing;
        });
        rig.store.play();
        rig.runUntil(c.until);
        EXPECT_EQ(hitsOf(rig, 0), c.hits) << "blocks of " << blockSize;
    }
}

// A hit sits at its step's start plus its share of that step's length, rounded up to a whole
// frame: 4000 / 3 gives 1334 and 2667, and the second pass, 8000 later, 9334 and 10667. The
// triplet case also sets a swing of 0.75, yet its steps stay 4000 apart. In the swung case 3600 /
// 4 spaces the hits by 900 and 2400 / 8 by 300.
INSTANTIATE_TEST_SUITE_P(
    Rates, Ratchets,
    testing::Values(
        // 1/16T at 120 bpm and 48000 Hz: 4000 frames a step; a third is
        // 1333.3 frames, which starts on the frame after.
        RatchetCase{"sixteenthTriplets",
                    4,
                    0.75,
                    0b11,
                    2,
                    {{0, marrow::ratchetCode(3, RatchetRamp::flat)}, {1, marrow::ratchetCode(2, RatchetRamp::rising)}},
                    0,
                    16000,
                    {{0, 100},
                     {1334, 100},
                     {2667, 100},
                     {4000, 50},
                     {6000, 100},
                     {8000, 100},
                     {9334, 100},
                     {10667, 100},
                     {12000, 50},
                     {14000, 100}}},
        // 1/32 swung at 60 %: steps of 3600 and 2400 frames, each ratchet
        // spread over its own step.
        RatchetCase{"thirtySecondsSwung",
                    5,
                    0.6,
                    0b11,
                    2,
                    {{0, marrow::ratchetCode(4, RatchetRamp::falling)}, {1, marrow::ratchetCode(8, RatchetRamp::flat)}},
                    0,
                    6001,
                    {{0, 100},
                     {900, 75},
                     {1800, 50},
                     {2700, 25},
                     {3600, 100},
                     {3900, 100},
                     {4200, 100},
                     {4500, 100},
                     {4800, 100},
                     {5100, 100},
                     {5400, 100},
                     {5700, 100},
                     {6000, 100}}},
        // Accented: every hit of the ramp gets the accent's velocity.
        RatchetCase{"thirtySecondsAccentedRising",
                    5,
                    0.5,
                    0b1,
                    4,
                    {{0, marrow::ratchetCode(6, RatchetRamp::rising)}},
                    0b1,
                    3001,
                    {{0, 34}, {500, 50}, {1000, 67}, {1500, 84}, {2000, 100}, {2500, 117}}}),
    [](const testing::TestParamInfo<RatchetCase>& row) { return std::string(row.param.name); });

// Swing 0.75 at 1/16: even steps 9000 frames, odd ones 3000, so step k sits
// at 6000 k, plus 3000 when k is odd. Timing moves a hit by 24ths of the
// straight step (250 frames each).
Pattern microTimed(Pattern p)
{
    // Hits do not sound in step order here: step 2 is pulled to 9000, ahead of step 1, which is
    // pushed to 10500. A sequencer that evaluated a step only on reaching its place would be too
    // late for steps 0, 2 and 5.
    p.steps[0] = 1u | 1u << 1 | 1u << 2 | 1u << 5 | 1u << 8 | 1u << 15;
    detail(p, 0, 0).timing = -6;  // 1500 before its place
    detail(p, 0, 1).timing = 6;   // 9000 + 1500
    detail(p, 0, 2).timing = -12; // 12000 - 3000: on the frame of step 1's place
    detail(p, 0, 5).timing = -1;  // 33000 - 250
    detail(p, 0, 8).timing = 12;  // 48000 + 3000
    detail(p, 0, 15).timing = 12; // 93000 + 3000: on the next pass's downbeat
    return p;
}

TEST(MicroTiming, TogetherWithSwingAtEveryBlockSize)
{
    // The first pass's step 0 has no place before the start: live it sounds
    // at once; rendering a loop leaves it to the loop's end, where the next
    // pass plays it.
    const std::vector<std::int64_t> pass{9000, 10500, 32750, 51000, 94500, 96000};
    for (const bool loopRender : {false, true})
        for (const int blockSize : blockSizes)
        {
            Rig rig;
            rig.blockSize = blockSize;
            rig.loopRender = loopRender;
            rig.edit([](Pattern& p, SequencerSettings& s) {
                p = microTimed(p);
                s.swing = 0.75;
            });
            rig.store.play();
            // Two passes of 96000 frames, plus one frame so that step 15 of the second pass,
            // pushed onto 192000, is still heard.
            rig.runUntil(192001);

            std::vector<std::int64_t> expected;
            if (!loopRender)
                expected.push_back(0);
            // The offsets are listed in order of sounding. 94500 is step 0 of the following pass,
            // pulled 1500 ahead of 96000, so it comes before step 15 of the pass that is ending.
            for (const std::int64_t offset : {0, 96000})
                for (const std::int64_t frame : pass)
                    expected.push_back(frame + offset);
            EXPECT_EQ(rig.onsets(0), expected) << "blocks of " << blockSize << (loopRender ? ", loop" : ", live");
        }
}

TEST(MicroTiming, PendingHitsFollowATempoChange)
{
    Rig rig;
    rig.edit([](Pattern& p, SequencerSettings&) {
        p.steps[0] = 0b11;
        detail(p, 0, 0).ratchet = marrow::ratchetCode(2, RatchetRamp::flat);
        detail(p, 0, 1).timing = 12;
    });
    rig.store.play();
    rig.runUntil(1500); // the ratchet's second hit is 1500 away, step 1's hit 6000 + 3000 - 1500
    // Half the tempo doubles what is left to wait, not what has passed: the ratchet's 1500 frames
    // become 3000, landing on 4500, and step 1's 7500 become 15000, landing on 16500.
    rig.store.editSettings([](SequencerSettings& s) { s.bpm = 60.0; });
    rig.runUntil(30000);
    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 4500, 10500 + 6000}));
}

TEST(MicroTiming, StopSilencesWhatIsToComeLiveAndLetsAReachedStepRingInALoop)
{
    for (const bool loopRender : {false, true})
    {
        Rig rig;
        rig.loopRender = loopRender;
        rig.edit([](Pattern& p, SequencerSettings&) {
            p.steps[0] = 0b11;
            p.rate[0] = 0; // quarters: 24000 frames
            detail(p, 0, 0).ratchet = marrow::ratchetCode(8, RatchetRamp::flat);
            detail(p, 0, 1).timing = -12; // due at 12000, queued when step 0 plays
        });
        rig.store.play();
        // Stops between the ratchet hits at 9000 and 12000, with step 1 already queued but its own
        // place at 24000 not reached.
        rig.runUntil(10000);
        rig.store.stop();
        rig.runUntil(60000);
        const std::vector<std::int64_t> live{0, 3000, 6000, 9000};
        // The ratchet finishes its eight hits because its step had been reached. Step 1 is dropped
        // even here: it would have shown as a second 12000, since `onsets` keeps duplicates.
        const std::vector<std::int64_t> loop{0, 3000, 6000, 9000, 12000, 15000, 18000, 21000};
        EXPECT_EQ(rig.onsets(0), loopRender ? loop : live) << (loopRender ? "loop" : "live");
    }
}

// The ratchet is due at 0, 6000, 12000 and 18000. Only 12000 falls inside the mute from 7000 to
// 13000; it is lost rather than played late, and the hit after it still sounds.
TEST(MicroTiming, AMuteSilencesQueuedHitsWhileItLasts)
{
    Rig rig;
    rig.edit([](Pattern& p, SequencerSettings&) {
        p.steps[0] = 1;
        p.rate[0] = 0;
        detail(p, 0, 0).ratchet = marrow::ratchetCode(4, RatchetRamp::flat);
    });
    rig.store.play();
    rig.runUntil(7000);
    // Bit 0 mutes lane 0. The mask is read at the start of a block, and `runUntil` ends a block
    // exactly on the given frame, so the mute takes hold at 7000.
    rig.muteMask = 1;
    rig.runUntil(13000);
    rig.muteMask = 0;
    rig.runUntil(20000);
    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000, 18000}));
}

TEST(StepLocksInPlay, EveryHitOfALockedStepCarriesItsLocks)
{
    Rig rig;
    rig.edit([](Pattern& p, SequencerSettings&) {
        p.steps[2] = 0b11;
        detail(p, 2, 0).ratchet = marrow::ratchetCode(2, RatchetRamp::flat);
        detail(p, 2, 0).locks[0] = 100;
        detail(p, 2, 0).locks[10] = 3;
    });
    rig.store.play();
    // Covers the two ratchet hits at 0 and 3000 and, with the one extra frame, the plain step at
    // 6000.
    rig.runUntil(6001);
    ASSERT_EQ(rig.target.hits.size(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        const auto& hit = rig.target.hits[static_cast<std::size_t>(i)];
        EXPECT_TRUE(hit.locked) << i;
        EXPECT_EQ(hit.locks[0], 100);
        EXPECT_EQ(hit.locks[10], 3);
        // A parameter the step does not lock must reach the target marked as such, not as a value
        // of zero.
        EXPECT_EQ(hit.locks[1], marrow::notLocked);
    }
    EXPECT_FALSE(rig.target.hits[2].locked) << "the next step plays the knobs";
}

// Each lane plays step 0 under one condition; lane 10 is three steps long
// and counts passes of its own.
TEST(StepConditionsInPlay, OverEightPassesOfEachLane)
{
    struct Case
    {
        std::uint8_t condition;
        int length;
        const char* passes;
    };
    // Row n belongs to lane n, so every lane needs a row: one left out would be filled with zeros,
    // and its length is used as a divisor below. In a ratio the first number picks the pass within
    // a cycle of the second: 2 of 4 plays passes 2 and 6, written as ".x...x..".
    const Case cases[marrow::laneCount] = {
        {marrow::conditionCode(StepCondition::always), 4, "xxxxxxxx"},
        {marrow::conditionCode(StepCondition::first), 4, "x......."},
        {marrow::conditionCode(StepCondition::notFirst), 4, ".xxxxxxx"},
        {marrow::ratioCondition(1, 2), 4, "x.x.x.x."},
        {marrow::ratioCondition(2, 2), 4, ".x.x.x.x"},
        {marrow::ratioCondition(1, 3), 4, "x..x..x."},
        {marrow::ratioCondition(3, 3), 4, "..x..x.."},
        {marrow::ratioCondition(2, 4), 4, ".x...x.."},
        {marrow::ratioCondition(5, 8), 4, "....x..."},
        {marrow::ratioCondition(8, 8), 4, ".......x"},
        {marrow::ratioCondition(2, 3), 3, ".x..x..x"},
    };
    for (const int blockSize : {64, 4096})
    {
        Rig rig;
        rig.blockSize = blockSize;
        rig.edit([&](Pattern& p, SequencerSettings&) {
            for (int lane = 0; lane < marrow::laneCount; ++lane)
            {
                p.steps[static_cast<std::size_t>(lane)] = 1;
                p.length[static_cast<std::size_t>(lane)] = cases[lane].length;
                detail(p, lane, 0).condition = cases[lane].condition;
            }
        });
        rig.store.play();
        rig.runUntil(8 * 4 * 6000);
        for (int lane = 0; lane < marrow::laneCount; ++lane)
        {
            std::string played(8, '.');
            for (const auto frame : rig.onsets(lane))
            {
                const auto pass = frame / (cases[lane].length * 6000);
                // Checked separately because the division above would hide a hit that is off its
                // place by rounding it down to the start of the pass.
                ASSERT_EQ(frame % (cases[lane].length * 6000), 0);
                // The run lasts 192000 frames, eight passes of a four-step lane. The three-step
                // lane takes 18000 a pass and gets into its eleventh, so its later hits are left
                // out.
                if (pass < 8)
                    played[static_cast<std::size_t>(pass)] = 'x';
            }
            EXPECT_EQ(played, cases[lane].passes) << "lane " << lane << ", blocks of " << blockSize;
        }
    }
}

// Step 0 is a coin toss, step 1 must copy its outcome and step 2 must do the opposite, so each
// pass plays either steps 0 and 1 or step 2 alone.
TEST(StepConditionsInPlay, PreviousFollowsTheLastConditionalStepOfTheLane)
{
    Rig rig;
    rig.edit([](Pattern& p, SequencerSettings& s) {
        p.steps[0] = 0b111;
        p.length[0] = 4;
        detail(p, 0, 0).probability = 50;
        detail(p, 0, 1).condition = marrow::conditionCode(StepCondition::previous);
        detail(p, 0, 2).condition = marrow::conditionCode(StepCondition::notPrevious);
        s.seed = 0x1234;
    });
    rig.store.play();
    constexpr int passes = 64;
    rig.runUntil(passes * 24000);

    std::array<std::array<bool, 3>, passes> played{};
    // Frame 54000, for example, is pass 2, step 1. The run ends before frame 64 * 24000, so the
    // pass index stays inside the array.
    for (const auto frame : rig.onsets(0))
        played[static_cast<std::size_t>(frame / 24000)][static_cast<std::size_t>(frame % 24000 / 6000)] = true;
    int first = 0;
    for (int pass = 0; pass < passes; ++pass)
    {
        const auto& steps = played[static_cast<std::size_t>(pass)];
        first += steps[0] ? 1 : 0;
        EXPECT_EQ(steps[1], steps[0]) << "pass " << pass;
        EXPECT_EQ(steps[2], !steps[0]) << "pass " << pass;
    }
    // About 32 of 64 are expected. The wide limits only make sure that both outcomes occurred;
    // otherwise the checks above could pass with step 0 stuck on or off.
    EXPECT_GT(first, 10);
    EXPECT_LT(first, passes - 10);
}

// Fill every two bars: bars 1, 3 and 5 are fills (fill passes 0, 1, 2).
TEST(StepConditionsInPlay, FillConditionsOnTheLanesAndTheFillRow)
{
    Rig rig;
    rig.fillEveryBars = 2;
    rig.edit([](Pattern& p, SequencerSettings&) {
        // Step 8 has no condition and plays only outside the fills, as the fill row takes over the
        // lane: there is no hit at 144000 in bar 1. Step 0 is heard in the fill bars alone,
        // alongside the row's own steps.
        p.steps[0] = 1u | 1u << 4 | 1u << 8;
        detail(p, 0, 0).condition = marrow::conditionCode(StepCondition::fill); // joins the fill
        detail(p, 0, 4).condition = marrow::conditionCode(StepCondition::notFill);
        p.fill[0] = 1u << 2 | 1u << 6 | 1u << 10;
        p.fillDetails[0][6].condition = marrow::conditionCode(StepCondition::notFill); // never
        p.fillDetails[0][10].condition = marrow::ratioCondition(1, 2);                 // the first, third ... fill
    });
    rig.store.play();
    rig.runUntil(6 * 96000);
    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{24000, 48000,              // bar 0
                                                        96000, 108000, 156000,     // bar 1: fill pass 0
                                                        216000, 240000,            // bar 2
                                                        288000, 300000,            // bar 3: fill pass 1
                                                        408000, 432000,            // bar 4
                                                        480000, 492000, 540000})); // bar 5: fill pass 2
}

TEST(StepChanceInPlay, TheSameSeedPlaysTheSameHitsAtAnyBlockSizeAndAfterARestart)
{
    const auto play = [](std::uint64_t seed, int blockSize, bool restartHalfway) {
        Rig rig;
        rig.blockSize = blockSize;
        rig.edit([seed](Pattern& p, SequencerSettings& s) {
            for (int lane = 0; lane < 3; ++lane)
            {
                p.steps[static_cast<std::size_t>(lane)] = seqtest::allSteps;
                p.length[static_cast<std::size_t>(lane)] = 64;
                // Steps of 3000 frames make 64 of them exactly one pass of 192000, so the run
                // draws once for each step.
                p.rate[static_cast<std::size_t>(lane)] = 5;
                for (auto& d : p.details[static_cast<std::size_t>(lane)])
                    d.probability = 37;
            }
            s.seed = seed;
        });
        rig.store.play();
        rig.runUntil(192000);
        if (restartHalfway)
        {
            // Restarts just where the second pass would begin. The draws must be those of the
            // first pass again, not the ones a second pass would get.
            rig.store.play(true);
            rig.runUntil(384000);
        }
        std::vector<std::int64_t> frames;
        // Packs frame and slot into one number, which is unambiguous while slots stay below 16.
        // Moving a hit by 192000 frames therefore adds 192000 * 16.
        for (const auto& hit : rig.target.hits)
            frames.push_back(hit.frame * 16 + hit.slot);
        return frames;
    };
    const auto reference = play(99, 512, false);
    EXPECT_EQ(play(99, 1, false), reference);
    EXPECT_EQ(play(99, 4096, false), reference);
    EXPECT_NE(play(98, 512, false), reference);

    // After a restart the same draws come again, 192000 frames later.
    const auto restarted = play(99, 333, true);
    // Has to stop the test on a mismatch, because the loop below indexes the second half of
    // `restarted`.
    ASSERT_EQ(restarted.size(), 2 * reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(restarted[i + reference.size()], reference[i] + 192000 * 16);
}

TEST(StepChanceInPlay, AboutTheRightShareOverTenThousandPasses)
{
    struct Case
    {
        int probability;
        std::uint64_t seed;
    };
    for (const Case c : {Case{5, 11}, Case{30, 12}, Case{50, 13}, Case{85, 14}})
    {
        Rig rig;
        rig.blockSize = 4096;
        rig.edit([&](Pattern& p, SequencerSettings& s) {
            p.steps[6] = 1; // one step, one pass each: 1/32 at 300 bpm, 1200 frames
            p.length[6] = 1;
            p.rate[6] = 5;
            p.details[6][0].probability = static_cast<std::uint8_t>(c.probability);
            s.bpm = 300.0;
            s.seed = c.seed;
        });
        rig.store.play();
        constexpr int passes = 10000;
        rig.runUntil(std::int64_t{passes} * 1200);
        const double expected = passes * c.probability / 100.0;
        // Four standard deviations of a binomial count: at 5 % that is 500 hits give or take about
        // 87, at 50 % 5000 give or take 200. The seeds are fixed, so a result repeats from run to
        // run.
        const double spread = 4.0 * std::sqrt(expected * (1.0 - c.probability / 100.0));
        EXPECT_NEAR(static_cast<double>(rig.onsets(6).size()), expected, spread) << c.probability << " %";
    }
}

} // namespace

namespace
{
// A switch at once hands the lanes over: what the old pattern evaluated ahead
// of its place (a step pulled early) goes, and the new pattern's step plays.
TEST(StepDetailsAcrossPatterns, ASwitchAtOnceDropsTheOldPatternsPulledEarlyStep)
{
    for (const int blockSize : {1, 64, 1000})
    {
        Rig rig;
        rig.blockSize = blockSize;
        rig.store.editSlot(0, [](Pattern& p) {
            p.steps[0] = 0b11;
            detail(p, 0, 1).timing = -12; // due at 3000, queued when step 0 plays
            detail(p, 0, 0).ratchet = marrow::ratchetCode(3, RatchetRamp::flat);
        });
        // Only step 1 is set, which shows that the new pattern takes over the running position:
        // started afresh at 2000 it would sound at 8000 instead of 6000.
        rig.store.editSlot(1, [](Pattern& p) { p.steps[0] = 0b10; });
        rig.store.editSettings([](SequencerSettings& s) { s.switchMode = marrow::SwitchMode::now; });
        rig.store.play();
        // Ends just before the ratchet's second hit, so that hit and the one at 4000 are still to
        // come when the switch is made, as is the pulled step at 3000.
        rig.runUntil(2000);
        rig.store.select(1);
        rig.runUntil(12000);
        // Slot 0's step 0 with the ratchet hits already under way, then slot 1's step 1 on its place.
        EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 2000, 4000, 6000})) << "blocks of " << blockSize;
    }
}
} // namespace

/*
 * Checks after how many bars a pattern's lanes line up again, first from a table and then against
 * the sequencer itself. The table starts from a cleared pattern, lets a case set lanes or fill
 * rows, and compares patternCycleBars with the count in the case's row. The second test relies on
 * that count: it plays two whole cycles through a rig and expects the same hits in both, with
 * frames counted from the start of each cycle.
 */
#include "BusyPattern.h"
#include "SequencerRig.h"

#include "sequencer/PatternCycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using marrow::Pattern;
using marrow::patternCycleBars;

namespace
{

// Indices into the rate table: a step lasts 1 beat at rate 0, 1/3 at rate 2, 1/4 at rate 3 and 1/8
// at rate 5. A bar is four beats, so 16 steps at rate 3 fill one bar exactly.
constexpr int sixteenths = 3;
constexpr int quarters = 0;
constexpr int eighthTriplets = 2;
constexpr int thirtySeconds = 5;

// A lane of `length` steps at `rate` with its first step on.
void lane(Pattern& p, int index, int length, int rate, std::uint64_t steps = 1)
{
    const auto l = static_cast<std::size_t>(index);
    p.steps[l] = steps;
    p.length[l] = length;
    p.rate[l] = rate;
}

// Empties the steps and fill rows explicitly, so that the count rests on what the case sets.
// Lengths and rates keep their defaults.
Pattern cleared()
{
    Pattern p;
    p.steps.fill(0);
    p.fill.fill(0);
    return p;
}

struct CycleCase
{
    const char* name;
    std::function<void(Pattern&)> set;
    // The fill period in bars, 0 for none.
    int fillEveryBars;
    std::int64_t bars;
};

class PatternCycle : public testing::TestWithParam<CycleCase>
{};

TEST_P(PatternCycle, BarsAfterWhichEveryLaneRealigns)
{
    Pattern p = cleared();
    GetParam().set(p);
    EXPECT_EQ(patternCycleBars(p, GetParam().fillEveryBars), GetParam().bars);
}

// The expected count is the least common multiple of each lane's cycle in whole bars and the fill
// period. The period counts even when the fill rows are empty, as in fillEveryFourWithThree (3 and
// 4 give 12), but a pattern with neither steps nor fills stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternCycle,
    testing::Values(CycleCase{"empty", [](Pattern&) {}, 0, 1}, CycleCase{"emptyWithFillEvery", [](Pattern&) {}, 4, 1},
                    CycleCase{"oneBar", [](Pattern& p) { lane(p, 0, 16, sixteenths); }, 0, 1},
                    CycleCase{"sixteenFiveAndThree",
                              [](Pattern& p) {
                                  lane(p, 0, 16, sixteenths);
                                  // Five sixteenths are 1.25 beats and meet a bar line after 20
                                  // beats, or 5 bars; the three below meet it after 3 bars, so
                                  // together they need 15.
                                  lane(p, 1, 5, sixteenths);
                                  lane(p, 8, 3, sixteenths);
                              },
                              0, 15},
                    CycleCase{"longestLoopAlone", [](Pattern& p) { lane(p, 3, 64, quarters); }, 0, 16},
                    CycleCase{"partOfABar", [](Pattern& p) { lane(p, 3, 6, sixteenths); }, 0, 3},
                    CycleCase{"tripletsFillABar", [](Pattern& p) { lane(p, 2, 12, eighthTriplets); }, 0, 1},
                    CycleCase{"tripletsAgainstSixteenths",
                              [](Pattern& p) {
                                  lane(p, 0, 16, sixteenths);
                                  // Twenty triplet steps last 20/3 beats, so three rounds make 20
                                  // beats, or 5 bars.
                                  lane(p, 2, 20, eighthTriplets);
                              },
                              0, 5},
                    CycleCase{"oddThirtySeconds", [](Pattern& p) { lane(p, 5, 7, thirtySeconds); }, 0, 7},
                    CycleCase{"emptyLanesDoNotCount",
                              [](Pattern& p) {
                                  lane(p, 0, 16, sixteenths);
                                  lane(p, 1, 7, sixteenths, 0);
                              },
                              0, 1},
                    CycleCase{"stepsBeyondTheLengthDoNotCount",
                              [](Pattern& p) {
                                  lane(p, 0, 16, sixteenths);
                                  // Bit 9 is the tenth step, but the lane plays only steps 0 to 6,
                                  // so it counts as empty and its 7 bars stay out.
                                  lane(p, 1, 7, sixteenths, std::uint64_t{1} << 9);
                              },
                              0, 1},
                    CycleCase{"fillEveryFourWithThree", [](Pattern& p) { lane(p, 8, 3, sixteenths); }, 4, 12},
                    CycleCase{"fillEveryTwoWithinEight", [](Pattern& p) { lane(p, 0, 32, quarters); }, 2, 8},
                    CycleCase{"fillRowAlone", [](Pattern& p) { p.fill[6] = 0x0F0F; }, 8, 8},
                    CycleCase{"fillRowWithoutFillEvery",
                              [](Pattern& p) {
                                  lane(p, 0, 16, sixteenths);
                                  p.fill[6] = 0x0F0F;
                              },
                              0, 1},
                    CycleCase{"beyondSixtyFour",
                              [](Pattern& p) {
                                  lane(p, 0, 13, sixteenths);
                                  lane(p, 1, 7, sixteenths);
                              },
                              0, 91},
                    CycleCase{"denseGroove",
                              [](Pattern& p) {
                                  // The lanes need 3, 2, 5, 3, 7, 1, 9, 5, 11, 3 and 13 bars in
                                  // turn, whose least common multiple is 90090.
                                  for (int l = 0; l < marrow::laneCount; ++l)
                                      lane(p, l, 12 + l * 4, l % 6, ~std::uint64_t{0});
                              },
                              0, 90090},
                    CycleCase{"primeLanesSaturate",
                              [](Pattern& p) {
                                  // One length per lane, no two sharing a factor, so the true
                                  // cycle is the product of 16 bars and the other ten lengths. The
                                  // result must stop at the limit instead.
                                  const int lengths[] = {64, 63, 61, 59, 53, 47, 43, 41, 37, 31, 29};
                                  for (int l = 0; l < marrow::laneCount; ++l)
                                      lane(p, l, lengths[l], quarters);
                              },
                              0, marrow::cycleBarsLimit}),
    [](const testing::TestParamInfo<CycleCase>& row) { return std::string(row.param.name); });

// What the sequencer plays, as (frame, slot, velocity, semitones).
using Played = std::vector<std::tuple<std::int64_t, int, int, int>>;

// The window includes `from` and excludes `to`, so a hit on the border between two cycles belongs
// to the second one alone.
Played played(const seqtest::Rig& rig, std::int64_t from, std::int64_t to)
{
    Played result;
    for (const auto& hit : rig.target.hits)
        if (hit.frame >= from && hit.frame < to)
            result.emplace_back(hit.frame - from, hit.slot, hit.velocity, hit.semitones);
    return result;
}

// The sequencer itself plays the same in the cycle after the first: busy
// patterns (every rate, lengths cut down so that their cycles stay short to
// play), swung, with melodic toms and a fill every two or four bars. At 120
// BPM and 48000 Hz every step and every swing offset is a whole number of
// frames, so the second cycle repeats the first to the frame.
TEST(PatternCycle, TheSequencerRepeatsAfterTheCycle)
{
    constexpr std::int64_t barFrames = 96000;
    for (const std::uint64_t seed : {3u, 11u, 27u})
        for (const int fillEvery : {0, 2, 4})
        {
            seqtest::Rig rig;
            rig.melodicToms = true;
            rig.fillEveryBars = fillEvery;
            // Does not divide a bar's 96000 frames, so block borders fall at different places in
            // successive bars.
            rig.blockSize = 333;
            Pattern p = seqtest::busyPattern(seed);
            // Maps lengths onto 1 to 8: 8 stays 8, 12 becomes 4 and 16 becomes 8.
            for (int l = 0; l < marrow::laneCount; ++l)
                p.length[static_cast<std::size_t>(l)] = 1 + (p.length[static_cast<std::size_t>(l)] - 1) % 8;
            // Step details left neutral: a chance is drawn anew at every
            // step, so only neutral details repeat at all.
            p.details = Pattern{}.details;
            p.fillDetails = Pattern{}.fillDetails;
            marrow::normalise(p);
            rig.edit([&p](Pattern& pattern, marrow::SequencerSettings& settings) {
                pattern = p;
                settings.swing = 0.6;
                settings.playRequest = true;
            });
            const std::int64_t bars = patternCycleBars(p, fillEvery);
            // Bounds the running time, since twice this many bars are played next.
            ASSERT_LE(bars, 1000) << "seed " << seed;
            const std::int64_t cycle = bars * barFrames;
            rig.runUntil(2 * cycle);
            const auto first = played(rig, 0, cycle);
            EXPECT_FALSE(first.empty());
            EXPECT_EQ(played(rig, cycle, 2 * cycle), first) << "seed " << seed << ", fill every " << fillEvery;
        }
}

} // namespace

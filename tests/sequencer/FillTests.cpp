/*
 * Runs a pattern through a rig and compares the exact frames at which lanes sound with lists
 * worked out from sixteenth numbers. The main pattern gives lane 0 steps without a fill mask and
 * the clap lane a fill mask without steps, so one falls silent exactly where the other plays.
 * Fills are started by store requests, by the rig's fill parameter or by a repeat every few bars.
 * Further tests read the published state and position between blocks. Each test starts from a
 * fresh rig and calls play before it expects onsets.
 */
#include "SequencerRig.h"

#include <gtest/gtest.h>

using marrow::Pattern;
using seqtest::Rig;
using seqtest::sixteenths;

namespace
{

constexpr int fillLane = 6; // hand clap: plays only from its fill mask
// Sixteen sixteenths of 6000 frames, the length a sixteenth has at 120 beats per minute and 48
// kHz. A bar is thus 96000 frames and a beat 24000.
constexpr int barFrames = 16 * 6000;

// Lane 0 plays every sixteenth; the clap lane has an empty step mask and a
// full fill mask, so its onsets are exactly the fill's sixteenths.
void setUpFillPattern(Rig& rig)
{
    rig.store.edit([](Pattern& p) {
        p.steps[0] = seqtest::allSteps;
        p.fill[fillLane] = 0xFFFF;
    });
}

std::vector<std::int64_t> framesOfSixteenths(const std::vector<int>& positions)
{
    std::vector<std::int64_t> frames;
    for (int s : positions)
        frames.push_back(std::int64_t{s} * 6000);
    return frames;
}

// Half-open: range(4, 16) gives 4 to 15, the last three beats of the first bar.
std::vector<int> range(int first, int last)
{
    std::vector<int> result;
    for (int s = first; s < last; ++s)
        result.push_back(s);
    return result;
}

// Keeps ascending order, so the result can be compared directly with onsets listed in time order.
std::vector<int> complement(const std::vector<int>& positions, int last)
{
    std::vector<int> result;
    for (int s = 0; s < last; ++s)
        if (std::find(positions.begin(), positions.end(), s) == positions.end())
            result.push_back(s);
    return result;
}

// A group of fill requests made at one frame, with no audio run between them, so the sequencer
// meets all of them in the same block.
struct Request
{
    std::int64_t frame;
    int count;
};

struct ManualFillCase
{
    const char* name;
    std::vector<Request> requests;
    std::vector<int> fillSixteenths; // over the first three bars
};

// Lets the test framework print a failing row by its name.
std::ostream& operator<<(std::ostream& out, const ManualFillCase& row)
{
    return out << row.name;
}

class ManualFill : public testing::TestWithParam<ManualFillCase>
{};

// A request waits for the next beat, and one made exactly on a beat starts there. Frame 33000 is
// sixteenth 5.5, so the fill runs from 8 to 15; frame 24000 is sixteenth 4, so it runs from 4. A
// second request before the start cancels the first, which makes an odd number play and an even
// number do nothing. Five in one block act like four, hence the empty list for that row.
TEST_P(ManualFill, PlaysFromTheNextBeatToTheEndOfThatBar)
{
    const auto& c = GetParam();
    Rig rig;
    setUpFillPattern(rig);
    rig.store.play();

    for (const auto& request : c.requests)
    {
        rig.runUntil(request.frame);
        for (int i = 0; i < request.count; ++i)
            rig.store.requestFill();
    }
    rig.runUntil(3 * barFrames);

    EXPECT_EQ(rig.onsets(fillLane), framesOfSixteenths(c.fillSixteenths));
    // Lane 0 has no fill steps, so over three bars (48 sixteenths) it must play exactly where the
    // fill does not.
    EXPECT_EQ(rig.onsets(0), framesOfSixteenths(complement(c.fillSixteenths, 48)));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ManualFill,
    testing::Values(ManualFillCase{"atTheStart", {{0, 1}}, range(0, 16)},
                    ManualFillCase{"onBeatTwo", {{24000, 1}}, range(4, 16)},
                    ManualFillCase{"midBeatTwo", {{33000, 1}}, range(8, 16)},
                    ManualFillCase{"onTheBarLine", {{96000, 1}}, range(16, 32)},
                    ManualFillCase{"midBarTwo", {{130000, 1}}, range(24, 32)},
                    ManualFillCase{"cancelledBeforeItStarts", {{33000, 1}, {40000, 1}}, {}},
                    ManualFillCase{"cancelledThenRequestedAgain", {{33000, 1}, {40000, 1}, {41000, 1}}, range(8, 16)},
                    ManualFillCase{"twoInOneBlockCancel", {{33000, 2}}, {}},
                    ManualFillCase{"threeInOneBlock", {{33000, 3}}, range(8, 16)},
                    ManualFillCase{"fiveInOneBlockTakeOnlyFour", {{33000, 5}}, {}},
                    ManualFillCase{"secondFillInTheNextBar",
                                   {{33000, 1}, {130000, 1}},
                                   [] {
                                       auto s = range(8, 16);
                                       for (int x : range(24, 32))
                                           s.push_back(x);
                                       return s;
                                   }()}),
    [](const testing::TestParamInfo<ManualFillCase>& row) { return std::string(row.param.name); });

// Follows one request made at sixteenth 5.5. It is pending until beat 8, plays at frame 50000
// (sixteenth 8.33, position 8) and is over by frame 100000, which lies in the next bar.
TEST(ManualFillState, PendingThenPlayingThenNone)
{
    Rig rig;
    setUpFillPattern(rig);
    rig.store.play();
    rig.runUntil(33000);
    EXPECT_EQ(rig.fillState(), marrow::fillStateNone);

    rig.store.requestFill();
    // The request shows in the state only after a block has run, because the sequencer picks it up
    // there.
    rig.runFor(512);
    EXPECT_EQ(rig.fillState(), marrow::fillStatePending);
    EXPECT_EQ(rig.fillPosition(), -1);

    rig.runUntil(50000);
    EXPECT_EQ(rig.fillState(), marrow::fillStatePlaying);
    EXPECT_EQ(rig.fillPosition(), 8);

    rig.runUntil(100000);
    EXPECT_EQ(rig.fillState(), marrow::fillStateNone);
    EXPECT_EQ(rig.fillPosition(), -1);
}

TEST(ManualFillWhileStopped, RequestsAreUsedUpAndNeverPlayLater)
{
    Rig rig;
    setUpFillPattern(rig);
    rig.runFor(1024);
    rig.store.requestFill();
    rig.runFor(1024);
    // A rising edge of the parameter while stopped must be used up in the same way as a request
    // from the store.
    rig.fillParameterOn = true;
    rig.runFor(1024);
    rig.fillParameterOn = false;
    rig.store.requestFill();
    rig.runFor(1024);
    EXPECT_EQ(rig.fillState(), marrow::fillStateNone);

    // Time has moved on while stopped, so the two bars are counted from here.
    const std::int64_t start = rig.now();
    rig.store.play();
    rig.runUntil(start + 2 * barFrames);

    EXPECT_TRUE(rig.onsets(fillLane).empty());
    EXPECT_EQ(rig.onsets(0).size(), 32u);
    EXPECT_EQ(rig.fillState(), marrow::fillStateNone);
}

// The request at 33000 would start at 48000. The stop at 40000 comes first, and the restart must
// not revive it.
TEST(ManualFillWhileStopped, StoppingDropsAPendingFill)
{
    Rig rig;
    setUpFillPattern(rig);
    rig.store.play();
    rig.runUntil(33000);
    rig.store.requestFill();
    rig.runUntil(40000);
    rig.store.stop();
    rig.runUntil(41000);
    rig.store.play();
    rig.runUntil(41000 + barFrames);

    EXPECT_TRUE(rig.onsets(fillLane).empty());
}

TEST(FillParameter, EachRisingEdgeCountsOnePress)
{
    Rig rig;
    setUpFillPattern(rig);
    rig.store.play();
    rig.runUntil(33000);
    rig.fillParameterOn = true; // held for several blocks: one press
    rig.runUntil(45000);
    // Letting go at 45000, before the fill starts at 48000, must not cancel it: only the rising
    // edge counts.
    rig.fillParameterOn = false;
    rig.runUntil(100000);
    rig.fillParameterOn = true; // cur = 17: the next beat is 20
    rig.runUntil(101000);
    rig.fillParameterOn = false;
    rig.runUntil(3 * barFrames);

    auto expected = range(8, 16);
    for (int s : range(20, 32))
        expected.push_back(s);
    EXPECT_EQ(rig.onsets(fillLane), framesOfSixteenths(expected));
}

// The parameter's edge and the store's request add up to two presses in one block. The parameter
// then stays on, which must add no further press.
TEST(FillParameter, PressAndPageRequestInOneBlockCancelEachOther)
{
    Rig rig;
    setUpFillPattern(rig);
    rig.store.play();
    rig.runUntil(33000);
    rig.fillParameterOn = true;
    rig.store.requestFill();
    rig.runUntil(2 * barFrames);

    EXPECT_TRUE(rig.onsets(fillLane).empty());
}

struct FillEveryCase
{
    int bars;
    std::vector<int> fillBars; // among the first eight
};

class FillEvery : public testing::TestWithParam<FillEveryCase>
{};

// With groups of four, bars 3 and 7 (counted from 0) are fills. Groups of sixteen would first fill
// in bar 15, beyond the eight bars run, and 0 turns the repeat off.
TEST_P(FillEvery, TheLastBarOfEachGroupPlaysTheFill)
{
    const auto& c = GetParam();
    Rig rig;
    rig.fillEveryBars = c.bars;
    rig.store.edit([](Pattern& p) {
        p.steps[0] = seqtest::allSteps;
        p.steps[1] = 1;     // bar starts; its fill mask is empty
        p.fill[2] = 0x0101; // fill steps 0 and 8
        p.steps[3] = seqtest::allSteps;
        p.rate[3] = 2; // eighth triplets
        p.length[3] = 64;
    });
    rig.store.play();
    rig.runUntil(8 * barFrames);

    std::vector<std::int64_t> lane0, lane1, lane2, lane3;
    for (int bar = 0; bar < 8; ++bar)
    {
        const bool fill = std::find(c.fillBars.begin(), c.fillBars.end(), bar) != c.fillBars.end();
        const std::int64_t barStart = std::int64_t{bar} * barFrames;
        if (fill)
        {
            lane2.push_back(barStart);
            lane2.push_back(barStart + 48000);
            continue;
        }
        for (auto f : sixteenths(0, 16))
            lane0.push_back(barStart + f);
        lane1.push_back(barStart);
    }
    // A triplet plays when the sixteenth it starts in is not a fill sixteenth.
    for (int k = 0; k < 96; ++k)
    {
        // A triplet lasts 8000 frames, or 4/3 of a sixteenth, so k * 4 / 3 rounded down is the
        // sixteenth in which triplet k starts. Triplet 11 starts in sixteenth 14 and belongs to
        // bar 0; triplet 12 starts in sixteenth 16 and opens bar 1.
        const int bar = (k * 4 / 3) / 16;
        if (std::find(c.fillBars.begin(), c.fillBars.end(), bar) == c.fillBars.end())
            lane3.push_back(std::int64_t{k} * 8000);
    }

    EXPECT_EQ(rig.onsets(0), lane0);
    EXPECT_EQ(rig.onsets(1), lane1);
    EXPECT_EQ(rig.onsets(2), lane2);
    EXPECT_EQ(rig.onsets(3), lane3);
}

INSTANTIATE_TEST_SUITE_P(Bars, FillEvery,
                         testing::Values(FillEveryCase{0, {}}, FillEveryCase{2, {1, 3, 5, 7}}, FillEveryCase{4, {3, 7}},
                                         FillEveryCase{8, {7}}, FillEveryCase{16, {}}),
                         [](const testing::TestParamInfo<FillEveryCase>& row) {
                             return "every" + std::to_string(row.param.bars);
                         });

TEST(FillEveryState, PublishesPositionAndStateDuringTheFillBar)
{
    Rig rig;
    rig.fillEveryBars = 4;
    setUpFillPattern(rig);
    rig.store.play();

    // The state already speaks for the coming step while the position speaks for the last one
    // sounded. At 15.5 sixteenths into bar 2 they therefore differ.
    rig.runUntil(2 * barFrames + 93000);                  // bar 2, sixteenth 15 has sounded
    EXPECT_EQ(rig.fillState(), marrow::fillStatePlaying); // the next step opens the fill bar
    EXPECT_EQ(rig.fillPosition(), -1);

    rig.runUntil(3 * barFrames + 15000); // bar 3, sixteenth 2 has sounded
    EXPECT_EQ(rig.fillState(), marrow::fillStatePlaying);
    EXPECT_EQ(rig.fillPosition(), 2);
    EXPECT_EQ(rig.playhead(0), 2); // the lane's playhead moves on, silently

    rig.runUntil(4 * barFrames + 15000);
    EXPECT_EQ(rig.fillState(), marrow::fillStateNone);
    EXPECT_EQ(rig.fillPosition(), -1);
}

// Stops in the middle of a fill: bar 1 ends the group of two, and 15000 frames into it is
// sixteenth 2.5. One more block must reset the position and the playheads to -1.
TEST(FillEveryState, StoppingClearsTheFillPosition)
{
    Rig rig;
    rig.fillEveryBars = 2;
    setUpFillPattern(rig);
    rig.store.play();
    rig.runUntil(barFrames + 15000);
    EXPECT_EQ(rig.fillPosition(), 2);

    rig.store.stop();
    rig.runFor(512);
    EXPECT_EQ(rig.fillPosition(), -1);
    EXPECT_EQ(rig.fillState(), marrow::fillStateNone);
    for (int lane = 0; lane < marrow::laneCount; ++lane)
        EXPECT_EQ(rig.playhead(lane), -1);
}

} // namespace

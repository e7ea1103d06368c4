/*
 * Checks on which exact frame each step sounds and how the transport, tempo and length changes
 * move those frames. A test edits the store, asks it to play or stop, runs the rig up to a frame
 * and then compares the recorded onsets and playheads. Changes to the store reach the sequencer
 * with the next block, so the frame at which a run ends is the frame at which the following edit
 * takes hold. A run stops short of its end frame, which is why many end one past the last onset.
 * Unless a test says otherwise a sixteenth takes 6000 frames, and a playhead of -1 means that the
 * lane is not on a step.
 */
#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <cmath>

using marrow::Pattern;
using marrow::SequencerSettings;
using seqtest::intervals;
using seqtest::Rig;

namespace
{

// One row of the timing table. The name also becomes part of the test's name, so it has to be
// unique, and expectedOnsets must not be empty because its last entry decides how long the test
// runs.
struct TimingCase
{
    const char* name;
    int rate;
    double swing;
    double bpm;
    double sampleRate;
    int blockSize;
    std::vector<std::int64_t> expectedOnsets; // of the first steps, from the start
};

// A step sounds on the first whole frame at or after its exact time. Each time is multiplied out
// from zero, so rounding does not add up: steps of 5512.5 give 0, 5513, 11025 and 16538, where
// adding rounded steps would give 11026 for the third.
std::vector<std::int64_t> ceilMultiples(double step, int count)
{
    std::vector<std::int64_t> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back(static_cast<std::int64_t>(std::ceil(k * step)));
    return frames;
}

// GoogleTest uses this to print the parameter by name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const TimingCase& row)
{
    return out << row.name;
}

class StepTiming : public testing::TestWithParam<TimingCase>
{};

TEST_P(StepTiming, StepsStartOnTheirExactFrame)
{
    const auto& c = GetParam();
    Rig rig;
    rig.sampleRate = c.sampleRate;
    rig.blockSize = c.blockSize;
    rig.edit([&](Pattern& p, SequencerSettings& s) {
        p.steps[0] = seqtest::allSteps;
        p.rate[0] = c.rate;
        s.swing = c.swing;
        s.bpm = c.bpm;
    });
    rig.store.play();

    // One frame past the last expected onset lets that step sound. The whole list is compared, so
    // a missing, extra or shifted hit before it fails as well.
    rig.runUntil(c.expectedOnsets.back() + 1);

    EXPECT_EQ(rig.onsets(0), c.expectedOnsets);
}

// Swing is the share of a pair of steps that the first one takes: two sixteenths last 12000
// frames, so 0.75 puts the second at 9000 and 0.6 at 7200. Quarters and triplets ignore it.
// Out-of-range settings are pulled to the nearest limit: swing 0.9 plays as 0.75, and 0 bpm as 30,
// where a sixteenth lasts 24000 frames. The rows that differ only in block size expect the same
// frames, since blocks must not move a hit.
INSTANTIATE_TEST_SUITE_P(
    Rates, StepTiming,
    testing::Values(TimingCase{"sixteenths", 3, 0.5, 120, 48000, 512, {0, 6000, 12000, 18000, 24000, 30000}},
                    TimingCase{"sixteenthsSwing75", 3, 0.75, 120, 48000, 512, {0, 9000, 12000, 21000, 24000, 33000}},
                    TimingCase{"sixteenthsSwing75Block64", 3, 0.75, 120, 48000, 64, {0, 9000, 12000, 21000, 24000}},
                    TimingCase{"sixteenthsSwing75Block4096", 3, 0.75, 120, 48000, 4096, {0, 9000, 12000, 21000, 24000}},
                    TimingCase{"tripletsIgnoreSwing", 2, 0.75, 120, 48000, 512, {0, 8000, 16000, 24000, 32000}},
                    TimingCase{"sixteenthTripletsIgnoreSwing", 4, 0.75, 120, 48000, 333, {0, 4000, 8000, 12000}},
                    TimingCase{"quartersIgnoreSwing", 0, 0.75, 120, 48000, 512, {0, 24000, 48000}},
                    TimingCase{"eighthsSwing75", 1, 0.75, 120, 48000, 512, {0, 18000, 24000, 42000, 48000}},
                    TimingCase{"thirtySecondsSwing75", 5, 0.75, 120, 48000, 100, {0, 4500, 6000, 10500, 12000}},
                    TimingCase{"swing0.6", 3, 0.6, 120, 48000, 512, {0, 7200, 12000, 19200, 24000}},
                    TimingCase{"swing0.9PlaysAs0.75", 3, 0.9, 120, 48000, 512, {0, 9000, 12000, 21000, 24000}},
                    TimingCase{"bpm0PlaysAt30", 3, 0.5, 0, 48000, 512, {0, 24000, 48000, 72000}},
                    TimingCase{"bpm300", 3, 0.5, 300, 48000, 512, {0, 2400, 4800, 7200}},
                    TimingCase{"fractionalStepsRoundUp", 3, 0.5, 120, 44100, 441, ceilMultiples(5512.5, 9)},
                    TimingCase{"fractionalTriplets", 2, 0.5, 97, 44100, 256,
                               ceilMultiples(44100.0 * 60.0 / 97.0 / 3.0, 9)}),
    [](const testing::TestParamInfo<TimingCase>& row) {
        std::string name = row.param.name;
        // GoogleTest does not accept a dot in a parameter name, so "swing0.6" becomes "swing0_6".
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// Half of step 0 is left at the change, 3000 frames, which becomes 6000 at half the tempo and puts
// step 1 at 9000. Full steps of 12000 follow.
TEST(StepTimingTempo, TempoHalvedHalfwayThroughAStepDoublesTheRestOfIt)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();

    rig.runUntil(3000); // step 0 sounded at 0; step 1 is 3000 frames away
    rig.store.editSettings([](SequencerSettings& s) { s.bpm = 60.0; });
    rig.runUntil(40000);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 9000, 21000, 33000}));
}

// The part of the step already played stays played. Working the position out again from the start
// at the new tempo would put step 1 at 4500 instead of 6000.
TEST(StepTimingTempo, TempoDoubledKeepsThePhaseOfASwungStep)
{
    Rig rig;
    rig.edit([](Pattern& p, SequencerSettings& s) {
        p.steps[0] = seqtest::allSteps;
        s.swing = 0.75;
    });
    rig.store.play();

    rig.runUntil(3000); // step 1 due at 9000: 6000 frames left, two thirds of the long step
    rig.store.editSettings([](SequencerSettings& s) { s.bpm = 240.0; });
    rig.runUntil(12001);

    // 6000 left become 3000; then the short step (1500) and a long one (4500).
    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000, 7500, 12000}));
}

// The rate doubles with 3000 frames of step 0 left, so 6000 remain and step 1 falls at 9000; later
// steps last 12000 frames.
TEST(StepTimingTempo, SampleRateChangeRescalesLikeATempoChange)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();

    rig.runUntil(3000);
    rig.sampleRate = 96000.0;
    rig.runUntil(30000);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 9000, 21000}));
}

// 48 is the least common multiple of 12 and 16, so both lanes are back on step 0 at frame 288000.
// Lane 2 loops every 3 * 8000 = 24000 frames, which makes 12 loops and, with the hit at frame 0,
// 13 onsets.
TEST(Polymeter, LanesOfTwelveAndSixteenMeetAgainAfterFortyEightSixteenths)
{
    Rig rig;
    rig.store.edit([](Pattern& p) {
        p.steps[0] = 1;
        p.length[0] = 12;
        p.steps[1] = 1;
        p.length[1] = 16;
        p.steps[2] = 1;
        p.length[2] = 3;
        p.rate[2] = 2; // eighth triplets: one bar of 4/4 holds four such loops
    });
    rig.store.play();

    rig.runUntil(48 * 6000 + 1);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 72000, 144000, 216000, 288000}));
    EXPECT_EQ(rig.onsets(1), (std::vector<std::int64_t>{0, 96000, 192000, 288000}));
    EXPECT_EQ(rig.onsets(2).size(), 13u);
    EXPECT_EQ(rig.onsets(2).back(), 288000);
    EXPECT_EQ(rig.playhead(0), 0);
    EXPECT_EQ(rig.playhead(1), 0);
}

TEST(Transport, PlayStartsEveryLaneAtTheFirstFrameOfTheNextBlock)
{
    Rig rig;
    rig.store.edit([](Pattern& p) {
        for (int lane = 0; lane < marrow::laneCount; ++lane)
            p.steps[static_cast<std::size_t>(lane)] = 1;
    });
    rig.runUntil(1000);
    EXPECT_TRUE(rig.target.hits.empty());
    EXPECT_EQ(rig.playhead(0), -1);

    rig.store.play();
    rig.runUntil(2000);

    // An ASSERT, because the loop below indexes the hits by lane. It also relies on hits that
    // share a frame arriving in lane order.
    ASSERT_EQ(rig.target.hits.size(), 11u);
    for (int lane = 0; lane < marrow::laneCount; ++lane)
    {
        EXPECT_EQ(rig.target.hits[static_cast<std::size_t>(lane)].slot, lane);
        EXPECT_EQ(rig.target.hits[static_cast<std::size_t>(lane)].frame, 1000);
        EXPECT_EQ(rig.playhead(lane), 0);
    }
    EXPECT_EQ(rig.hitMask, marrow::allSlotsMask);
}

// Play after a stop begins again on its own frame, 50000, and does not carry on with step 3 or the
// old grid.
TEST(Transport, StopSilencesAndPlayRestartsFromStepZero)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();
    rig.runUntil(15000); // steps 0, 1, 2

    rig.store.stop();
    rig.runUntil(50000);
    EXPECT_EQ(rig.playhead(0), -1);

    rig.store.play();
    rig.runUntil(56001);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000, 12000, 50000, 56000}));
    EXPECT_EQ(rig.playhead(0), 1);
}

// A second play request must change nothing; a restart would show up as an extra hit at 3000.
TEST(Transport, PlayWhilePlayingDoesNotRestart)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();
    rig.runUntil(3000);
    rig.store.play();
    rig.runUntil(12001);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000, 12000}));
}

// Replacing the content drops the request to play, even when the loaded settings carry one, so
// neither the old lane nor the new one sounds after frame 7000.
TEST(Transport, ReplacingThePatternStops)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();
    rig.runUntil(7000);

    marrow::SequencerContent loaded;
    loaded.currentPattern().steps[1] = seqtest::allSteps;
    loaded.settings.playRequest = true; // a loaded pattern never starts by itself
    rig.store.replace(loaded);
    rig.runUntil(30000);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000}));
    EXPECT_TRUE(rig.onsets(1).empty());
    EXPECT_FALSE(rig.sequencer.settings().playRequest);
    EXPECT_EQ(rig.playhead(0), -1);
}

// Unlike a replace, a preset leaves the clocks running. The new lane joins at its next step on the
// old grid, and at 24000 it is on step 24000 / 6000 = 4.
TEST(Transport, PresetPatternKeepsTheSequencerRunningInTime)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();
    rig.runUntil(9000);

    marrow::SequencerContent preset;
    preset.currentPattern().steps[1] = seqtest::allSteps;
    rig.store.applyFromPreset(preset);
    rig.runUntil(24001);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000}));
    // Lane 1's clock kept running with the others: it plays step 2 at 12000.
    EXPECT_EQ(rig.onsets(1), (std::vector<std::int64_t>{12000, 18000, 24000}));
    EXPECT_EQ(rig.playhead(1), 4);
}

// Disabling leaves the play request standing, so enabling starts the lanes again without another
// call to play, on a new grid that begins at 20000.
TEST(Transport, DisablingStopsAndEnablingResumesFromStepZero)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();
    rig.runUntil(7000);

    rig.store.editSettings([](SequencerSettings& s) { s.enabled = false; });
    rig.runUntil(20000);
    EXPECT_EQ(rig.playhead(0), -1);
    EXPECT_TRUE(rig.sequencer.settings().playRequest);

    rig.store.editSettings([](SequencerSettings& s) { s.enabled = true; });
    rig.runUntil(26001);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000, 20000, 26000}));
}

// The playhead reads -1 straight after the call, before another block has run. The play request
// survives, so the next block starts a new grid at 8000.
TEST(Transport, ClearingTheClocksRestartsAtTheNextBlock)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();
    rig.runUntil(8000);

    rig.sequencer.clearClocks();
    EXPECT_EQ(rig.playhead(0), -1);
    rig.runUntil(14001);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000, 8000, 14000}));
}

// Step 12 no longer exists in a lane of 8, so the playhead clears at once. The grid holds, though:
// step 0 sounds at 78000, where step 13 was due, and returns 8 * 6000 frames later at 126000.
TEST(Lengths, ShorteningPastThePlayingStepRestartsTheLaneAtOnce)
{
    Rig rig;
    rig.store.edit([](Pattern& p) { p.steps[0] = 1; });
    rig.store.play();
    rig.runUntil(75000); // step 12 sounded at 72000
    EXPECT_EQ(rig.playhead(0), 12);

    rig.store.edit([](Pattern& p) { p.length[0] = 8; });
    rig.block(1);
    EXPECT_EQ(rig.playhead(0), -1);
    rig.runUntil(130000);

    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 78000, 126000}));
}

// The target renders 0.25 on the left and 0.75 on the right, as the stereo test below shows, so
// the mean is 0.5.
TEST(MonoOutput, LeftReceivesTheMeanInPiecesOfAtMost256)
{
    Rig rig;
    rig.mono = true;
    rig.store.edit([](Pattern& p) { p.steps[0] = seqtest::allSteps; });
    rig.store.play();

    // A block well above 256 frames forces the mono path to split it; the onsets checked at the
    // end show that the split does not shift any hit.
    rig.block(1000);
    rig.runUntil(13000);

    for (float sample : rig.left)
        ASSERT_FLOAT_EQ(sample, 0.5f);
    for (int size : rig.target.renderSizes)
        ASSERT_LE(size, 256);
    EXPECT_EQ(rig.onsets(0), (std::vector<std::int64_t>{0, 6000, 12000}));
}

// With both lines present and nothing playing, the 700 frames go to the target in one call, so the
// limit of 256 belongs to mono output.
TEST(StereoOutput, RendersBothLinesUntouched)
{
    Rig rig;
    rig.block(700);
    ASSERT_EQ(rig.target.renderSizes, (std::vector<int>{700}));
    EXPECT_FLOAT_EQ(rig.left.front(), 0.25f);
    EXPECT_FLOAT_EQ(rig.right.back(), 0.75f);
}

} // namespace

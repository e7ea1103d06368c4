#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <string>

using marrow::Pattern;
using marrow::SequencerSettings;
using marrow::SwitchMode;
using seqtest::Rig;

namespace
{

// At 120 bpm and 48000 Hz: a sixteenth is 6000 frames, a bar 96000. With
// swing 0.6 an odd sixteenth comes 1200 frames late.
constexpr std::int64_t sixteenth = 6000;
constexpr std::int64_t bar = 16 * sixteenth;
constexpr double swing = 0.6;

// Pattern A (slot 0) plays lane 0 on every sixteenth and lane 2 as a 12-step
// polymeter lane; pattern B (slot 1) plays lane 1 on every sixteenth and lane
// 3 as 10 eighth triplets (steps 0 and 3). No lane plays in both.
void setUpBank(Rig& rig)
{
    rig.store.editSlot(0, [](Pattern& p) {
        p.steps[0] = seqtest::allSteps;
        p.steps[2] = 0b1001'0001'0001;
        p.length[2] = 12;
    });
    rig.store.editSlot(1, [](Pattern& p) {
        p.steps[1] = seqtest::allSteps;
        p.steps[3] = 0b1001;
        p.rate[3] = 2;
        p.length[3] = 10;
    });
    rig.store.editSettings([](SequencerSettings& s) { s.swing = swing; });
}

// Frames of the steps of a lane of sixteenths that starts at `start`, whose
// step k (counted from its start) plays when `on(k)`, swung 0.6, below `end`.
std::vector<std::int64_t> swungSixteenths(std::int64_t start, std::int64_t end, const std::function<bool(int)>& on)
{
    std::vector<std::int64_t> frames;
    for (int k = 0;; ++k)
    {
        const std::int64_t frame = start + k * sixteenth + ((k & 1) != 0 ? 1200 : 0);
        if (frame >= end)
            return frames;
        if (on(k))
            frames.push_back(frame);
    }
}

// B's triplet lane (8000 frames a step, length 10, steps 0 and 3) from `start`.
std::vector<std::int64_t> tripletsOfB(std::int64_t start, std::int64_t end)
{
    std::vector<std::int64_t> frames;
    for (int k = 0; start + k * 8000 < end; ++k)
        if (k % 10 == 0 || k % 10 == 3)
            frames.push_back(start + k * 8000);
    return frames;
}

bool every(int)
{
    return true;
}

bool aPolymeter(int k)
{
    const int s = k % 12;
    return s == 0 || s == 4 || s == 8 || s == 11;
}

struct SwitchCase
{
    const char* name;
    SwitchMode mode;
    std::int64_t requestAt; // the frame of the block that carries the choice
    std::int64_t switchAt;  // where B's lanes start
};

std::ostream& operator<<(std::ostream& out, const SwitchCase& row)
{
    return out << row.name;
}

class SwitchesOnTheFrame : public testing::TestWithParam<std::tuple<SwitchCase, int>>
{};

// A's lanes play up to the switch, B's start on its frame, from their first
// step (on the bar, at the end of A) or carrying on the bar's grid (at once);
// nothing of A sounds on or after the switching frame and nothing of B before.
TEST_P(SwitchesOnTheFrame, TheNewPatternStartsOnTheExactFrame)
{
    const auto& [c, blockSize] = GetParam();
    Rig rig;
    rig.blockSize = blockSize;
    setUpBank(rig);
    if (c.mode == SwitchMode::end)
        rig.store.editSlot(0, [](Pattern& p) { p.length[2] = 40; }); // A's longest lane: 40 sixteenths
    rig.store.editSettings([&](SequencerSettings& s) { s.switchMode = c.mode; });
    rig.store.play();
    rig.runUntil(c.requestAt);
    rig.store.select(1);
    EXPECT_EQ(rig.sequencer.status().playingSlot.load(), 0) << "nothing has played yet since the choice";
    rig.runFor(1);
    EXPECT_EQ(rig.sequencer.status().queuedSlot.load(), c.switchAt == c.requestAt ? -1 : 1)
        << "the page sees the queued slot until it starts";
    rig.runUntil(c.switchAt + 2 * bar);
    EXPECT_EQ(rig.sequencer.status().playingSlot.load(), 1);
    EXPECT_EQ(rig.sequencer.status().queuedSlot.load(), -1);

    const auto aLane2 = [&](int k) {
        if (c.mode == SwitchMode::end)
            return k % 40 == 0 || k % 40 == 4 || k % 40 == 8 || k % 40 == 11;
        return aPolymeter(k);
    };
    EXPECT_EQ(rig.onsets(0), swungSixteenths(0, c.switchAt, every));
    EXPECT_EQ(rig.onsets(2), swungSixteenths(0, c.switchAt, aLane2));
    if (c.mode == SwitchMode::now)
    {
        // B carries on the running grid: its next sixteenth after the choice.
        const auto expected =
            swungSixteenths(0, c.switchAt + 2 * bar, [&](int k) { return k * sixteenth >= c.switchAt; });
        EXPECT_EQ(rig.onsets(1), expected);
    }
    else
    {
        EXPECT_EQ(rig.onsets(1), swungSixteenths(c.switchAt, c.switchAt + 2 * bar, every));
        EXPECT_EQ(rig.onsets(3), tripletsOfB(c.switchAt, c.switchAt + 2 * bar));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SwitchesOnTheFrame,
    testing::Combine(testing::Values(SwitchCase{"nextBar", SwitchMode::bar, 30000, bar},
                                     SwitchCase{"nextBarChosenOnABarLine", SwitchMode::bar, bar, bar},
                                     SwitchCase{"endOfThePattern", SwitchMode::end, 30000, 40 * sixteenth},
                                     SwitchCase{"atOnce", SwitchMode::now, 30000, 30000}),
                     testing::Values(1, 64, 256, 4096)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) + "_blocks" + std::to_string(std::get<1>(row.param));
    });

// The end of a pattern whose longest lane is not a whole number of
// sixteenths: B starts on that lane's loop end, between two sixteenths.
TEST(Switching, AtTheEndOfALoopOfTriplets)
{
    Rig rig;
    rig.store.editSlot(0, [](Pattern& p) {
        p.steps[4] = 1; // 20 eighth triplets: 160000 frames, longer than a bar of sixteenths
        p.rate[4] = 2;
        p.length[4] = 20;
        p.steps[0] = seqtest::allSteps;
    });
    rig.store.editSlot(1, [](Pattern& p) { p.steps[1] = 1; });
    rig.store.editSettings([](SequencerSettings& s) { s.switchMode = SwitchMode::end; });
    rig.store.play();
    rig.runUntil(1000);
    rig.store.select(1);
    rig.runUntil(400000);
    EXPECT_EQ(rig.onsets(4), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(rig.onsets(1), (std::vector<std::int64_t>{160000, 256000, 352000}));
    EXPECT_EQ(rig.onsets(0), seqtest::sixteenths(0, 27)) << "A's sixteenths up to the end of its loop";
}

// A fill ends cleanly across a switch: a fill that runs to the bar's end ends
// where the next pattern starts on the bar; a switch at once ends a fill under
// way. The next pattern starts without the fill.
TEST(Switching, FillsEndAcrossASwitch)
{
    struct Case
    {
        SwitchMode mode;
        std::int64_t switchAt;
    };
    for (const Case c : {Case{SwitchMode::bar, bar}, Case{SwitchMode::now, 66000}})
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rig rig;
        rig.store.editSlot(0, [](Pattern& p) {
            p.steps[0] = seqtest::allSteps;
            p.fill[6] = 0xFFFF;
        });
        rig.store.editSlot(1, [](Pattern& p) {
            p.steps[1] = seqtest::allSteps;
            p.fill[6] = 0xFFFF;
        });
        rig.store.editSettings([&](SequencerSettings& s) { s.switchMode = c.mode; });
        rig.store.play();
        rig.runUntil(40000); // in beat 2: the fill covers beats 3 and 4
        rig.store.requestFill();
        rig.runUntil(c.switchAt);
        rig.store.select(1);
        rig.runUntil(3 * bar);

        EXPECT_EQ(rig.onsets(6), seqtest::sixteenths(8, static_cast<int>(c.switchAt / sixteenth)));
        EXPECT_EQ(rig.onsets(0), seqtest::sixteenths(0, 8)) << "A's lane is silent in its fill";
        const auto b = rig.onsets(1);
        ASSERT_FALSE(b.empty());
        EXPECT_GE(b.front(), c.switchAt);
        EXPECT_EQ(b.back(), 3 * bar - sixteenth);
        EXPECT_EQ(rig.fillState(), marrow::fillStateNone);
    }
}

TEST(Switching, ChoosingThePlayingSlotAgainCancelsTheQueue)
{
    Rig rig;
    setUpBank(rig);
    rig.store.play();
    rig.runUntil(10000);
    rig.store.select(1);
    rig.runFor(64);
    EXPECT_EQ(rig.sequencer.status().queuedSlot.load(), 1);
    rig.store.select(0);
    rig.runFor(64);
    EXPECT_EQ(rig.sequencer.status().queuedSlot.load(), -1);
    rig.runUntil(2 * bar);
    EXPECT_TRUE(rig.onsets(1).empty());
    EXPECT_EQ(rig.onsets(0), swungSixteenths(0, 2 * bar, every));
}

// While stopped a choice takes over at once; the start plays it from its
// first step. Loading a bank (a choice to take at once) switches while
// playing whatever the mode.
TEST(Switching, StoppedChoicesAndLoadsTakeOverAtOnce)
{
    Rig rig;
    setUpBank(rig);
    rig.store.select(1);
    rig.runFor(256);
    EXPECT_EQ(rig.sequencer.status().playingSlot.load(), 1);
    const std::int64_t start = rig.now();
    rig.store.play();
    rig.runUntil(start + bar);
    EXPECT_EQ(rig.onsets(1), swungSixteenths(start, start + bar, every));
    EXPECT_TRUE(rig.onsets(0).empty());

    marrow::SequencerContent preset;
    preset.pattern(5).steps[7] = seqtest::allSteps;
    preset.settings.current = 5;
    preset.settings.swing = swing;
    rig.store.applyFromPreset(preset);
    rig.runUntil(start + bar + 10);
    EXPECT_EQ(rig.sequencer.status().playingSlot.load(), 5);
    EXPECT_EQ(rig.onsets(7), (std::vector<std::int64_t>{start + bar}));
    EXPECT_EQ(rig.onsets(1).back(), start + bar - sixteenth + 1200);
}

// A choice made on the audio thread (MIDI) at a frame inside a block takes
// over from that frame at once, and is reported for the message side.
TEST(Switching, AChoiceBetweenRenderCallsTakesOverAtItsFrame)
{
    Rig rig;
    setUpBank(rig);
    rig.store.editSettings([](SequencerSettings& s) { s.switchMode = SwitchMode::now; });
    rig.store.play();
    rig.runUntil(35000);
    rig.sequencer.refresh(rig.store.mirrors());
    marrow::BlockInputs inputs;
    inputs.sampleRate = rig.sampleRate;
    rig.sequencer.beginBlock(inputs);
    std::vector<float> left(8000), right(8000);
    rig.sequencer.render(rig.target, left.data(), right.data(), 1001); // to 36000: A's step 6 sounds
    rig.sequencer.requestSlot(1);
    rig.sequencer.render(rig.target, left.data(), right.data(), 8000); // B's step 7 at 43200
    EXPECT_EQ(rig.onsets(0).back(), 36000);
    EXPECT_EQ(rig.onsets(1), (std::vector<std::int64_t>{43200}));
    const auto selection = rig.sequencer.status().selection.load();
    EXPECT_EQ(marrow::selectedSlot(selection), 1);
    EXPECT_EQ(marrow::selectionSeen(selection), rig.store.settingsCopy().selectCounter);
}

} // namespace

/*
 * Checks which drum hits the sequencer triggers and with what velocity, gain and semitone offset.
 * The playing tests write a pattern into a fresh Rig, start playback, run a fixed number of frames
 * and then compare what the rig recorded. Settings have to be in place before play, and results
 * are read only after the run. Bars last 96000 frames, so a sixteenth step lasts 6000. The mask
 * test at the end calls its function directly, without a rig.
 */
#include "SequencerRig.h"

#include <gtest/gtest.h>

using marrow::Pattern;
using marrow::SequencerSettings;
using seqtest::Rig;

namespace
{

// One row of the accent table; the expected values hold for the lane hit and the fill hit alike.
struct AccentCase
{
    int velocity;
    bool accented;
    double accentAmount;
    int expectedVelocity;
    float expectedGain;
};

class StepAccent : public testing::TestWithParam<AccentCase>
{};

// The same step is checked as a lane step (lane 1, first bar) and as a fill
// step (lane 5, second bar, an automatic fill).
TEST_P(StepAccent, VelocityAndGainOfLaneAndFillSteps)
{
    const auto& c = GetParam();
    Rig rig;
    // Makes the second bar a fill. Lane 1 stays silent there although its step is still set, which
    // is why two bars give two hits and not three.
    rig.fillEveryBars = 2;
    rig.edit([&](Pattern& p, SequencerSettings& s) {
        p.steps[1] = 1u << 4;
        p.vel[1][4] = static_cast<std::uint8_t>(c.velocity);
        p.accents[1] = c.accented ? 1u << 4 : 0u;
        p.fill[5] = 1u << 4;
        p.fillVel[5][4] = static_cast<std::uint8_t>(c.velocity);
        p.fillAccents[5] = c.accented ? 1u << 4 : 0u;
        s.accentAmount = c.accentAmount;
    });
    rig.store.play();
    rig.runUntil(2 * 96000);

    // Asserted, not just expected, because hits[0] and hits[1] are indexed below.
    ASSERT_EQ(rig.target.hits.size(), 2u);
    for (const auto& hit : rig.target.hits)
    {
        EXPECT_EQ(hit.velocity, c.expectedVelocity) << "slot " << hit.slot;
        EXPECT_FLOAT_EQ(hit.gain, c.expectedGain) << "slot " << hit.slot;
    }
    EXPECT_EQ(rig.target.hits[0].slot, 1);
    // Step 4 at 6000 frames a step is frame 24000.
    EXPECT_EQ(rig.target.hits[0].frame, 24000);
    EXPECT_EQ(rig.target.hits[1].slot, 5);
    EXPECT_EQ(rig.target.hits[1].frame, 96000 + 24000);
}

// An accent adds 17 to the velocity, capped at 127: 20 gives 37, 110 lands exactly on 127, and 111
// would be 128. The gain is 1 + accentAmount, so an amount of 0.0 leaves the gain at 1.0 but still
// raises 64 to 81. Without an accent both stay as they were, whatever the amount.
INSTANTIATE_TEST_SUITE_P(Steps, StepAccent,
                         testing::Values(AccentCase{120, true, 0.5, 127, 1.5f}, AccentCase{20, true, 0.5, 37, 1.5f},
                                         AccentCase{110, true, 0.5, 127, 1.5f}, AccentCase{111, true, 0.5, 127, 1.5f},
                                         AccentCase{1, true, 1.0, 18, 2.0f}, AccentCase{64, true, 0.0, 81, 1.0f},
                                         AccentCase{120, false, 0.5, 120, 1.0f}, AccentCase{1, false, 1.0, 1, 1.0f}));

struct TomCase
{
    int lane;
    int pitch;
    bool melodicToms;
    // Zero also means that no retune call is expected.
    int expectedSemitones;
};

class TomPitch : public testing::TestWithParam<TomCase>
{};

// Lane step 2 plays in the first bar, fill step 3 in the second (automatic).
TEST_P(TomPitch, RetunesOnlyTomsAndOnlyWithMelodicToms)
{
    const auto& c = GetParam();
    Rig rig;
    rig.melodicToms = c.melodicToms;
    rig.fillEveryBars = 2;
    rig.store.edit([&](Pattern& p) {
        p.steps[c.lane] = 1u << 2;
        p.pitch[c.lane][2] = static_cast<std::int8_t>(c.pitch);
        p.fill[c.lane] = 1u << 3;
        p.fillPitch[c.lane][3] = static_cast<std::int8_t>(c.pitch);
    });
    rig.store.play();
    rig.runUntil(2 * 96000);

    ASSERT_EQ(rig.target.hits.size(), 2u);
    EXPECT_EQ(rig.target.hits[0].frame, 12000);
    EXPECT_EQ(rig.target.hits[1].frame, 96000 + 18000);
    for (const auto& hit : rig.target.hits)
    {
        EXPECT_EQ(hit.slot, c.lane);
        EXPECT_EQ(hit.semitones, c.expectedSemitones);
    }
    // One retune for the lane hit and one for the fill hit; an offset of zero must cause none.
    EXPECT_EQ(rig.target.retunes, c.expectedSemitones != 0 ? 2 : 0);
    EXPECT_EQ(rig.target.strayRetunes, 0);
}

INSTANTIATE_TEST_SUITE_P(Lanes, TomPitch,
                         testing::Values(TomCase{1, 5, true, 0},  // snare: pitch ignored
                                         TomCase{2, 5, true, 5},  // low tom
                                         TomCase{2, 5, false, 0}, // low tom, melodic toms off
                                         TomCase{3, -24, true, -24}, TomCase{4, 24, true, 24},
                                         TomCase{4, 0, true, 0},   // no offset: no retune
                                         TomCase{5, 7, true, 0})); // rim shot

TEST(Mutes, MutedSlotsAreNeverTriggeredButTheirPlayheadMoves)
{
    Rig rig;
    rig.muteMask = (1 << 1) | (1 << 7);
    rig.store.edit([](Pattern& p) {
        for (int lane = 0; lane < marrow::laneCount; ++lane)
            p.steps[static_cast<std::size_t>(lane)] = seqtest::allSteps;
        // Only muted lane 1 has fill steps, so the second bar is silent and the other lanes keep
        // the 16 onsets of the first bar.
        p.fill[1] = 0xFFFF;
    });
    rig.fillEveryBars = 2;
    rig.store.play();
    rig.runUntil(2 * 96000);

    EXPECT_TRUE(rig.onsets(1).empty());
    EXPECT_TRUE(rig.onsets(7).empty());
    EXPECT_EQ(rig.onsets(0).size(), 16u);
    EXPECT_EQ(rig.onsets(8).size(), 16u);
    EXPECT_EQ(rig.hitMask, marrow::allSlotsMask & ~((1 << 1) | (1 << 7)));
    EXPECT_EQ(rig.playhead(1), 15);
}

TEST(Solos, OnlySoloedLanesPlay)
{
    Rig rig;
    rig.edit([](Pattern& p, SequencerSettings& s) {
        for (int lane = 0; lane < marrow::laneCount; ++lane)
            p.steps[static_cast<std::size_t>(lane)] = 1;
        s.solos = (1 << 0) | (1 << 9);
    });
    rig.store.play();
    // Shorter than one step, so only step 0 can sound.
    rig.runFor(1000);

    EXPECT_EQ(rig.hitMask, (1 << 0) | (1 << 9));
    EXPECT_EQ(rig.target.hits.size(), 2u);
}

struct MuteMaskCase
{
    int mutes;
    int solos;
    int expected;
};

class EffectiveMuteMask : public testing::TestWithParam<MuteMaskCase>
{};

TEST_P(EffectiveMuteMask, CombinesMutesAndSolos)
{
    const auto& c = GetParam();
    EXPECT_EQ(marrow::effectiveMuteMask(c.mutes, c.solos), c.expected);
}

// With any solo set, lanes that aren't soloed are muted, and a mute wins over a solo on the same
// lane. Solos 0x403 leave 0x3FC muted, and mute 0x002 makes that 0x3FE. Bits above lane 10 are
// dropped, so a solo of 0x800 counts as no solo.
INSTANTIATE_TEST_SUITE_P(Masks, EffectiveMuteMask,
                         testing::Values(MuteMaskCase{0, 0, 0}, MuteMaskCase{0x005, 0, 0x005},
                                         MuteMaskCase{0, 0x001, 0x7FE}, MuteMaskCase{0x001, 0x001, 0x7FF},
                                         MuteMaskCase{0x002, 0x403, 0x3FE}, MuteMaskCase{0xF800, 0, 0},
                                         MuteMaskCase{0, 0x800, 0}));

} // namespace

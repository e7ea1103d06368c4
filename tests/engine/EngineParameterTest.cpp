/*
 * Checks how a key and a number become engine state. setParameter takes a value in the parameter's
 * own units and applies that key's clamp, while setParameterPosition takes a controller position
 * and converts it through the key's row, or passes it on when the key is discrete or has no row.
 * Some writes also recompute derived state, such as filters, the delay time or the right delay
 * line, and the tests check both that this happens and where it must not. Most tests start from a
 * new engine, so the initial values count as known inputs.
 */
#include "EngineTestSupport.h"
#include "engine/Biquad.h"
#include "engine/ControllerMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace marrow;

namespace
{
// No tolerance is needed, since both filters come from the same design functions; a difference
// means that other arguments were used or that no redesign took place.
void expectDesignedAs(const Biquad& actual, const Biquad& want)
{
    EXPECT_EQ(actual.b0, want.b0);
    EXPECT_EQ(actual.b1, want.b1);
    EXPECT_EQ(actual.b2, want.b2);
    EXPECT_EQ(actual.a1, want.a1);
    EXPECT_EQ(actual.a2, want.a2);
}
} // namespace

TEST(EngineParameters, StoresWithTheKeysClamp)
{
    // The key read back can differ from the key written, which lets a case show where an alias
    // lands or that a neighbouring setting stayed as it was.
    struct Case
    {
        const char* key;
        float value;
        const char* readKey;
        float stored;
    };
    // Clamps differ by key. Switches become 0 or 1 with the threshold at 0.5, option keys are
    // limited to their index range but keep fractions inside it, and many continuous keys store
    // what they get, even beyond the controller's range. Pan is rounded to a position: 0.5 gives
    // 63.5 + 0.5 * 63.5 = 95.25, so 95, which reads back as about 0.496.
    const Case cases[] = {
        {"dly_time", 15.7f, "dly_time", 15.0f},
        {"dly_time", -2.0f, "dly_time", 0.0f},
        {"dly_time", 7.4f, "dly_time", 7.4f},
        {"master_dist", 9.0f, "master_dist", 7.0f},
        {"master_dist", -1.0f, "master_dist", 0.0f},
        {"hat_choke", 0.4f, "hat_choke", 0.0f},
        {"hat_choke", 0.5f, "hat_choke", 1.0f},
        {"dly_pp", 0.7f, "dly_pp", 1.0f},
        {"dly_pp", 0.49f, "dly_pp", 0.0f},
        {"master_comp", 1.5f, "master_comp", 1.0f},
        {"vel_depth", -0.5f, "vel_depth", 0.0f},
        {"rs_dist_type", 8.0f, "rs_dist_type", 6.0f},
        {"hc_dist_type", -3.0f, "hc_dist_type", 0.0f},
        {"ohh_dist_type", 6.9f, "ohh_dist_type", 6.0f},
        {"chh_dist_type", 2.5f, "chh_dist_type", 2.5f},
        {"bd_c_dist_type", 9.0f, "bd_c_dist_type", 9.0f}, // drum voices store it unclamped
        {"sd_c_rev", 1.4f, "sd_c_rev", 1.0f},
        {"cr_dly", -1.0f, "cr_dly", 0.0f},
        {"rc_rev", 0.3f, "rc_rev", 0.3f},
        {"bd_c_pan", 1.0f, "bd_c_pan", 1.0f},
        {"bd_c_pan", -1.0f, "bd_c_pan", -1.0f},
        {"bd_c_pan", 5.0f, "bd_c_pan", 1.0f},
        {"cr_pan", 0.5f, "cr_pan", -1.0f + 2.0f * (95.0f / 127.0f)}, // position 95
        {"volume", 2.0f, "volume", 2.0f},
        {"master_drive", 20.0f, "master_drive", 20.0f},
        {"accent", 3.0f, "accent", 3.0f},
        {"dly_fdbk", 1.5f, "dly_fdbk", 1.5f},
        {"bd_c_tune", 500.0f, "bd_c_tune", 500.0f},
        {"rs_decay", 900.0f, "rs_decay", 900.0f},
        {"hc_tail", 0.9f, "hc_tail", 0.9f},
        {"rc_pitch", 2.0f, "rc_pitch", 2.0f},
        {"ohh_decay_closed", 200.0f, "chh_decay", 200.0f},
        {"ohh_decay_closed", 200.0f, "ohh_decay", 450.0f},
        {"chh_decay_closed", 50.0f, "chh_decay_closed", 50.0f},
        {"chh_decay_closed", 50.0f, "chh_decay", 110.0f},
        {"rev_decay", 0.9f, "rev_decay", 0.9f},
    };
    for (const auto& c : cases)
    {
        // A new engine for each case, so that a write to ohh_decay_closed cannot affect the
        // chh_decay expected by a later one.
        auto engine = makeEngine();
        ASSERT_TRUE(SoundEngine::setParameter(*engine, c.key, c.value)) << c.key;
        EXPECT_FLOAT_EQ(valueOf(*engine, c.readKey), c.stored) << c.key << " = " << c.value;
    }
}

TEST(EngineParameters, PanKeysAddressTheirEngineSlot)
{
    // The order is the engine's slot order, which the pan and send arrays share: ohh is 7, chh is
    // 8 and cr is 10.
    const char* keys[SoundEngine::slotCount] = {"bd_c_pan", "sd_c_pan", "lt_c_pan", "mt_c_pan", "ht_c_pan", "rs_pan",
                                                "hc_pan",   "ohh_pan",  "chh_pan",  "rc_pan",   "cr_pan"};
    for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
    {
        // Without a new engine the slots set in earlier rounds would still hold 0 instead of the
        // centre, 64.
        auto engine = makeEngine();
        SoundEngine::setParameter(*engine, keys[slot], -1.0f);
        for (int k = 0; k < SoundEngine::slotCount; ++k)
            EXPECT_EQ(engine->pan[k], k == slot ? 0 : 64) << keys[slot];
    }
}

TEST(EngineParameters, SendsAddressTheirEngineSlot)
{
    auto engine = makeEngine();
    SoundEngine::setParameter(*engine, "chh_rev", 0.25f);
    SoundEngine::setParameter(*engine, "cr_dly", 0.75f);
    EXPECT_EQ(engine->reverbSend[8], 0.25f);
    EXPECT_EQ(engine->delaySend[10], 0.75f);
    // The sends start at 0, so a total of 1 shows that nothing was written to another slot. 0.25
    // and 0.75 are exact in binary, which allows the exact comparison.
    float total = 0.0f;
    for (int k = 0; k < SoundEngine::slotCount; ++k)
        total += engine->reverbSend[k] + engine->delaySend[k];
    EXPECT_EQ(total, 1.0f);
}

TEST(EngineParameters, ReverbSettingsGoToBothInstances)
{
    auto engine = makeEngine();
    SoundEngine::setParameter(*engine, "rev_tone", 0.9f);
    SoundEngine::setParameter(*engine, "rev_level", 1.1f);
    EXPECT_EQ(engine->reverbLeft.settings.tone, 0.9f);
    EXPECT_EQ(engine->reverbRight.settings.tone, 0.9f);
    EXPECT_EQ(engine->reverbRight.settings.level, 1.1f);
}

TEST(EngineParameters, UnknownKeysAndNonFiniteValuesChangeNothing)
{
    // Near misses of real keys: a bare prefix, a trailing character or space, the wrong case, and
    // a suffix that belongs to another voice. Matching only the start of a key would accept
    // several of them.
    const char* unknown[] = {
        "",          "bd",       "bd_c_",   "bd_c_pan2", "BD_C_TUNE", "ohh_tune2", "rs_pan2",           "rs_snappy",
        "rc_snappy", "hc_noise", "mute_bd", "note_map",  "fill",      "dly_bpmx",  "chh_decay_closedx", "ohh_c_decay",
        "bd_decay",  "rev_hpf "};
    auto engine = makeEngine();
    // Taken once before all the rejected calls and compared once after them, so a stray write by
    // any of them shows up, also in fields that no key reads.
    const auto before = snapshotOf(*engine);
    for (const char* key : unknown)
    {
        EXPECT_FALSE(SoundEngine::setParameter(*engine, key, 0.5f)) << key;
        EXPECT_FALSE(SoundEngine::setParameterPosition(*engine, key, 10.0f)) << key;
        // Keeps its value only if a failed read leaves the output alone, which callers can use to
        // preset a default.
        float out = 42.0f;
        EXPECT_FALSE(SoundEngine::getParameter(*engine, key, out)) << key;
        EXPECT_EQ(out, 42.0f) << key;
    }
    // NaN can slip through a clamp built on comparisons, and converting it to an integer, as a pan
    // position requires, is undefined in C++. The two position calls cover a key that maps through
    // a row and a discrete one.
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY})
    {
        EXPECT_FALSE(SoundEngine::setParameter(*engine, "volume", bad));
        EXPECT_FALSE(SoundEngine::setParameter(*engine, "bd_c_pan", bad));
        EXPECT_FALSE(SoundEngine::setParameterPosition(*engine, "bd_c_decay", bad));
        EXPECT_FALSE(SoundEngine::setParameterPosition(*engine, "dly_time", bad));
    }
    EXPECT_TRUE(sameBytes(*engine, *before));
}

TEST(EngineParameters, TempoIsWrittenButNotRead)
{
    auto engine = makeEngine();
    EXPECT_TRUE(SoundEngine::setParameter(*engine, "dly_bpm", 90.0f));
    EXPECT_EQ(engine->delay.settings.bpm, 90.0f);
    float out = 7.0f;
    EXPECT_FALSE(SoundEngine::getParameter(*engine, "dly_bpm", out));
    EXPECT_EQ(out, 7.0f);
}

TEST(EngineParameters, DelayTimeFollowsDivisionAndTempo)
{
    struct Case
    {
        float division;
        float bpm;
        float ms;
    };
    // The time is beats * 60000 / tempo, so 1/8. at 120 is 0.75 * 500 = 375 ms. The ceiling of
    // 87944 frames is about 1994 ms. A fractional division is rounded only for this calculation:
    // 7.4 stays stored as 7.4 but sounds as division 7.
    const Case cases[] = {
        {8, 120, 500}, // 1/4 at 120
        {7, 120, 375}, // 1/8. at 120
        {8, 60, 1000},
        {8, 20, 500}, // tempo 20 or below counts as 120
        {8, 0, 500},
        {12, 60, 87944.0f / 44100.0f * 1000.0f}, // 1/2. at 60 is limited by the line
        {1, 120, 1.0f / 6.0f * 500.0f},          // 1/16T
        {13, 120, 1.0f / 24.0f * 500.0f},        // 1/64T
        {7.4f, 120, 375},                        // rounds to the nearest division
        {7.6f, 120, 500},
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        SoundEngine::setParameter(*engine, "dly_bpm", c.bpm);
        SoundEngine::setParameter(*engine, "dly_time", c.division);
        EXPECT_FLOAT_EQ(engine->delay.timeMs, c.ms) << c.division << " at " << c.bpm;
    }
    // A tempo change alone recomputes it too.
    auto engine = makeEngine();
    // The tempo comes last here, unlike in the cases above, so the result is right only if dly_bpm
    // triggers the calculation itself.
    SoundEngine::setParameter(*engine, "dly_time", 8.0f);
    SoundEngine::setParameter(*engine, "dly_bpm", 60.0f);
    EXPECT_FLOAT_EQ(engine->delay.timeMs, 1000.0f);
}

TEST(EngineParameters, FilterRedesignSideEffects)
{
    // Must equal the rate makeEngine uses by default, or none of the exact comparisons below can
    // hold.
    const float sr = 44100.0f;
    Biquad want{};
    {
        // Any drum voice key redesigns that voice's click low-pass and noise high-pass.
        auto engine = makeEngine();
        SoundEngine::setParameter(*engine, "sd_c_click_tone", 5000.0f);
        designLowPass(want, 5000.0f, sr);
        expectDesignedAs(engine->drums[1].clickLowPass, want);
        SoundEngine::setParameter(*engine, "sd_c_noise_hp", 0.0f);
        designHighPass(want, 800.0f, sr);
        expectDesignedAs(engine->drums[1].noiseHighPass, want);
        // Slot 3 is mt. Its filter was designed for 3000 Hz, and the level key has nothing to do
        // with the click, so 4000 Hz can only appear if the write redesigns from the current
        // settings.
        engine->drums[3].settings.clickTone = 4000.0f; // changed behind the dispatch's back
        SoundEngine::setParameter(*engine, "mt_c_level", 0.5f);
        designLowPass(want, 4000.0f, sr);
        expectDesignedAs(engine->drums[3].clickLowPass, want);
    }
    {
        auto engine = makeEngine();
        // A resonance of 0 is raised to 0.0001 before the factor of 1.1 for the second filter is
        // applied, so that one gets 0.00011.
        SoundEngine::setParameter(*engine, "rs_res", 0.0f);
        designBandPass(want, 210.0f, 0.0001f, sr);
        expectDesignedAs(engine->rimShot.bandPass1, want);
        designBandPass(want, 480.0f, 1.1f * 0.0001f, sr);
        expectDesignedAs(engine->rimShot.bandPass2, want);
        // These writes build on each other: the resonance of 5 set here gives 5 * 1.1 = 5.5 for
        // the second filter and is still in force when rs_tune redesigns the first one.
        SoundEngine::setParameter(*engine, "rs_res", 5.0f);
        SoundEngine::setParameter(*engine, "rs_tune2", 600.0f);
        designBandPass(want, 600.0f, 5.5f, sr);
        expectDesignedAs(engine->rimShot.bandPass2, want);
        SoundEngine::setParameter(*engine, "rs_tune", 250.0f);
        designBandPass(want, 250.0f, 5.0f, sr);
        expectDesignedAs(engine->rimShot.bandPass1, want);
    }
    {
        auto engine = makeEngine();
        // Only the centre frequency of the clap's band-pass follows the key; the 2.0 is the same
        // as after init.
        SoundEngine::setParameter(*engine, "hc_tune", 1200.0f);
        designBandPass(want, 1200.0f, 2.0f, sr);
        expectDesignedAs(engine->clap.bandPass, want);
        SoundEngine::setParameter(*engine, "rev_hpf", 300.0f);
        designHighPass(want, 300.0f, sr);
        expectDesignedAs(engine->reverbLeft.inputHighPass, want);
        expectDesignedAs(engine->reverbRight.inputHighPass, want);
        SoundEngine::setParameter(*engine, "dly_hpf", 500.0f);
        designHighPass(want, 500.0f, sr);
        expectDesignedAs(engine->delay.inputHighPass, want);
    }
}

TEST(EngineParameters, KeysWithoutSideEffectsLeaveFiltersAlone)
{
    auto engine = makeEngine();
    const auto before = snapshotOf(*engine);
    SoundEngine::setParameter(*engine, "rs_decay", 300.0f);
    SoundEngine::setParameter(*engine, "hc_spread", 20.0f);
    SoundEngine::setParameter(*engine, "rev_decay", 0.8f);
    SoundEngine::setParameter(*engine, "dly_fdbk", 0.5f);
    // Comparing bytes covers the whole Biquad, not just the coefficients that expectDesignedAs
    // looks at.
    EXPECT_EQ(std::memcmp(&engine->rimShot.bandPass1, &before->rimShot.bandPass1, sizeof(Biquad)), 0);
    EXPECT_EQ(std::memcmp(&engine->clap.bandPass, &before->clap.bandPass, sizeof(Biquad)), 0);
    EXPECT_EQ(std::memcmp(&engine->reverbLeft.inputHighPass, &before->reverbLeft.inputHighPass, sizeof(Biquad)), 0);
    EXPECT_EQ(engine->delay.timeMs, before->delay.timeMs);
}

TEST(EngineParameters, SwitchingPingPongOnClearsTheRightLine)
{
    auto engine = makeEngine();
    // Marks both ends of the line and the filter state, so clearing only part of them would be
    // noticed. The lambda is called again later because the first switch wipes the marks.
    auto dirty = [&engine] {
        engine->delay.right[0] = 0.5f;
        engine->delay.right[delayLineLength - 1] = -0.25f;
        engine->delay.rightState = 0.125f;
    };
    dirty();
    // Whatever the right line still held would otherwise be heard as old repeats once ping-pong
    // starts to read it.
    SoundEngine::setParameter(*engine, "dly_pp", 1.0f);
    EXPECT_EQ(engine->delay.right[0], 0.0f);
    EXPECT_EQ(engine->delay.right[delayLineLength - 1], 0.0f);
    EXPECT_EQ(engine->delay.rightState, 0.0f);

    // Staying on, or switching off, keeps the line.
    dirty();
    // 0.9 is stored as 1, so the switch was on before and stays on. Only the change from off to on
    // clears; a clear on every write would cut the repeats of a running ping-pong.
    SoundEngine::setParameter(*engine, "dly_pp", 0.9f);
    EXPECT_EQ(engine->delay.right[0], 0.5f);
    SoundEngine::setParameter(*engine, "dly_pp", 0.0f);
    EXPECT_EQ(engine->delay.right[0], 0.5f);
    EXPECT_EQ(engine->delay.rightState, 0.125f);
}

TEST(EngineParameters, PositionsMapThroughTheControllerRow)
{
    struct Case
    {
        const char* key;
        float position;
        int storedPosition;
        double value;
    };
    // The position is clamped to 0..127 and rounded to a whole step first, and the value is then
    // computed from that step: 63.6 becomes 64, which gives a decay of about 642 and not the value
    // at 63.6.
    const Case cases[] = {
        {"bd_c_decay", 63.6f, 64, 100.0 * std::pow(40.0, 64.0 / 127.0)},
        {"bd_c_decay", 63.4f, 63, 100.0 * std::pow(40.0, 63.0 / 127.0)},
        {"bd_c_tune", 200.0f, 127, 32.0},
        {"bd_c_tune", -3.0f, 0, 6.0},
        {"volume", 127.0f, 127, 1.0},
        {"rev_decay", 0.0f, 0, 0.2},
        {"chh_pitch", 64.0f, 64, 0.25 * std::pow(16.0, 64.0 / 127.0)},
        {"bd_c_sweep_time", 127.0f, 127, 136.0}, // a row without host parameter
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        ASSERT_TRUE(SoundEngine::setParameterPosition(*engine, c.key, c.position)) << c.key;
        EXPECT_EQ(engine->controllerPositions[controllerRowForKey(c.key)], c.storedPosition) << c.key;
        EXPECT_NEAR(valueOf(*engine, c.key), c.value, c.value * 1e-6) << c.key << " at " << c.position;
    }
}

TEST(EngineParameters, PanPositionsRoundTrip)
{
    auto engine = makeEngine();
    // Goes through a pan value and back for every step: position 64 becomes about 0.0079, which
    // must be stored as 64 again. An error of one step would move the pan by itself each time it
    // is saved and restored.
    for (int p = 0; p <= 127; ++p)
    {
        SoundEngine::setParameterPosition(*engine, "ohh_pan", static_cast<float>(p));
        ASSERT_EQ(engine->pan[7], p);
        ASSERT_EQ(engine->controllerPositions[controllerRowForKey("ohh_pan")], p);
    }
}

TEST(EngineParameters, DiscreteKeysTakeThePositionAsTheOptionIndex)
{
    auto engine = makeEngine();
    // A copy, because the engine's array would change in place; std::to_array also gives a type
    // that can be compared with ==.
    const auto positionsBefore = std::to_array(engine->controllerPositions);
    // The number is the option itself, not a fraction of a range: 3 selects division 3, where a
    // scaled 3/127 would end up near the first option.
    SoundEngine::setParameterPosition(*engine, "dly_time", 3.0f);
    SoundEngine::setParameterPosition(*engine, "master_dist", 2.0f);
    SoundEngine::setParameterPosition(*engine, "bd_c_dist_type", 4.0f);
    SoundEngine::setParameterPosition(*engine, "hat_choke", 0.0f);
    EXPECT_EQ(valueOf(*engine, "dly_time"), 3.0f);
    EXPECT_EQ(valueOf(*engine, "master_dist"), 2.0f);
    EXPECT_EQ(valueOf(*engine, "bd_c_dist_type"), 4.0f);
    EXPECT_EQ(valueOf(*engine, "hat_choke"), 0.0f);
    // Discrete keys leave no trace in the stored controller positions.
    EXPECT_EQ(std::to_array(engine->controllerPositions), positionsBefore);
}

TEST(EngineParameters, ClosedDecayAliasUsesTheClosedHatRow)
{
    auto engine = makeEngine();
    // The alias takes the range of chh_decay, 15 to 300, so position 64 gives 15 * 20^(64/127),
    // about 67.9.
    ASSERT_TRUE(SoundEngine::setParameterPosition(*engine, "ohh_decay_closed", 64.0f));
    EXPECT_EQ(engine->controllerPositions[controllerRowForKey("chh_decay")], 64);
    EXPECT_NEAR(valueOf(*engine, "chh_decay"), 15.0 * std::pow(20.0, 64.0 / 127.0), 1e-3);
    // The tolerance of 0 demands equality, as both keys read the same setting.
    EXPECT_NEAR(valueOf(*engine, "ohh_decay_closed"), valueOf(*engine, "chh_decay"), 0.0);
    EXPECT_EQ(valueOf(*engine, "ohh_decay"), 450.0f);
}

TEST(EngineParameters, KeysWithoutARowTakeThePositionAsTheValue)
{
    auto engine = makeEngine();
    // Without a row there is no range to scale by, so 90 means 90 bpm. The field is read directly
    // because dly_bpm has no read access by key.
    ASSERT_TRUE(SoundEngine::setParameterPosition(*engine, "dly_bpm", 90.0f));
    EXPECT_EQ(engine->delay.settings.bpm, 90.0f);
    // Unlike ohh_decay_closed, this key is not an alias and finds no row, so 77 is stored
    // unchanged.
    ASSERT_TRUE(SoundEngine::setParameterPosition(*engine, "chh_decay_closed", 77.0f));
    EXPECT_EQ(valueOf(*engine, "chh_decay_closed"), 77.0f);
}

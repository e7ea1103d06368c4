/*
 * Pins the state of a newly initialised engine: the settings readable by key, the internal fields
 * and the filter coefficients. A table of expected values is built first and read back through
 * getParameter, while state without a key is compared on the engine's fields directly. The last
 * tests compare whole engines, once after a used engine is initialised again and once for sample
 * rates that cannot be used.
 */
#include "EngineTestSupport.h"
#include "engine/Biquad.h"

#include <gtest/gtest.h>

#include <string>

using namespace marrow;

namespace
{
struct InitialValue
{
    std::string key;
    float value;
};

// Every setting of a drum voice slot with its initial value, in the order
// tune, sweep_depth, sweep_time, decay, attack, click_tone, drive, level,
// dist_type, tune2, osc2_mix, snappy, noise_decay, noise_hp, pitch_mod.
std::vector<InitialValue> drumVoice(const std::string& prefix, std::array<float, 15> values)
{
    // The order here must match the order of the numbers in each drumVoice call, since name and
    // value are paired by index alone.
    const char* names[15] = {"tune",       "sweep_depth", "sweep_time",  "decay",     "attack",
                             "click_tone", "drive",       "level",       "dist_type", "tune2",
                             "osc2_mix",   "snappy",      "noise_decay", "noise_hp",  "pitch_mod"};
    std::vector<InitialValue> out;
    for (size_t i = 0; i < 15; ++i)
        out.push_back({prefix + "_c_" + names[i], values[i]});
    return out;
}

std::vector<InitialValue> allInitialValues()
{
    std::vector<InitialValue> all;
    // Appends to the one list, so a failure names the key but the order of the groups has no
    // effect on the result.
    auto add = [&all](const std::vector<InitialValue>& more) { all.insert(all.end(), more.begin(), more.end()); };
    add(drumVoice("bd", {13, 0, 0, 1380, 0.1f, 2500, 0.85f, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f}));
    add(drumVoice("sd", {205, 1.045f, 30, 320, 0.15f, 3000, 1.8f, 0.62f, 0, 325, 0.4f, 0.5f, 1200, 1000, 1.0f}));
    add(drumVoice("lt", {68, 1.12f, 200, 1700, 0.18f, 3000, 2.0f, 0.55f, 0, 0, 0, 0, 0, 0, 1.0f}));
    add(drumVoice("mt", {102, 1.12f, 180, 1050, 0.18f, 3000, 2.0f, 0.55f, 0, 0, 0, 0, 0, 0, 1.0f}));
    add(drumVoice("ht", {132, 1.12f, 160, 1100, 0.18f, 3000, 2.0f, 0.55f, 0, 0, 0, 0, 0, 0, 1.0f}));
    add({{"rs_tune", 210},
         {"rs_tune2", 480},
         {"rs_res", 10},
         {"rs_decay", 200},
         {"rs_noise", 0.35f},
         {"rs_saturation", 1.4f},
         {"rs_dist_type", 0},
         {"rs_volume", 1.1f}});
    add({{"hc_tune", 950},
         {"hc_spread", 12},
         {"hc_tone_decay", 50},
         {"hc_decay", 345},
         {"hc_tail", 0.58f},
         {"hc_drive", 1.6f},
         {"hc_dist_type", 0},
         {"hc_volume", 1.3f}});
    const struct
    {
        const char* prefix;
        float decay;
        float volume;
    } players[] = {{"ohh", 450, 0.85f}, {"rc", 1800, 0.45f}, {"cr", 1800, 0.5f}, {"chh", 110, 0.95f}};
    for (const auto& p : players)
    {
        const std::string prefix = p.prefix;
        add({{prefix + "_decay", p.decay},
             {prefix + "_volume", p.volume},
             {prefix + "_pitch", 1.0f},
             {prefix + "_drive", 0.85f},
             {prefix + "_dist_type", 0}});
        // The open hat is left out because ohh_decay_closed is no setting of its own: it reads and
        // writes chh_decay. The chh_decay_closed key, in contrast, has separate storage.
        if (prefix != "ohh")
            add({{prefix + "_decay_closed", 110}});
    }
    add({{"ohh_decay_closed", 110}}); // the closed hat's decay
    add({{"rev_decay", 0.62f}, {"rev_tone", 0.45f}, {"rev_hpf", 150}, {"rev_level", 0.8f}});
    // Division 7 is 0.75 of a beat. The tempo is missing from this list because dly_bpm cannot be
    // read by key; the state test checks its field instead.
    add({{"dly_time", 7},
         {"dly_fdbk", 0.35f},
         {"dly_tone", 0.4f},
         {"dly_hpf", 150},
         {"dly_level", 0.8f},
         {"dly_pp", 0}});
    add({{"master_drive", 2.0f},
         {"master_dist", 0},
         {"master_comp", 0},
         {"volume", 0.35f},
         {"accent", 2.0f},
         {"vel_depth", 1.0f},
         {"hat_choke", 1.0f}});
    for (const char* prefix : {"bd_c_", "sd_c_", "lt_c_", "mt_c_", "ht_c_", "rs_", "hc_", "ohh_", "chh_", "rc_", "cr_"})
    {
        const std::string p = prefix;
        // Pan is kept as a whole position, so the centre reads back as position 64, about 0.0079,
        // and not as exactly 0. The expected value uses the same formula because it is compared
        // without tolerance.
        add({{p + "rev", 0}, {p + "dly", 0}, {p + "pan", -1.0f + 2.0f * (64.0f / 127.0f)}});
    }
    return all;
}
} // namespace

TEST(EngineInit, EverySettingStartsAtItsInitialValue)
{
    const auto engine = makeEngine();
    for (const auto& [key, value] : allInitialValues())
    {
        // A value no setting has, so a getParameter that returns true without writing its output
        // still fails the comparison.
        float read = -12345.0f;
        ASSERT_TRUE(SoundEngine::getParameter(*engine, key, read)) << key;
        EXPECT_EQ(read, value) << key;
    }
}

TEST(EngineInit, StateStartsWhereVoicesAndEffectsExpectIt)
{
    const auto engine = makeEngine();
    EXPECT_EQ(engine->sampleRate, 44100.0f);
    for (const uint8_t pan : engine->pan)
        EXPECT_EQ(pan, 64);
    // At 120 bpm a beat lasts 500 ms, so the initial division of 0.75 gives 375 ms, and 375 * 44.1
    // = 16537.5 frames. The smoothed length starts on that target, which means a new engine does
    // not glide towards it.
    EXPECT_EQ(engine->delay.settings.bpm, 120.0f);
    EXPECT_EQ(engine->delay.timeMs, 375.0f);
    EXPECT_FLOAT_EQ(engine->delay.smoothedLength, 16537.5f);
    EXPECT_EQ(engine->delay.idle, 88200);
    // The right counter starts 23 higher than the left, the same amount as its spread: 1356 + 23 =
    // 1379.
    EXPECT_EQ(engine->reverbLeft.idle, 1356);
    EXPECT_EQ(engine->reverbRight.idle, 1379);
    EXPECT_EQ(engine->reverbLeft.spread, 0);
    EXPECT_EQ(engine->reverbRight.spread, 23);
    EXPECT_EQ(engine->rimShot.gain, 1.0f);
    EXPECT_EQ(engine->drums[0].holdTimeMs, 40.0f);
    EXPECT_EQ(engine->drums[1].holdTimeMs, 0.0f);
    EXPECT_EQ(engine->drums[0].sweepBase, 49.0f);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(engine->drums[slot].pitch.value, engine->drums[slot].settings.tune);
    // The toms' own pitch starts at 100 whatever their tune (68, 102 and 132), unlike the pitch in
    // the drum slots above.
    for (const auto& tom : engine->toms)
        EXPECT_EQ(tom.pitch.value, 100.0f);
    for (const auto& player : engine->players)
    {
        EXPECT_EQ(player.position, -1.0);
        EXPECT_EQ(player.data, nullptr);
        EXPECT_EQ(player.life, 0.0);
    }
    // Each factor is exp(-1 / (rate * seconds)), with times of 35, 3 and 120 ms. For 3 ms that is
    // 132.3 frames and a factor of about 0.9925. The expected values are computed in double, hence
    // the small tolerance.
    EXPECT_NEAR(engine->master.detectorRelease, std::exp(-1.0 / (44100.0 * 0.035)), 1e-7);
    EXPECT_NEAR(engine->master.gainAttack, std::exp(-1.0 / (44100.0 * 0.003)), 1e-7);
    EXPECT_NEAR(engine->master.gainRelease, std::exp(-1.0 / (44100.0 * 0.12)), 1e-7);
}

TEST(EngineInit, FiltersAreDesignedForTheRate)
{
    const auto engine = makeEngine();
    // Exact equality works because the expected filter comes from the same design functions with
    // the same arguments.
    auto expectDesign = [](const Biquad& actual, const Biquad& want, const char* what) {
        EXPECT_EQ(actual.b0, want.b0) << what;
        EXPECT_EQ(actual.b1, want.b1) << what;
        EXPECT_EQ(actual.a1, want.a1) << what;
        EXPECT_EQ(actual.a2, want.a2) << what;
    };
    // One filter is reused for all expectations: each design call replaces the coefficients, and
    // the checks after it refer to the latest design. The 20 Hz high-pass, for example, serves
    // both the snare oscillator and the tom output, so moving a line can change what it is
    // compared with.
    Biquad want{};
    designLowPass(want, 2500.0f, 44100.0f);
    expectDesign(engine->drums[0].clickLowPass, want, "bd click");
    designHighPass(want, 800.0f, 44100.0f); // noise_hp 0 falls back to 800 Hz
    expectDesign(engine->drums[0].noiseHighPass, want, "bd noise");
    designHighPass(want, 1000.0f, 44100.0f);
    expectDesign(engine->drums[1].noiseHighPass, want, "sd noise");
    designLowPass(want, 6500.0f, 44100.0f);
    expectDesign(engine->drums[1].noiseLowPass, want, "sd noise low-pass");
    designHighPass(want, 20.0f, 44100.0f);
    expectDesign(engine->drums[1].oscHighPass, want, "sd oscillator");
    expectDesign(engine->toms[2].outputHighPass, want, "ht output");
    designBandPass(want, 1200.0f, 1.2f, 44100.0f);
    expectDesign(engine->toms[0].noiseBandPass, want, "lt burst");
    designBandPass(want, 210.0f, 10.0f, 44100.0f);
    expectDesign(engine->rimShot.bandPass1, want, "rim 1");
    // The second band-pass takes 1.1 times the resonance of the first: rs_res starts at 10, so it
    // gets 11.
    designBandPass(want, 480.0f, 11.0f, 44100.0f);
    expectDesign(engine->rimShot.bandPass2, want, "rim 2");
    designHighPass(want, 120.0f, 44100.0f);
    expectDesign(engine->rimShot.highPass, want, "rim high-pass");
    designBandPass(want, 950.0f, 2.0f, 44100.0f);
    expectDesign(engine->clap.bandPass, want, "clap");
    designHighPass(want, 400.0f, 44100.0f);
    expectDesign(engine->clap.highPass, want, "clap high-pass");
    designHighPass(want, 150.0f, 44100.0f);
    expectDesign(engine->reverbLeft.inputHighPass, want, "reverb L");
    expectDesign(engine->reverbRight.inputHighPass, want, "reverb R");
    expectDesign(engine->delay.inputHighPass, want, "delay");
}

TEST(EngineInit, ReinitRestoresEverythingInPlace)
{
    auto fresh = makeEngine();
    auto engine = makeEngine();
    // The changes reach different kinds of state: a plain value, a value set with its controller
    // position, a switch, and whatever rendering 64 frames advances. The second init must undo all
    // of them without a new engine being created.
    SoundEngine::setParameter(*engine, "volume", 0.9f);
    SoundEngine::setParameterPosition(*engine, "bd_c_tune", 3.0f);
    SoundEngine::setParameter(*engine, "dly_pp", 1.0f);
    float left[64], right[64];
    SoundEngine::render(*engine, left, right, nullptr, 0, 64);
    SoundEngine::init(*engine, 44100.0f);
    EXPECT_TRUE(sameBytes(*engine, *fresh));
}

TEST(EngineInit, UnusableSampleRatesCountAs44100)
{
    auto reference = makeEngine(44100.0f);
    // NaN needs its own case because every ordered comparison with it is false, so a test such as
    // rate <= 0 would let it through. Infinity passes such a test as well.
    for (const float rate : {0.0f, -48000.0f, std::nanf(""), INFINITY})
    {
        auto engine = makeEngine(rate);
        EXPECT_TRUE(sameBytes(*engine, *reference)) << rate;
    }
}

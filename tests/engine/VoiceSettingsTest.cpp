// What the seven synthesized voices do with their settings and their life:
// settings their trigger overrides, settings that reach a sounding voice at
// once or only at the next trigger, hit gain, and when a voice ends.

#include "VoiceMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace marrow;

namespace
{
struct SlotSetting
{
    int slot;
    const char* key;
    float value;
};
} // namespace

TEST(VoiceSettings, SettingsTheTriggerOverridesHaveNoEffect)
{
    const SlotSetting cases[] = {
        {0, "bd_c_tune2", 120.0f},     {0, "bd_c_osc2_mix", 1.0f}, {1, "sd_c_decay", 60.0f},
        {1, "sd_c_decay", 700.0f},     {1, "sd_c_attack", 1.0f},   {1, "sd_c_sweep_depth", 6.0f},
        {1, "sd_c_sweep_time", 1.0f},  {1, "sd_c_tune2", 700.0f},  {1, "sd_c_osc2_mix", 1.0f},
        {1, "sd_c_noise_hp", 2000.0f}, {5, "rs_decay", 700.0f},    {5, "rs_noise", 1.0f},
        {5, "rs_tune2", 600.0f},       {5, "rs_res", 4.0f},
    };
    for (const auto& c : cases)
    {
        auto plain = makeVoiceEngine();
        auto changed = makeVoiceEngine({{c.key, c.value}});
        EXPECT_EQ(firstDifference(playSlot(*plain, c.slot, framesIn(1500)), playSlot(*changed, c.slot, framesIn(1500))),
                  -1)
            << c.key << " " << c.value;
    }
    // The overridden values are what the voices now hold.
    auto engine = makeVoiceEngine({{"sd_c_decay", 60.0f}, {"rs_decay", 700.0f}, {"rs_noise", 1.0f}});
    SoundEngine::trigger(*engine, 1, 127, 1.0f);
    SoundEngine::trigger(*engine, 5, 127, 1.0f);
    EXPECT_EQ(valueOf(*engine, "sd_c_decay"), 340.0f);
    EXPECT_EQ(valueOf(*engine, "rs_decay"), 200.0f);
    EXPECT_EQ(valueOf(*engine, "rs_noise"), 0.35f);
}

TEST(VoiceSettings, SettingsAFrameReadsActAtOnceTheOthersAtTheNextTrigger)
{
    struct Case
    {
        SlotSetting setting;
        bool atOnce;
    };
    const Case cases[] = {
        {{0, "bd_c_drive", 4.0f}, true},
        {{0, "bd_c_dist_type", 1.0f}, true},
        {{0, "bd_c_attack", 0.5f}, true},
        {{0, "bd_c_click_tone", 6000.0f}, true},
        {{0, "bd_c_tune", 20.0f}, false},
        {{0, "bd_c_sweep_depth", 1.0f}, false},
        {{0, "bd_c_decay", 300.0f}, false},
        {{0, "bd_c_level", 0.5f}, false},
        {{1, "sd_c_snappy", 0.9f}, true},
        {{1, "sd_c_tune", 250.0f}, true}, // divides tune2
        {{1, "sd_c_noise_hp", 3000.0f}, true},
        {{1, "sd_c_drive", 4.0f}, true},
        {{1, "sd_c_noise_decay", 300.0f}, false},
        {{1, "sd_c_level", 1.0f}, false},
        {{2, "lt_c_drive", 4.0f}, true},
        {{2, "lt_c_dist_type", 2.0f}, true},
        {{2, "lt_c_attack", 0.9f}, false},
        {{2, "lt_c_tune", 80.0f}, false},
        {{2, "lt_c_decay", 300.0f}, false},
        {{2, "lt_c_level", 1.0f}, false},
        {{4, "ht_c_drive", 6.0f}, true},
        {{4, "ht_c_sweep_time", 20.0f}, false},
        {{5, "rs_saturation", 4.0f}, true},
        {{5, "rs_volume", 0.5f}, true},
        {{5, "rs_dist_type", 3.0f}, true},
        {{5, "rs_tune", 250.0f}, true},
        {{6, "hc_drive", 4.0f}, true},
        {{6, "hc_volume", 0.5f}, true},
        {{6, "hc_tune", 1300.0f}, true},
        {{6, "hc_dist_type", 6.0f}, true},
        {{6, "hc_decay", 900.0f}, false},
        {{6, "hc_tail", 0.9f}, false},
        {{6, "hc_spread", 20.0f}, false},
        {{6, "hc_tone_decay", 30.0f}, false},
    };
    for (const auto& c : cases)
    {
        const auto& s = c.setting;
        // 70 ms into the hit: past the bass-drum hold, the snare's noise hold
        // and the clap's last burst.
        auto changed = makeVoiceEngine();
        playSlot(*changed, s.slot, framesIn(70));
        auto unchanged = snapshotOf(*changed);
        ASSERT_TRUE(SoundEngine::setParameter(*changed, s.key, s.value));
        const bool differsNow =
            firstDifference(renderSlot(*changed, s.slot, framesIn(50)), renderSlot(*unchanged, s.slot, framesIn(50)))
            != -1;
        EXPECT_EQ(differsNow, c.atOnce) << s.key;
        if (!c.atOnce)
        {
            EXPECT_NE(
                firstDifference(playSlot(*changed, s.slot, framesIn(400)), playSlot(*unchanged, s.slot, framesIn(400))),
                -1)
                << s.key << " does nothing at the next trigger either";
        }
    }
}

TEST(VoiceSettings, HitGainScalesTheWholeVoice)
{
    for (int slot = 0; slot <= 6; ++slot)
    {
        auto loud = makeVoiceEngine();
        auto soft = makeVoiceEngine();
        const auto full = playSlot(*loud, slot, framesIn(300), 127);
        const auto half = playSlot(*soft, slot, framesIn(300), 64);
        const float ratio = SoundEngine::hitGain(*soft, 64, 1.0f) / SoundEngine::hitGain(*soft, 127, 1.0f);
        float worst = 0.0f;
        for (size_t i = 0; i < full.size(); ++i)
            worst = std::max(worst, std::fabs(half[i] - ratio * full[i]));
        EXPECT_LT(worst, 1e-6f * peakOf(full, 0, 300)) << slot;
        EXPECT_GT(peakOf(full, 0, 300), 0.1f) << slot;

        // Velocity 0 cuts the sounding voice and plays nothing.
        playSlot(*loud, slot, 0, 0);
        EXPECT_EQ(peakOf(renderSlot(*loud, slot, framesIn(300)), 0, 300), 0.0f) << slot;
    }
}

TEST(VoiceSettings, VoicesSoundForTheirLifeAndThenStopAdvancing)
{
    // Each of these voices is still above zero when its life ends, so the
    // last non-zero frame shows it: bass drum max(1380, 0) + 20 ms, tom
    // decay + 60 ms, rim shot 220 ms, clap 4 x spread + decay + 40 ms.
    struct Case
    {
        int slot;
        double lifeMs;
    };
    for (const auto& c :
         {Case{0, 1400.0}, Case{2, 1760.0}, Case{3, 1110.0}, Case{4, 1160.0}, Case{5, 220.0}, Case{6, 433.0}})
    {
        auto engine = makeVoiceEngine();
        const auto out = playSlot(*engine, c.slot, framesIn(c.lifeMs + 100));
        EXPECT_NEAR(soundingFrames(out), c.lifeMs * 44.1, 1.0) << c.slot;

        // A finished voice is not advanced: its oscillators, envelopes and
        // filters stay as they were.
        const auto before = snapshotOf(*engine);
        renderSlot(*engine, c.slot, 1000);
        const auto* a = &engine->drums[0];
        const auto* b = &before->drums[0];
        const size_t voiceBytes = reinterpret_cast<const char*>(&engine->players[0]) - reinterpret_cast<const char*>(a);
        EXPECT_EQ(std::memcmp(a, b, voiceBytes), 0) << c.slot;
    }
}

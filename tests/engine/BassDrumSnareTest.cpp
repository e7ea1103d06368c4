// The bass drum and snare (engine slots 0 and 1), measured from their rendered
// output.

#include "VoiceMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace marrow;

namespace
{
constexpr int bassDrum = 0;
constexpr int snare = 1;

// A bass drum without its click, so that only the swept tone crosses zero.
std::vector<float> renderBassDrum(float tune, float depth, float pitchMod, int frames)
{
    auto engine = makeVoiceEngine(
        {{"bd_c_attack", 0.0f}, {"bd_c_tune", tune}, {"bd_c_sweep_depth", depth}, {"bd_c_pitch_mod", pitchMod}});
    return playSlot(*engine, bassDrum, frames);
}
} // namespace

TEST(BassDrum, SettlesAtItsBasePitch)
{
    // 49 Hz, moved by pitch_mod only as far as sweep_depth lets it.
    struct Case
    {
        float depth;
        float pitchMod;
        double baseHz;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 49.0},  {0.0f, 3.0f, 49.0}, {0.0f, 0.43f, 49.0}, {1.0f, 2.0f, 98.0}, {0.5f, 3.0f, 98.0},
        {0.5f, 0.5f, 36.75}, {1.0f, 0.0f, 49.0}, {1.0f, -2.0f, 49.0}, {1.7f, 2.0f, 98.0}, // depth above 1 counts as 1
    };
    for (const auto& c : cases)
    {
        const auto out = renderBassDrum(13.0f, c.depth, c.pitchMod, framesIn(900));
        EXPECT_NEAR(frequencyOf(upwardCrossings(out, 300, 900)), c.baseHz, 0.02)
            << "depth " << c.depth << ", pitch_mod " << c.pitchMod;
    }
}

TEST(BassDrum, SweepStartsHighHoldsFor16msAndFallsWithTheTuneAsTimeConstant)
{
    // The sweep starts (1 + 1.2 s) x T' x 4.6 Hz above the base, holds 16 ms,
    // then falls with a time constant of T' ms, so it adds
    // (1 + 1.2 s) x T' x 4.6 x (0.016 + T'/1000) cycles to the phase. Once
    // the tone has settled at its base, renders with the same base must sit
    // at phases that differ by exactly those amounts.
    struct Case
    {
        float tune;
        float depth;
        float pitchMod;
    };
    const auto sweepCycles = [](const Case& c) {
        const double t = std::clamp(c.tune, 6.0f, 32.0f);
        const double s = std::clamp(c.depth, 0.0f, 1.0f);
        return (1.0 + 1.2 * s) * t * 4.6 * (0.016 + t / 1000.0);
    };
    const std::vector<std::vector<Case>> groups = {
        // base 49 Hz
        {{13, 0, 1}, {6, 0, 1}, {32, 0, 1}, {40, 0, 1}, {2, 0, 1}, {13, 1, 1}, {20, 0.5f, 1}, {9, 0.3f, 1}},
        // base 98 Hz
        {{13, 1, 2}, {13, 0.5f, 3}, {6, 1, 2}, {25, 1, 2}},
    };
    for (const auto& group : groups)
    {
        const double base = 49.0 * (1.0 + (group[0].pitchMod - 1.0) * group[0].depth);
        double reference = 0.0;
        for (size_t i = 0; i < group.size(); ++i)
        {
            const auto crossings = upwardCrossings(
                renderBassDrum(group[i].tune, group[i].depth, group[i].pitchMod, framesIn(900)), 300, 900);
            ASSERT_GT(crossings.size(), 10u);
            const double phasePlusSweep = phaseAt(crossings, base) + sweepCycles(group[i]);
            if (i == 0)
                reference = phasePlusSweep;
            EXPECT_LT(phaseDistance(phasePlusSweep, reference), 0.02)
                << "tune " << group[i].tune << ", depth " << group[i].depth << " at base " << base;
        }
    }
}

TEST(BassDrum, HoldsFullLevelFor40msThenDecays)
{
    // Two decays sound the same until the hold ends, 1764 frames in.
    auto shortDecay = makeVoiceEngine({{"bd_c_decay", 100.0f}});
    auto longDecay = makeVoiceEngine({{"bd_c_decay", 4000.0f}});
    const auto fast = playSlot(*shortDecay, bassDrum, framesIn(300));
    const auto slow = playSlot(*longDecay, bassDrum, framesIn(300));
    EXPECT_EQ(firstDifference(fast, slow), 1764);
    // 100 ms after the hold the short decay has fallen to the silence floor.
    EXPECT_LT(peakOf(fast, 150, 300), 1e-4f * peakOf(fast, 0, 40));
    EXPECT_GT(peakOf(slow, 150, 300), 0.5f * peakOf(slow, 0, 40));
}

TEST(BassDrum, TriggerSetsTheClickToneButLeavesTheFilterUntilTheNextRedesign)
{
    // The trigger stores 2500 Hz without redesigning: a click tone set before
    // the trigger still shapes the click ...
    auto bright = makeVoiceEngine({{"bd_c_click_tone", 8000.0f}});
    auto plain = makeVoiceEngine();
    const auto brightOut = playSlot(*bright, bassDrum, framesIn(10));
    const auto plainOut = playSlot(*plain, bassDrum, framesIn(10));
    EXPECT_EQ(valueOf(*bright, "bd_c_click_tone"), 2500.0f);
    EXPECT_NE(firstDifference(brightOut, plainOut), -1);

    // ... until any setting of the voice redesigns it at the stored 2500 Hz.
    auto redesigned = makeVoiceEngine({{"bd_c_click_tone", 8000.0f}});
    SoundEngine::trigger(*redesigned, bassDrum, 127, 1.0f);
    SoundEngine::setParameter(*redesigned, "bd_c_level", 1.0f);
    EXPECT_EQ(firstDifference(renderSlot(*redesigned, bassDrum, framesIn(10)), plainOut), -1);
}

TEST(Snare, PlaysTwoTonesAtARatioOf1585)
{
    for (const float tune : {205.0f, 180.0f, 250.0f})
    {
        auto engine = makeVoiceEngine({{"sd_c_snappy", 0.0f}, {"sd_c_tune", tune}});
        auto out = playSlot(*engine, snare, framesIn(250));
        out.erase(out.begin(), out.begin() + framesIn(40)); // after the 30 ms pitch glide
        EXPECT_NEAR(strongestIn(out, 0.7 * tune, 1.25 * tune), tune, 1.0) << tune;
        EXPECT_NEAR(strongestIn(out, 1.3 * tune, 2.0 * tune), 1.585 * tune, 1.5) << tune;
    }
}

TEST(Snare, NoiseHighPassIsKeptNear1000HzAndResetOtherwise)
{
    struct Case
    {
        float noiseHp;
        bool kept;
    };
    const Case cases[] = {
        {995.0f, true},   {990.0f, true},   {1010.0f, true}, {1000.0f, true}, {989.5f, false},
        {1010.5f, false}, {2000.0f, false}, {200.0f, false}, {0.0f, false},   {-50.0f, false},
    };
    auto reference = makeVoiceEngine();
    const auto referenceOut = playSlot(*reference, snare, framesIn(100));
    for (const auto& c : cases)
    {
        auto engine = makeVoiceEngine({{"sd_c_noise_hp", c.noiseHp}});
        const auto out = playSlot(*engine, snare, framesIn(100));
        EXPECT_EQ(valueOf(*engine, "sd_c_noise_hp"), c.kept ? c.noiseHp : 1000.0f) << c.noiseHp;
        // A reset filter is the default one; a kept one other than 1000 Hz
        // changes the noise.
        const bool sameAsDefault = firstDifference(out, referenceOut) == -1;
        EXPECT_EQ(sameAsDefault, !c.kept || c.noiseHp == 1000.0f) << c.noiseHp;
    }
}

TEST(Snare, WithoutSnappyThereIsNoNoiseButTheLifeIsUnchanged)
{
    // The same snare hit with the shared noise at two different points: with
    // snappy 0 nothing of the noise reaches the output (its click is off too).
    for (const float snappy : {0.0f, 0.5f})
    {
        auto early = makeVoiceEngine({{"sd_c_snappy", snappy}});
        auto late = makeVoiceEngine({{"sd_c_snappy", snappy}});
        renderSlot(*late, snare, 777);
        const bool same =
            firstDifference(playSlot(*early, snare, framesIn(500)), playSlot(*late, snare, framesIn(500))) == -1;
        EXPECT_EQ(same, snappy == 0.0f) << snappy;
    }

    // Life stays max(decay, noise_decay) + 20 ms = 1220 ms = 53802 frames.
    auto engine = makeVoiceEngine({{"sd_c_snappy", 0.0f}});
    playSlot(*engine, snare, 53801);
    EXPECT_GT(engine->drums[snare].life, 0.0);
    renderSlot(*engine, snare, 1);
    EXPECT_LE(engine->drums[snare].life, 0.0);
}

TEST(Snare, NoiseHoldsFor24msThenDecaysOverSeventyPercentOfNoiseDecay)
{
    // The noise alone is the difference between a snare with and without it.
    const auto noiseOf = [](float noiseDecay) {
        auto with = makeVoiceEngine({{"sd_c_noise_decay", noiseDecay}});
        auto without = makeVoiceEngine({{"sd_c_noise_decay", noiseDecay}, {"sd_c_snappy", 0.0f}});
        const auto a = playSlot(*with, snare, framesIn(1300));
        const auto b = playSlot(*without, snare, framesIn(1300));
        std::vector<float> noise(a.size());
        for (size_t i = 0; i < a.size(); ++i)
            noise[i] = a[i] - b[i];
        return noise;
    };
    const auto long1200 = noiseOf(1200.0f);
    const auto short400 = noiseOf(400.0f);
    EXPECT_EQ(firstDifference(long1200, short400), 1058); // trunc(24 ms)

    // The level gate silences the glide once it falls below 0.0002, which is
    // ln(0.0002)/ln(1e-5) of the way to the 1e-5 floor.
    const double gateFraction = std::log(0.0002) / std::log(1e-5);
    struct Case
    {
        float noiseDecay;
        double decayMs; // 0.7 x noise_decay, 84 ms when noise_decay <= 0
    };
    for (const Case c : {Case{1200.0f, 840.0}, Case{400.0f, 280.0}, Case{0.0f, 84.0}, Case{-10.0f, 84.0}})
    {
        const auto noise = c.noiseDecay == 1200.0f  ? long1200
                           : c.noiseDecay == 400.0f ? short400
                                                    : noiseOf(c.noiseDecay);
        EXPECT_NEAR(soundingFrames(noise), 1058 + gateFraction * c.decayMs * 44.1, 3.0) << c.noiseDecay;
        EXPECT_GT(peakOf(noise, 20, 24), 0.1f) << c.noiseDecay;
    }
}

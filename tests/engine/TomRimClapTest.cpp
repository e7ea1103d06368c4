// The toms (slots 2..4), the rim shot (slot 5) and the hand clap (slot 6),
// measured from their rendered output.

#include "VoiceMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace marrow;

namespace
{
constexpr int lowTom = 2;
constexpr int highTom = 4;
constexpr int rimShot = 5;
constexpr int clap = 6;

// Cycles a geometric glide from `from` to `to` over `seconds` adds to the
// phase, compared with sounding `to` all along.
double glideCycles(double from, double to, double seconds)
{
    return seconds * (to - from) / std::log(to / from) - seconds * to;
}

// A low tom (optionally retuned) and its settled crossings after the glide,
// once the upper partials and the noise burst have died away.
std::vector<double> settledLowTom(std::initializer_list<std::pair<std::string_view, float>> settings, int semitones = 0)
{
    auto engine = makeVoiceEngine(settings);
    SoundEngine::trigger(*engine, lowTom, 127, 1.0f);
    if (semitones != 0)
        SoundEngine::retuneTom(*engine, lowTom, semitones);
    return upwardCrossings(renderSlot(*engine, lowTom, framesIn(1000)), 300, 1000);
}
} // namespace

TEST(Tom, GlidesFromTheSweepDepthToItsTuneOverTheSweepTime)
{
    // 68 Hz x 1.12 = 76.16 Hz gliding to 68 Hz over 200 ms.
    const auto gliding = settledLowTom({});
    const auto steady = settledLowTom({{"lt_c_sweep_depth", 1.0f}});
    ASSERT_GT(gliding.size(), 20u);
    EXPECT_NEAR(frequencyOf(gliding), 68.0, 0.01);
    EXPECT_NEAR(frequencyOf(steady), 68.0, 0.01);
    // Both settle at 68 Hz; the glide's extra cycles show as a phase lead.
    EXPECT_LT(phaseDistance(phaseAt(gliding, 68.0) + glideCycles(76.16, 68.0, 0.2), phaseAt(steady, 68.0)), 0.01);
    // A wrong glide time shows as a phase error too.
    EXPECT_GT(phaseDistance(phaseAt(gliding, 68.0) + glideCycles(76.16, 68.0, 0.15), phaseAt(steady, 68.0)), 0.05);
}

TEST(Tom, RetuneOfAnOctaveGlidesFrom15232To136Hz)
{
    const auto retuned = settledLowTom({}, 12);
    const auto steady = settledLowTom({{"lt_c_tune", 136.0f}, {"lt_c_sweep_depth", 1.0f}});
    EXPECT_NEAR(frequencyOf(retuned), 136.0, 0.02);
    EXPECT_LT(phaseDistance(phaseAt(retuned, 136.0) + glideCycles(152.32, 136.0, 0.2), phaseAt(steady, 136.0)), 0.01);
}

TEST(Tom, RetuneIsBoundedToFourOctaves)
{
    // High tom, 132 Hz, no noise burst.
    const auto render = [](int semitones) {
        auto engine = makeVoiceEngine({{"ht_c_attack", 0.0f}});
        SoundEngine::trigger(*engine, highTom, 127, 1.0f);
        SoundEngine::retuneTom(*engine, highTom, semitones);
        return renderSlot(*engine, highTom, framesIn(700));
    };
    struct Settled
    {
        int semitones;
        double hz;
    };
    for (const auto& c : {Settled{-24, 33.0}, Settled{-12, 66.0}, Settled{7, 132.0 * std::exp2(7.0 / 12.0)},
                          Settled{12, 264.0}, Settled{48, 2112.0}})
        EXPECT_NEAR(frequencyOf(upwardCrossings(render(c.semitones), 250, 700)), c.hz, c.hz * 2e-4) << c.semitones;

    // Below -48 the ratio is 1/16, the same as -48; above +48 it is +48.
    const auto down48 = render(-48);
    const auto up48 = render(48);
    for (const int semitones : {-49, -60, -1000})
        EXPECT_EQ(firstDifference(render(semitones), down48), -1) << semitones;
    for (const int semitones : {49, 60, 1000})
        EXPECT_EQ(firstDifference(render(semitones), up48), -1) << semitones;
    EXPECT_NE(firstDifference(render(-47), down48), -1);
    EXPECT_NE(firstDifference(render(47), up48), -1);
}

TEST(Tom, ThreePartialsAtOneOneAndAHalfAndTwoAndThreeQuarterTimesThePitch)
{
    // A steady, undriven high tom at 400 Hz (so that the partials stand well
    // apart from each other's harmonics) without its noise burst.
    auto engine = makeVoiceEngine(
        {{"ht_c_tune", 400.0f}, {"ht_c_sweep_depth", 1.0f}, {"ht_c_drive", 0.01f}, {"ht_c_attack", 0.0f}});
    const auto out = playSlot(*engine, highTom, framesIn(100));

    // Each partial glides geometrically from its level to 1e-5 over its time;
    // its share in a Hann window is the window's sum over that glide.
    const auto windowed = [](double level, double decayMs, double fromMs, double toMs) {
        double sum = 0.0;
        const int first = framesIn(fromMs), last = framesIn(toMs);
        for (int i = first; i < last; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i - first) / (last - first));
            sum += w * level * std::pow(1e-5 / level, i / (decayMs * 44.1));
        }
        return sum;
    };
    struct Window
    {
        double fromMs, toMs;
    };
    for (const auto& w : {Window{0, 40}, Window{30, 70}})
    {
        const double body = levelAt(out, w.fromMs, w.toMs, 400.0) / windowed(1.0, 1100, w.fromMs, w.toMs);
        EXPECT_NEAR(levelAt(out, w.fromMs, w.toMs, 600.0) / body, windowed(0.55, 110, w.fromMs, w.toMs),
                    0.05 * windowed(0.55, 110, w.fromMs, w.toMs))
            << w.fromMs;
        EXPECT_NEAR(levelAt(out, w.fromMs, w.toMs, 1100.0) / body, windowed(0.45, 70, w.fromMs, w.toMs),
                    0.05 * windowed(0.45, 70, w.fromMs, w.toMs))
            << w.fromMs;
    }
}

TEST(RimShot, RingsAtItsTuneAndAtTune2286TimesHigherWhateverTune2Says)
{
    for (const float tune : {210.0f, 150.0f, 290.0f})
    {
        auto engine = makeVoiceEngine({{"rs_tune", tune}, {"rs_tune2", 680.0f}, {"rs_res", 4.0f}});
        const auto out = playSlot(*engine, rimShot, framesIn(200));
        EXPECT_NEAR(strongestIn(out, 100.0, 1.6 * tune), tune, 2.0) << tune;
        // The first resonator's skirt pulls the second peak up by about 1 %.
        EXPECT_NEAR(strongestIn(out, 1.6 * tune, 1000.0), 2.286 * tune, 0.015 * 2.286 * tune) << tune;
        EXPECT_FLOAT_EQ(valueOf(*engine, "rs_tune2"), 2.286f * tune);
        EXPECT_EQ(valueOf(*engine, "rs_res"), 10.0f);
    }
}

TEST(Clap, FourBurstsSpreadApartThenTheTailFromTheFourth)
{
    for (const float spread : {12.0f, 6.0f, 25.0f})
    {
        // Short bursts and no tail, so that each burst stands alone.
        auto engine = makeVoiceEngine({{"hc_spread", spread}, {"hc_tone_decay", 1.0f}, {"hc_tail", 0.0f}});
        const auto out = playSlot(*engine, clap, framesIn(4 * spread + 20));
        // An onset is the first loud frame after at least 0.75 ms of quiet.
        const float loud = 0.02f * peakOf(out, 0, 4 * spread);
        std::vector<double> onsetsMs;
        int quiet = framesIn(0.75);
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (std::fabs(out[i]) <= loud * 0.1f)
                ++quiet;
            else if (std::fabs(out[i]) > loud && quiet >= framesIn(0.75))
            {
                onsetsMs.push_back(static_cast<double>(i) / 44.1);
                quiet = 0;
            }
            else if (std::fabs(out[i]) > loud * 0.1f)
                quiet = 0;
        }
        ASSERT_EQ(onsetsMs.size(), 4u) << spread;
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(onsetsMs[k], static_cast<double>(k) * spread, 0.25) << spread << " burst " << k;

        // The tail is what a non-zero `tail` adds: it starts with the fourth
        // burst (within the frame rounding of three spreads).
        auto withTail = makeVoiceEngine({{"hc_spread", spread}, {"hc_tone_decay", 1.0f}, {"hc_tail", 0.58f}});
        const auto tailed = playSlot(*withTail, clap, framesIn(4 * spread + 20));
        EXPECT_NEAR(firstDifference(out, tailed), 3.0 * spread * 44.1, 3.0) << spread;
    }
}

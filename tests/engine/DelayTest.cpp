#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace marrow;

namespace
{
constexpr int openHat = 7;

// A short click in the open hat's player, sent only to the delay; the
// delay's length has settled on its target before the click.
struct DelayRig
{
    std::unique_ptr<SoundEngine> engine = makeEngine();
    std::vector<float> click = std::vector<float>(32, 0.9f);

    explicit DelayRig(float division = 8.0f, float bpm = 120.0f)
    {
        SoundEngine::setSample(*engine, 0, click.data(), static_cast<int32_t>(click.size()));
        SoundEngine::setParameter(*engine, "ohh_decay", 1.0f);
        SoundEngine::setParameter(*engine, "ohh_dly", 1.0f);
        SoundEngine::setParameter(*engine, "dly_time", division);
        SoundEngine::setParameter(*engine, "dly_bpm", bpm);
        SoundEngine::setParameter(*engine, "volume", 1.0f);
        std::vector<float> scratch(44100);
        for (int i = 0; i < 3; ++i)
            SoundEngine::render(*engine, scratch.data(), nullptr, nullptr, 0, 44100);
    }

    struct Output
    {
        std::vector<float> left;
        std::vector<float> right;
    };

    // Hits once and renders; the first 100 frames (the dry click) are cleared.
    Output hitAndRender(int frames, bool stereo)
    {
        SoundEngine::trigger(*engine, openHat, 127, 1.0f);
        Output out{std::vector<float>(static_cast<size_t>(frames)), std::vector<float>(static_cast<size_t>(frames))};
        SoundEngine::render(*engine, out.left.data(), stereo ? out.right.data() : nullptr, nullptr, 0, frames);
        std::fill_n(out.left.begin(), 100, 0.0f);
        std::fill_n(out.right.begin(), 100, 0.0f);
        return out;
    }
};

float peakIn(const std::vector<float>& signal, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max(from, 0); i < std::min<int>(to, static_cast<int>(signal.size())); ++i)
        peak = std::max(peak, std::fabs(signal[static_cast<size_t>(i)]));
    return peak;
}

// The first non-zero frame from `from` on, or -1.
int firstSound(const std::vector<float>& signal, int from)
{
    for (int i = from; i < static_cast<int>(signal.size()); ++i)
        if (signal[static_cast<size_t>(i)] != 0.0f)
            return i;
    return -1;
}
} // namespace

// Where the repeats land: division x 60000 / tempo, tempo 120 at 20 bpm or
// below, never more than 87944 frames (about 1994 ms at 44100 Hz).
TEST(Delay, RepeatsLandAtTheDivisionsTime)
{
    struct Case
    {
        float division;
        float bpm;
        int frames;
    };
    const Case cases[] = {
        {8, 120, 22050},                 // 1/4 at 120: 500 ms
        {8, 20, 22050},                  // tempo falls back to 120
        {8, 10, 22050},  {8, 90, 29400}, // 1/4 at 90: 666.7 ms
        {12, 60, 87944},                 // 1/2. at 60 would be 3 s: the ceiling
        {13, 120, 919},                  // 1/64T: 20.8 ms
    };
    for (const auto& c : cases)
    {
        DelayRig rig(c.division, c.bpm);
        const auto out = rig.hitAndRender(c.frames + 2000, false);
        // The click enters the line at frame 0. The smoothed length is a
        // float whose glide stops once a step is below its resolution, a few
        // frames short of the target at the longest times (0.1 ms).
        EXPECT_NEAR(firstSound(out.left, 100), c.frames, 6) << c.division << " at " << c.bpm;
        EXPECT_GT(peakIn(out.left, c.frames, c.frames + 100), 0.1f);
    }
}

// A tempo change glides the delay length instead of jumping.
TEST(Delay, TempoChangeGlidesTheLength)
{
    DelayRig rig(8.0f, 120.0f);
    EXPECT_NEAR(rig.engine->delay.smoothedLength, 22050.0f, 1.5f);
    SoundEngine::setParameter(*rig.engine, "dly_bpm", 60.0f);
    std::vector<float> scratch(1250);
    SoundEngine::render(*rig.engine, scratch.data(), nullptr, nullptr, 0, 1250);
    // One time constant: about 63% of the way from 22050 to 44100.
    EXPECT_NEAR(rig.engine->delay.smoothedLength, 22050.0f + 22050.0f * (1.0f - std::exp(-1.0f)), 50.0f);
    for (int i = 0; i < 20; ++i)
        SoundEngine::render(*rig.engine, scratch.data(), nullptr, nullptr, 0, 1250);
    EXPECT_NEAR(rig.engine->delay.smoothedLength, 44100.0f, 3.0f);
}

// Ping-pong: the input enters the left line, and every repeat crosses over,
// so the first repeat is on the left only and the second on the right only.
TEST(Delay, PingPongAlternatesSides)
{
    DelayRig rig;
    SoundEngine::setParameter(*rig.engine, "dly_pp", 1.0f);
    const auto out = rig.hitAndRender(4 * 22050, true);
    const int d = 22050;
    EXPECT_GT(peakIn(out.left, d - 100, d + 2000), 0.1f);
    EXPECT_EQ(peakIn(out.right, 0, 2 * d - 100), 0.0f);
    EXPECT_GT(peakIn(out.right, 2 * d - 100, 2 * d + 2000), 0.02f);
    EXPECT_EQ(peakIn(out.left, d + 2000, 3 * d - 100), 0.0f);
    EXPECT_GT(peakIn(out.left, 3 * d - 100, 3 * d + 2000), 0.005f);
}

TEST(Delay, WithoutPingPongBothSidesRepeatTogether)
{
    DelayRig rig;
    const auto out = rig.hitAndRender(3 * 22050, true);
    for (const int repeat : {1, 2})
    {
        const int from = repeat * 22050 - 100;
        EXPECT_GT(peakIn(out.left, from, from + 2000), 0.01f) << repeat;
        EXPECT_EQ(out.left, out.right);
    }
}

// A mono render treats ping-pong as off: every repeat lands in the one output.
TEST(Delay, MonoRenderIgnoresPingPong)
{
    DelayRig rig;
    SoundEngine::setParameter(*rig.engine, "dly_pp", 1.0f);
    const auto out = rig.hitAndRender(3 * 22050, false);
    EXPECT_GT(peakIn(out.left, 22050 - 100, 22050 + 2000), 0.1f);
    EXPECT_GT(peakIn(out.left, 2 * 22050 - 100, 2 * 22050 + 2000), 0.02f);
    EXPECT_EQ(rig.engine->delay.rightState, 0.0f);
    for (const float sample : rig.engine->delay.right)
        ASSERT_EQ(sample, 0.0f);
}

// Even at the highest feedback with the brightest tone, quantisation ends the
// tail in exact silence and the delay goes back to its idle path.
TEST(Delay, LoudestFeedbackStillEndsInExactSilence)
{
    DelayRig rig(2.0f, 120.0f); // 1/16: short repeats keep the test quick
    SoundEngine::setParameter(*rig.engine, "dly_fdbk", 0.85f);
    SoundEngine::setParameter(*rig.engine, "dly_tone", 1.0f);
    auto out = rig.hitAndRender(44100, false);
    ASSERT_GT(peakIn(out.left, 40000, 44100), 0.0f) << "still repeating after a second";

    bool silentAndIdle = false;
    for (int second = 0; second < 60 && !silentAndIdle; ++second)
    {
        SoundEngine::render(*rig.engine, out.left.data(), nullptr, nullptr, 0, 44100);
        silentAndIdle = peakIn(out.left, 0, 44100) == 0.0f && rig.engine->delay.idle == delayLineLength;
    }
    EXPECT_TRUE(silentAndIdle);
    for (const float sample : rig.engine->delay.left)
        ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(rig.engine->delay.leftState, 0.0f);
}

TEST(Delay, LinesHoldQuantisedValues)
{
    DelayRig rig;
    SoundEngine::setParameter(*rig.engine, "dly_pp", 1.0f);
    rig.hitAndRender(3 * 22050, true);
    int nonZero = 0;
    for (int i = 0; i < delayLineLength; ++i)
    {
        for (const float v : {rig.engine->delay.left[i], rig.engine->delay.right[i]})
        {
            ASSERT_EQ(std::trunc(v * 2048.0f) / 2048.0f, v);
            nonZero += v != 0.0f ? 1 : 0;
        }
    }
    EXPECT_GT(nonZero, 10);
}

TEST(Delay, DivisionLengthsAreStoredAsFloats)
{
    const float expected[delayDivisionCount] = {0.125f,     0.16666667f,  0.25f,   0.33333334f, 0.375f, 0.5f,
                                                0.6666667f, 0.75f,        1.0f,    1.3333334f,  1.5f,   2.0f,
                                                3.0f,       0.041666668f, 0.0625f, 0.083333336f};
    for (int i = 0; i < delayDivisionCount; ++i)
        EXPECT_EQ(delayDivisionBeats(i), expected[i]) << i;
}

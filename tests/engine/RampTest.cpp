/*
 * Pins down how a Ramp travels between two levels and how levelGate ends a decay. After startGlide
 * sets the start and the length T in frames, stepRamp returns one frame's value and moves on, and
 * rampBlock does so for a run of frames. Frame k reads from * (to / from)^(k / T), until frame
 * ceil(T) - 1 returns the end point itself and the mode turns to hold.
 */
#include "engine/Ramp.h"
#include "engine/LevelGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace marrow;

TEST(Ramp, ZeroLengthGlideReachesItsEndAfterOneStep)
{
    // Zero, negative and NaN times all become T = 1, so k / T keeps a usable divisor.
    for (const float ms : {0.0f, -5.0f, std::nanf("")})
    {
        Ramp ramp{};
        startGlide(ramp, 1.0f, 1e-5f, ms, 44100.0f);
        EXPECT_EQ(ramp.T, 1.0);
        EXPECT_EQ(stepRamp(ramp), 1e-5f);
        EXPECT_EQ(ramp.mode, Ramp::hold);
        EXPECT_EQ(stepRamp(ramp), 1e-5f);
    }
}

TEST(Ramp, GlideFromZeroStartsAtTheFloor)
{
    // A geometric glide multiplies its way up and could never leave zero, so a start below 1e-9 is
    // raised to it, even a positive one such as 1e-12.
    for (const float from : {0.0f, -1.0f, 1e-12f})
    {
        Ramp ramp{};
        startGlide(ramp, from, 1.0f, 10.0f, 44100.0f);
        EXPECT_EQ(ramp.start, 1e-9f);
        EXPECT_EQ(ramp.value, 1e-9f);
        EXPECT_EQ(stepRamp(ramp), 1e-9f); // the first step reads the start
        EXPECT_GT(stepRamp(ramp), 1e-9f);
    }
}

TEST(Ramp, GeometricGlideEndsExactlyOnItsEndPoint)
{
    // 10 ms at 1000 Hz: ten frames.
    Ramp ramp{};
    startGlide(ramp, 1.0f, 0.01f, 10.0f, 1000.0f);
    EXPECT_EQ(ramp.T, 10.0);
    for (int k = 0; k < 9; ++k)
    {
        const float value = stepRamp(ramp);
        EXPECT_NEAR(value, std::pow(0.01, k / 10.0), 1e-6) << k;
        EXPECT_EQ(ramp.mode, Ramp::glide);
    }
    EXPECT_EQ(stepRamp(ramp), 0.01f);
    EXPECT_EQ(ramp.mode, Ramp::hold);
    EXPECT_EQ(stepRamp(ramp), 0.01f);
}

TEST(Ramp, GlideLengthFollowsTheSampleRate)
{
    Ramp ramp{};
    startGlide(ramp, 1.0f, 1e-5f, 3.0f, 44100.0f);
    EXPECT_DOUBLE_EQ(ramp.T, 3.0 * 0.001 * 44100.0);
    int frames = 0;
    while (ramp.mode == Ramp::glide)
    {
        const float before = ramp.value;
        stepRamp(ramp);
        ASSERT_LE(ramp.value, before);
        ASSERT_GE(ramp.value, 1e-5f);
        ++frames;
    }
    EXPECT_EQ(frames, 133); // ceil(132.3)
}

// A 2 s decay and a short pitch glide, in one call per glide and in calls of
// uneven lengths: the same values, which follow the exact power closely.
TEST(Ramp, BlocksGiveTheSameGlideHoweverTheyAreCut)
{
    struct Case
    {
        float from, to, ms;
    };
    for (const Case c : {Case{1.0f, 1e-5f, 2000.0f}, Case{229.6f, 205.0f, 30.0f}, Case{0.55f, 1e-5f, 1.2f}})
    {
        Ramp whole{};
        startGlide(whole, c.from, c.to, c.ms, 44100.0f);
        Ramp cut = whole;
        // Ten frames past the glide bring the hold into the comparison: at 1.2 ms T is 52.92, so
        // frame 52 reads the end and 62 frames run.
        const int frames = static_cast<int>(whole.T) + 10;
        std::vector<float> expected(static_cast<size_t>(frames)), actual(static_cast<size_t>(frames));
        rampBlock(whole, expected.data(), frames);
        // Call lengths go 1, 8, 15 up to 64, then 7, 14 and on, so the cuts keep shifting; min
        // keeps the last call inside the buffer.
        for (int done = 0, n = 1; done < frames; done += n, n = n % 64 + 7)
            rampBlock(cut, actual.data() + done, std::min(n, frames - done));
        for (int k = 0; k < frames; ++k)
        {
            ASSERT_EQ(actual[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]) << c.ms << " ms, frame " << k;
            const double exact = k + 1 >= static_cast<int>(std::ceil(whole.T))
                                     ? c.to
                                     : c.from * std::pow(static_cast<double>(c.to) / c.from, k / whole.T);
            // The ratio makes the tolerance relative; near 1e-5 an absolute 2e-6 would let a 20 %
            // error through.
            ASSERT_NEAR(expected[static_cast<size_t>(k)] / exact, 1.0, 2e-6) << c.ms << " ms, frame " << k;
        }
    }
}

TEST(Ramp, HoldKeepsItsValue)
{
    Ramp ramp{};
    startGlide(ramp, 1.0f, 0.5f, 100.0f, 44100.0f);
    stepRamp(ramp);
    holdRamp(ramp, 0.25f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stepRamp(ramp), 0.25f);
}

TEST(LevelGate, TailsReachZero)
{
    struct Case
    {
        float level;
        float gated;
    };
    // The gate subtracts 0.0002 and scales by 1.0002: 1 stays near 1, 0.0003 drops to about
    // 0.0001, and 0.0002 or less gives zero.
    const Case cases[] = {
        {1.0f, 0.9998f * 1.0002f},
        {0.0003f, 0.0001f * 1.0002f},
        {0.0002f, 0.0f},
        {0.0001f, 0.0f},
        {0.0f, 0.0f},
        {-1.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(levelGate(c.level), c.gated, 1e-9f) << c.level;
}

#include "EngineTestSupport.h"
#include "engine/NoiseSource.h"
#include "engine/TriangleOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace marrow;

TEST(TriangleOscillator, StartsAtTheUpwardZeroCrossingAndAdvancesBeforeReading)
{
    TriangleOscillator osc{0.0, 44100.0};
    resetTriangle(osc);
    EXPECT_EQ(osc.phase, 0.25);
    // An eighth of a cycle per frame.
    const float expected[] = {0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f, 0.5f};
    for (const float value : expected)
        EXPECT_FLOAT_EQ(advanceTriangle(osc, 44100.0f / 8.0f), value);
}

// Oscillators advanced side by side, a block at a time, give exactly the
// frames of advanceTriangle, also for lanes of different lengths, for steps of
// more than a cycle and for a held pitch (one division for the block).
TEST(TriangleOscillator, SideBySideMatchesFrameByFrame)
{
    float frequencies[4][maxBlockFrames];
    for (int i = 0; i < maxBlockFrames; ++i)
    {
        frequencies[0][i] = 49.0f + 3.7f * static_cast<float>(i);
        frequencies[1][i] = 1.5f * frequencies[0][i];
        frequencies[2][i] = i % 5 == 0 ? 100000.5f : 2.75f * frequencies[0][i]; // 100 kHz: over two cycles a frame
        frequencies[3][i] = 293.66f;
    }
    const int lengths[][4] = {{64, 64, 64, 64}, {64, 31, 1, 17}, {0, 7, 64, 1}};
    for (const auto& length : lengths)
    {
        TriangleOscillator block[4] = {{0.25, 44100.0}, {0.9, 44100.0}, {0.0, 48000.0}, {0.6, 44100.0}};
        TriangleOscillator single[4] = {block[0], block[1], block[2], block[3]};
        float tri[4][maxBlockFrames] = {};
        const TriangleLane lanes[4] = {{&block[0], frequencies[0], tri[0], length[0]},
                                       {&block[1], frequencies[1], tri[1], length[1]},
                                       {&block[2], frequencies[2], tri[2], length[2]},
                                       {&block[3], frequencies[3], tri[3], length[3]}};
        // Twice, so that the second block starts from the phases the first left.
        for (int round = 0; round < 2; ++round)
        {
            advanceTriangles(lanes);
            for (int k = 0; k < 4; ++k)
            {
                for (int i = 0; i < length[k]; ++i)
                {
                    const float expected = advanceTriangle(single[k], frequencies[k][i]);
                    ASSERT_EQ(std::memcmp(&tri[k][i], &expected, sizeof expected), 0)
                        << "oscillator " << k << ", frame " << i << ", round " << round;
                }
                EXPECT_EQ(block[k].phase, single[k].phase) << "oscillator " << k;
            }
        }
    }
}

TEST(TriangleOscillator, SettlesAtItsFrequency)
{
    // Count upward zero crossings over one second.
    for (const float frequency : {49.0f, 205.0f, 1234.5f})
    {
        TriangleOscillator osc{0.0, 44100.0};
        resetTriangle(osc);
        int crossings = 0;
        float previous = 0.0f;
        for (int n = 0; n < 44100; ++n)
        {
            const float value = advanceTriangle(osc, frequency);
            if (previous < 0.0f && value >= 0.0f)
                ++crossings;
            previous = value;
        }
        EXPECT_NEAR(crossings, frequency, 1.0) << frequency;
    }
}

TEST(TriangleOscillator, ShapingNormalisesThePeak)
{
    const float tanh16 = std::tanh(1.6f);
    EXPECT_FLOAT_EQ(shapeTriangle(1.0f, 1.6f, tanh16), 1.0f);
    EXPECT_FLOAT_EQ(shapeTriangle(-1.0f, 1.6f, tanh16), -1.0f);
    EXPECT_FLOAT_EQ(shapeTriangle(0.5f, 2.0f, std::tanh(2.0f)), std::tanh(1.0f) / std::tanh(2.0f));
}

TEST(TriangleOscillator, AbsurdFrequenciesDoNotHang)
{
    TriangleOscillator osc{0.25, 44100.0};
    const float value = advanceTriangle(osc, 1e30f);
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_GE(osc.phase, 0.0);
    EXPECT_LT(osc.phase, 1.0);
}

TEST(NoiseSource, FirstValuesAfterInitAreFixed)
{
    // xorshift32 (13, 17, 5) from 0xC0FFEE, scaled to [-1, 1).
    const double first[] = {0.9422376677393913, -0.07826869469136, 0.0754581755027175, 0.7122518168762326,
                            0.19737871503457427};
    auto engine = makeEngine();
    EXPECT_EQ(engine->noise.state, 12648430u);
    for (const double value : first)
        EXPECT_FLOAT_EQ(nextNoise(engine->noise), static_cast<float>(value));

    // A second init replays the same sequence.
    SoundEngine::init(*engine, 44100.0f);
    EXPECT_FLOAT_EQ(nextNoise(engine->noise), static_cast<float>(first[0]));
}

TEST(NoiseSource, StaysInRangeAndIsRoughlyCentred)
{
    NoiseSource noise{};
    seedNoise(noise);
    double sum = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const float n = nextNoise(noise);
        ASSERT_GE(n, -1.0f);
        ASSERT_LE(n, 1.0f); // values just below 1 round to 1 in float
        sum += n;
    }
    EXPECT_NEAR(sum / 100000.0, 0.0, 0.01);
}

#include "engine/Biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

using namespace marrow;

namespace
{
enum class Design
{
    lowPass,
    highPass,
    bandPass,
};

void design(Biquad& filter, Design kind, float frequency, float q, float sampleRate)
{
    switch (kind)
    {
    case Design::lowPass:
        designLowPass(filter, frequency, sampleRate);
        break;
    case Design::highPass:
        designHighPass(filter, frequency, sampleRate);
        break;
    case Design::bandPass:
        designBandPass(filter, frequency, q, sampleRate);
        break;
    }
}

// Peak amplitude of the filter's steady-state answer to a unit sine.
double gainAt(Biquad filter, double frequency, double sampleRate)
{
    clearBiquad(filter);
    const int settle = static_cast<int>(sampleRate);
    const int measure = static_cast<int>(sampleRate / 2);
    double peak = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const auto x = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * n / sampleRate));
        const float y = processBiquad(filter, x);
        if (n >= settle)
            peak = std::max(peak, static_cast<double>(std::fabs(y)));
    }
    return peak;
}

// Phase of the filter's steady-state answer to a unit sine, in degrees
// relative to the input, from its correlation with the input's sine and
// cosine over whole periods.
double phaseAt(Biquad filter, double frequency, double sampleRate)
{
    clearBiquad(filter);
    const int settle = static_cast<int>(sampleRate);
    const double period = sampleRate / frequency;
    const int measure = static_cast<int>(std::round(period * std::floor(sampleRate / 4 / period)));
    double inPhase = 0.0;
    double quadrature = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double angle = 2.0 * std::numbers::pi * frequency * n / sampleRate;
        const float y = processBiquad(filter, static_cast<float>(std::sin(angle)));
        if (n >= settle)
        {
            inPhase += y * std::sin(angle);
            quadrature += y * std::cos(angle);
        }
    }
    return std::atan2(quadrature, inPhase) * 180.0 / std::numbers::pi;
}

// Largest magnitude of the answer to white-ish input: finite and bounded
// when the filter is stable.
double largestOutput(Biquad filter, int frames)
{
    clearBiquad(filter);
    std::uint32_t seed = 12345;
    double largest = 0.0;
    for (int n = 0; n < frames; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        const float y = processBiquad(filter, x);
        if (!std::isfinite(y))
            return INFINITY;
        largest = std::max(largest, static_cast<double>(std::fabs(y)));
    }
    return largest;
}
} // namespace

TEST(Biquad, GainAtKnownFrequencies)
{
    struct Case
    {
        Design kind;
        float frequency;
        float q;
        double probe;
        double gain;
        double tolerance;
    };
    const double halfPower = std::sqrt(0.5);
    const Case cases[] = {
        {Design::lowPass, 1000.0f, 0.0f, 1000.0, halfPower, 0.01},
        {Design::lowPass, 1000.0f, 0.0f, 50.0, 1.0, 0.01},
        {Design::lowPass, 1000.0f, 0.0f, 10000.0, 0.0068, 0.001},
        {Design::highPass, 150.0f, 0.0f, 150.0, halfPower, 0.01},
        {Design::highPass, 150.0f, 0.0f, 5000.0, 1.0, 0.01},
        {Design::highPass, 150.0f, 0.0f, 15.0, 0.0100, 0.001},
        {Design::bandPass, 1200.0f, 1.2f, 1200.0, 1.0, 0.01},
        {Design::bandPass, 210.0f, 10.0f, 210.0, 1.0, 0.02},
        {Design::bandPass, 210.0f, 10.0f, 420.0, 0.0665, 0.002},
    };
    for (const auto& c : cases)
    {
        Biquad filter{};
        design(filter, c.kind, c.frequency, c.q, 44100.0f);
        EXPECT_NEAR(gainAt(filter, c.probe, 44100.0), c.gain, c.tolerance)
            << static_cast<int>(c.kind) << " at " << c.frequency << " probed at " << c.probe;
    }
}

TEST(Biquad, PhaseAtTheCornerAndCentre)
{
    // Second-order sections: a low-pass lags a quarter turn at its corner, a
    // high-pass leads by one, a band-pass passes its centre in phase.
    struct Case
    {
        Design kind;
        float frequency;
        float q;
        double phase;
    };
    const Case cases[] = {
        {Design::lowPass, 1000.0f, 0.0f, -90.0}, {Design::lowPass, 5000.0f, 0.0f, -90.0},
        {Design::highPass, 150.0f, 0.0f, 90.0},  {Design::highPass, 2000.0f, 0.0f, 90.0},
        {Design::bandPass, 1200.0f, 1.2f, 0.0},  {Design::bandPass, 210.0f, 10.0f, 0.0},
    };
    for (const auto& c : cases)
    {
        Biquad filter{};
        design(filter, c.kind, c.frequency, c.q, 44100.0f);
        EXPECT_NEAR(phaseAt(filter, c.frequency, 44100.0), c.phase, 1.5)
            << static_cast<int>(c.kind) << " at " << c.frequency;
    }
}

TEST(Biquad, FrequenciesAtOrAboveNyquistLeaveTheBandOpen)
{
    // A low-pass asked for a corner at or beyond half the rate stays stable
    // and passes the audible band untouched.
    for (const float frequency : {22050.0f, 30000.0f, 1e9f})
    {
        Biquad filter{};
        designLowPass(filter, frequency, 44100.0f);
        EXPECT_NEAR(gainAt(filter, 1000.0, 44100.0), 1.0, 0.02) << frequency; // within 0.2 dB
        EXPECT_NEAR(gainAt(filter, 15000.0, 44100.0), 1.0, 0.05) << frequency;
        EXPECT_LT(largestOutput(filter, 44100), 4.0) << frequency;
    }
}

TEST(Biquad, ZeroAndNegativeFrequenciesCloseTheBandWithoutBlowingUp)
{
    // A low-pass at no frequency at all passes nothing audible, and a
    // high-pass there passes everything; neither turns into NaN or grows.
    for (const float frequency : {0.0f, -100.0f})
    {
        Biquad lowPass{};
        designLowPass(lowPass, frequency, 44100.0f);
        EXPECT_LT(gainAt(lowPass, 100.0, 44100.0), 1e-3) << frequency; // below -60 dB
        EXPECT_LT(largestOutput(lowPass, 44100), 1.0) << frequency;

        Biquad highPass{};
        designHighPass(highPass, frequency, 44100.0f);
        EXPECT_NEAR(gainAt(highPass, 100.0, 44100.0), 1.0, 0.02) << frequency;
        EXPECT_LT(largestOutput(highPass, 44100), 4.0) << frequency;
    }
}

TEST(Biquad, RedesignKeepsTheState)
{
    Biquad filter{};
    designHighPass(filter, 100.0f, 44100.0f);
    for (int i = 0; i < 10; ++i)
        processBiquad(filter, 1.0f);
    const Biquad before = filter;
    designHighPass(filter, 2000.0f, 44100.0f);
    EXPECT_EQ(filter.x1, before.x1);
    EXPECT_EQ(filter.x2, before.x2);
    EXPECT_EQ(filter.y1, before.y1);
    EXPECT_EQ(filter.y2, before.y2);
    EXPECT_NE(filter.b0, before.b0);
}

TEST(Biquad, DirectFormOne)
{
    Biquad filter{0.5f, 0.25f, 0.125f, -0.5f, 0.25f, 0, 0, 0, 0};
    const float y0 = processBiquad(filter, 1.0f); // 0.5
    const float y1 = processBiquad(filter, 0.0f); // 0.25 + 0.5 * 0.5
    const float y2 = processBiquad(filter, 0.0f); // 0.125 + 0.5 * 0.5 - 0.25 * 0.5
    EXPECT_FLOAT_EQ(y0, 0.5f);
    EXPECT_FLOAT_EQ(y1, 0.5f);
    EXPECT_FLOAT_EQ(y2, 0.25f);
}

// Filters run side by side give each filter exactly the frames it would give
// alone, also when the lanes run for different lengths and one filter feeds
// the next.
TEST(Biquad, SideBySideMatchesOneAtATime)
{
    float input[64];
    uint32_t seed = 12345;
    for (float& x : input)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    struct Lengths
    {
        int first, second, third;
    };
    for (const Lengths lengths : {Lengths{64, 64, 64}, Lengths{64, 17, 17}, Lengths{5, 64, 0}, Lengths{0, 0, 0}})
    {
        Biquad filters[3]{};
        designLowPass(filters[0], 3000.0f, 44100.0f);
        designHighPass(filters[1], 800.0f, 44100.0f);
        designBandPass(filters[2], 1200.0f, 4.0f, 44100.0f);
        for (Biquad& filter : filters)
            for (int i = 0; i < 7; ++i)
                processBiquad(filter, input[i]); // a state that is not zero
        Biquad alone[3] = {filters[0], filters[1], filters[2]};

        float low[64] = {}, cascade[64] = {};
        const BiquadLane lanes[3] = {{&filters[0], input, low, lengths.first},
                                     {&filters[1], input, cascade, lengths.second},
                                     {&filters[2], cascade, cascade, lengths.third}};
        processBiquads(lanes);

        float expectedLow[64] = {}, expectedCascade[64] = {};
        processBiquadBlock(alone[0], input, expectedLow, lengths.first);
        processBiquadBlock(alone[1], input, expectedCascade, lengths.second);
        processBiquadBlock(alone[2], expectedCascade, expectedCascade, lengths.third);

        EXPECT_EQ(std::memcmp(low, expectedLow, sizeof low), 0) << lengths.first;
        EXPECT_EQ(std::memcmp(cascade, expectedCascade, sizeof cascade), 0) << lengths.second << lengths.third;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::memcmp(&filters[k], &alone[k], sizeof(Biquad)), 0) << "filter " << k;
    }
}

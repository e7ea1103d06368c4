#include "engine/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The cookbook coefficients for a given angle, in double.
struct Coefficients
{
    double b0, b1, b2, a1, a2;
};

Coefficients lowPassAt(double omega)
{
    const double cw = std::cos(omega), alpha = std::sin(omega) / 1.4142, k = 1.0 / (1.0 + alpha);
    return {(1 - cw) / 2 * k, (1 - cw) * k, (1 - cw) / 2 * k, -2 * cw * k, (1 - alpha) * k};
}

void expectCoefficients(const Biquad& f, const Coefficients& c)
{
    EXPECT_NEAR(f.b0, c.b0, 1e-6);
    EXPECT_NEAR(f.b1, c.b1, 1e-6);
    EXPECT_NEAR(f.b2, c.b2, 1e-6);
    EXPECT_NEAR(f.a1, c.a1, 1e-6);
    EXPECT_NEAR(f.a2, c.a2, 1e-6);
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

TEST(Biquad, FrequenciesAtOrAboveNyquistUseJustBelowIt)
{
    Biquad filter{};
    designLowPass(filter, 30000.0f, 44100.0f);
    expectCoefficients(filter, lowPassAt(std::numbers::pi * 0.9999));
    Biquad atNyquist{};
    designLowPass(atNyquist, 22050.0f, 44100.0f);
    expectCoefficients(atNyquist, lowPassAt(std::numbers::pi * 0.9999));
}

TEST(Biquad, ZeroAndNegativeFrequenciesUseATinyAngle)
{
    for (const float frequency : {0.0f, -100.0f})
    {
        Biquad filter{};
        designLowPass(filter, frequency, 44100.0f);
        expectCoefficients(filter, lowPassAt(0.00031415926));
        EXPECT_TRUE(std::isfinite(filter.a1) && std::isfinite(filter.b0));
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

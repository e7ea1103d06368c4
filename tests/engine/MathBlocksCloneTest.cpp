#include "engine/MathBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The same routines built without their clones, for the x86-64 baseline
// alone (see cmake/Tests.cmake).
namespace marrowBaseline
{
// These declarations repeat the engine's by hand under another namespace. Their parameter lists
// must stay in step with the definitions, since the calls are linked by them.
void tanhBlock(const float* x, float* y, int n) noexcept;
void powBlock(float base, double log2Base, const float* e, float* y, int n) noexcept;
double powLog2(float base) noexcept;
void glideSteps(double log2Ratio, double T, double* steps) noexcept;
void glideBlock(float start, float ratio, double log2Ratio, const double* steps, double t, double T, float* y,
                int n) noexcept;
void log10Block(const float* x, float* y, int n) noexcept;
void divideBlock(const float* x, double divisor, double* y, int n) noexcept;
void triangleBlock(const double* phase, float* tri, int n) noexcept;
void exp10Block(const float* x, float* y, int n) noexcept;
} // namespace marrowBaseline

namespace
{
// Values from `low` to `high`, and every 4099th float bit pattern between
// them, so that both even steps and scattered mantissas are covered.
std::vector<float> inputs(float low, float high)
{
    // The result is not sorted: 20001 even steps come first, then the scattered positive values,
    // then the negative ones, whose bit patterns have the top bit set.
    std::vector<float> values;
    for (int i = 0; i <= 20000; ++i)
        values.push_back(low + (high - low) * static_cast<float>(i) / 20000.0f);
    // The limit stops 4099 short of the largest pattern so that adding the step cannot wrap `bits`
    // round to small values and loop forever. NaN patterns drop out because both range comparisons
    // are false for them.
    for (uint32_t bits = 0; bits < 0xFFFFFFFFu - 4099u; bits += 4099u)
    {
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof f);
        if (f >= low && f <= high)
            values.push_back(f);
    }
    return values;
}

// Index of the first value whose bits differ, or the size when none does.
size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // `b` must be at least as long as `a`, as only the length of `a` is checked. Comparing bytes
    // tells 0.0 from -0.0 and lets NaNs with equal bits match, which == would not.
    size_t i = 0;
    while (i < a.size() && std::memcmp(&a[i], &b[i], sizeof(float)) == 0)
        ++i;
    return i;
}
} // namespace

// The routines the engine picks when it loads (the AVX2 clones where the
// processor has AVX2) give the baseline code's results bit for bit.
TEST(MathBlocks, ClonesGiveTheBaselineResults)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor: the engine runs the baseline code only";
#else
    GTEST_SKIP() << "the routines have no clones in this build";
#endif
    // Odd lengths, so that the padded rest of a block is compared too.
    const auto compare = [](const char* what, const std::vector<float>& x, auto&& engine, auto&& baseline) {
        // Both builds get the same cuts, so each value sits at the same place in its block in
        // either run. With 20001 values, for example, 327 blocks of 61 would leave a last one of
        // 54.
        std::vector<float> expected(x.size()), actual(x.size());
        for (size_t i = 0; i < x.size(); i += 61)
        {
            const int n = static_cast<int>(std::min<size_t>(61, x.size() - i));
            baseline(x.data() + i, expected.data() + i, n);
            engine(x.data() + i, actual.data() + i, n);
        }
        const size_t at = firstDifference(actual, expected);
        EXPECT_EQ(at, x.size()) << what << " differs at input " << (at < x.size() ? x[at] : 0.0f);
    };
    compare("tanh", inputs(-30.0f, 30.0f), marrow::tanhBlock, marrowBaseline::tanhBlock);
    compare("log10", inputs(1e-30f, 1e30f), marrow::log10Block, marrowBaseline::log10Block);
    // The range runs from results so small that they are subnormal floats up to 1e38, just under
    // the largest finite float.
    compare("10^x", inputs(-45.0f, 38.0f), marrow::exp10Block, marrowBaseline::exp10Block);
    for (const float base : {1e-5f, 0.5f, 1.0594631f, 40.0f})
    {
        // One logarithm serves both builds, so it has to agree first; the assertion ends the test
        // otherwise. With base 1e-5, exponents of -8 and 8 stand for 1e40 and 1e-40, beyond the
        // float range and in the subnormals.
        const double log2Base = marrow::powLog2(base);
        ASSERT_EQ(log2Base, marrowBaseline::powLog2(base));
        compare(
            "pow", inputs(-8.0f, 8.0f),
            [&](const float* e, float* y, int n) { marrow::powBlock(base, log2Base, e, y, n); },
            [&](const float* e, float* y, int n) { marrowBaseline::powBlock(base, log2Base, e, y, n); });
    }
    // Oscillator steps and waveforms: phases from the steps' own quotients.
    {
        const std::vector<float> frequencies = inputs(-30000.0f, 30000.0f);
        std::vector<double> expected(frequencies.size()), actual(frequencies.size());
        for (size_t i = 0; i < frequencies.size(); i += 61)
        {
            const int n = static_cast<int>(std::min<size_t>(61, frequencies.size() - i));
            marrowBaseline::divideBlock(frequencies.data() + i, 44100.0, expected.data() + i, n);
            marrow::divideBlock(frequencies.data() + i, 44100.0, actual.data() + i, n);
        }
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(double)), 0) << "steps";
        // Taking the fraction by `floor` keeps phases from going negative: -11025 / 44100 is -0.25
        // and becomes 0.75. A tiny negative quotient rounds up to exactly 1.0, so that end is
        // covered as well. Both builds read phases made from the baseline quotients, even if the
        // check above has failed.
        std::vector<double> phases;
        for (const double q : expected)
            phases.push_back(q - std::floor(q));
        std::vector<float> expectedTri(phases.size()), actualTri(phases.size());
        for (size_t i = 0; i < phases.size(); i += 61)
        {
            const int n = static_cast<int>(std::min<size_t>(61, phases.size() - i));
            marrowBaseline::triangleBlock(phases.data() + i, expectedTri.data() + i, n);
            marrow::triangleBlock(phases.data() + i, actualTri.data() + i, n);
        }
        EXPECT_EQ(firstDifference(actualTri, expectedTri), actualTri.size()) << "triangle";
    }
    // Long glides take the stepped path, short ones compute every power.
    for (const double length : {88200.0, 40.0})
        for (const float ratio : {1e-5f / 0.9f, 0.25f, 1.12f})
        {
            const double log2Ratio = marrow::powLog2(ratio);
            double steps[marrow::glideStepCount];
            double baselineSteps[marrow::glideStepCount];
            marrow::glideSteps(log2Ratio, length, steps);
            marrowBaseline::glideSteps(log2Ratio, length, baselineSteps);
            // The engine's table is handed to both glide calls below, so the tables must match
            // before the glides can be judged on their own.
            ASSERT_EQ(std::memcmp(steps, baselineSteps, sizeof steps), 0) << "steps of a glide by " << ratio;
            const int frames = static_cast<int>(length);
            std::vector<float> expected(static_cast<size_t>(frames)), actual(static_cast<size_t>(frames));
            // `t` is the block's first frame within the glide, so successive calls continue one
            // curve. A length of 88200 gives 1400 full blocks of 63, and a length of 40 a single
            // short one.
            for (int t = 0; t < frames; t += 63)
            {
                const int n = std::min(63, frames - t);
                marrowBaseline::glideBlock(0.9f, ratio, log2Ratio, steps, t, length, expected.data() + t, n);
                marrow::glideBlock(0.9f, ratio, log2Ratio, steps, t, length, actual.data() + t, n);
            }
            EXPECT_EQ(firstDifference(actual, expected), actual.size()) << "glide by " << ratio << " over " << length;
        }
}

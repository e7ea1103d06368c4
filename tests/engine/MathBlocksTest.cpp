/*
 * Measures the block maths routines against two references: the double precision result rounded to
 * float, and the C library's float function. `spread` makes the inputs, `compare` runs them
 * through a routine as one block and keeps the worst distance from either reference, counted by
 * `ulpsBetween`. Zeros, infinities, NaN and out-of-range bases are checked separately by bit
 * pattern, because a distance says nothing useful about them. The last test cuts one input into
 * many blocks and expects unchanged bits.
 */
#include "engine/MathBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace marrow;

namespace
{
// Distance in units in the last place, across zero too.
int64_t ulpsBetween(float a, float b)
{
    // Float bits count upwards with magnitude, so negative values are flipped to count downwards
    // from zero. Both zeros map to 0, and the smallest values on either side of zero map to -1 and
    // 1, a distance of 2. The 64-bit type keeps the difference of two far-apart values from
    // overflowing.
    const auto ordered = [](float f) {
        int32_t i = 0;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Unlike `ulpsBetween`, this tells -0.0 from 0.0.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// `count` values spread evenly over [low, high], both ends included.
std::vector<float> spread(float low, float high, int count)
{
    // `count` must be at least 2, as the step divides by `count - 1`. The arithmetic is done in
    // double, so each value is rounded to float at the end: 200001 values over 0..1 lie 0.000005
    // apart, and index 100000 gives 0.5.
    std::vector<float> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(low + (static_cast<double>(high) - low) * i / (count - 1));
    return values;
}

struct Worst
{
    // Zero here means correctly rounded throughout; 1 allows the neighbouring float.
    int64_t toExact = 0;   // from the exact value rounded to float
    int64_t toLibrary = 0; // from the C library's float routine
};

// `block` takes input, output and length; `exact` returns a double that is narrowed to float
// before measuring, while `library` works in float from the start.
template <class Block, class Exact, class Library>
Worst compare(const std::vector<float>& inputs, Block block, Exact exact, Library library)
{
    std::vector<float> outputs(inputs.size());
    block(inputs.data(), outputs.data(), static_cast<int>(inputs.size()));
    Worst worst;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        worst.toExact = std::max(worst.toExact, ulpsBetween(outputs[i], static_cast<float>(exact(inputs[i]))));
        worst.toLibrary = std::max(worst.toLibrary, ulpsBetween(outputs[i], library(inputs[i])));
    }
    return worst;
}
} // namespace

TEST(MathBlocks, TanhIsCorrectlyRoundedButForRareCases)
{
    // The C library's tanhf is itself off by up to 2 ulp below |x| = 1.
    struct Case
    {
        float low, high;
        int64_t library;
    };
    const Case cases[] = {
        {-1e-6f, 1e-6f, 1}, {-0.07f, 0.07f, 2}, {-1.0f, 1.0f, 2}, {1.0f, 4.0f, 1}, {-12.0f, -4.0f, 1},
    };
    for (const auto& c : cases)
    {
        // The cast selects the double overload of `std::tanh` for the exact reference; without it
        // both lambdas would call the same float routine.
        const Worst worst = compare(
            spread(c.low, c.high, 400001), tanhBlock, [](float x) { return std::tanh(static_cast<double>(x)); },
            [](float x) { return std::tanh(x); });
        EXPECT_LE(worst.toExact, 1) << c.low << ".." << c.high;
        EXPECT_LE(worst.toLibrary, c.library) << c.low << ".." << c.high;
    }
}

TEST(MathBlocks, TanhSpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float in[] = {0.0f, -0.0f, inf, -inf, 1e30f, -1e30f, 1e-30f, std::nanf("")};
    const float expected[] = {0.0f, -0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1e-30f};
    float out[8];
    tanhBlock(in, out, 8);
    // NaN is left out of this loop and checked by `isnan`, since its bit pattern is not fixed. For
    // 1e-30 the cubic term of tanh is far too small to show in a float, so the input itself must
    // come back.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(sameBits(out[i], expected[i])) << in[i] << " gave " << out[i];
    EXPECT_TRUE(std::isnan(out[7]));
}

TEST(MathBlocks, PowerOfAnEnvelopeRatio)
{
    // Glides run from a start to an end over exponents 0..1; the ratios of
    // the engine's glides lie well inside 1e-9..1e9.
    for (const float base : {1e-9f, 1e-5f, 1.3e-5f, 0.001f, 0.5f, 0.957f, 1.0f, 1.12f, 6.0f, 1e4f, 1e9f})
    {
        const double log2Base = powLog2(base);
        const Worst worst = compare(
            spread(0.0f, 1.0f, 200001),
            [base, log2Base](const float* e, float* y, int n) { powBlock(base, log2Base, e, y, n); },
            [base](float e) { return std::pow(static_cast<double>(base), static_cast<double>(e)); },
            [base](float e) { return std::pow(base, e); });
        EXPECT_LE(worst.toExact, 1) << base;
        EXPECT_LE(worst.toLibrary, 1) << base;
        // An exponent of 0 must give exactly 1, with no ulp of slack, so that a glide starts on
        // its start value. `one` begins at 0 so that an output left unwritten would fail.
        float one = 0.0f;
        const float zero = 0.0f;
        powBlock(base, log2Base, &zero, &one, 1);
        EXPECT_EQ(one, 1.0f) << base;
    }
}

TEST(MathBlocks, PowerOfAnUnusualBaseIsTheLibrarys)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float base : {0.0f, -2.0f, 1e-40f, inf, std::nanf("")})
    {
        // NaN from `powLog2` marks a base the fast path does not take, and `powBlock` must then
        // match `std::pow` when handed that NaN. The exponents bring out its special cases: -2 to
        // the 0.25 is NaN, -2 squared is 4, and even a NaN base to the 0 is 1.
        EXPECT_TRUE(std::isnan(powLog2(base))) << base;
        const float e[] = {0.0f, 0.25f, 1.0f, 2.0f};
        float y[4];
        powBlock(base, powLog2(base), e, y, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(sameBits(y[i], std::pow(base, e[i])) || (std::isnan(y[i]) && std::isnan(std::pow(base, e[i]))))
                << base << "^" << e[i];
    }
}

TEST(MathBlocks, Log10AndExp10)
{
    // The inputs step by about 0.00001, so just the first one lies below that size.
    const Worst log10 = compare(
        spread(1e-9f, 4.0f, 400001), log10Block, [](float x) { return std::log10(static_cast<double>(x)); },
        [](float x) { return std::log10(x); });
    EXPECT_LE(log10.toExact, 1);
    EXPECT_LE(log10.toLibrary, 2); // log10f is off by up to 2 ulp
    const Worst exp10 = compare(
        spread(-10.0f, 3.0f, 400001), exp10Block, [](float x) { return std::pow(10.0, static_cast<double>(x)); },
        [](float x) { return std::pow(10.0f, x); });
    EXPECT_LE(exp10.toExact, 1);
    EXPECT_LE(exp10.toLibrary, 1);

    // These give minus infinity, NaN and roughly -40; the last input is a subnormal float.
    const float unusual[] = {0.0f, -1.0f, 1e-40f};
    float out[3];
    log10Block(unusual, out, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sameBits(out[i], std::log10(unusual[i]))
                    || (std::isnan(out[i]) && std::isnan(std::log10(unusual[i]))))
            << unusual[i];
}

// A value comes out the same wherever it sits in a block, so the engine's
// output does not depend on how its frames are cut into blocks.
TEST(MathBlocks, ValuesDoNotDependOnTheirPlaceInABlock)
{
    const auto inputs = spread(-3.0f, 3.0f, 13);
    std::vector<float> whole(inputs.size());
    tanhBlock(inputs.data(), whole.data(), static_cast<int>(inputs.size()));
    // Every start and length that fits is tried, 91 pairs for 13 values, so each value is seen at
    // each offset it can take and in short and long blocks alike.
    for (size_t start = 0; start < inputs.size(); ++start)
        for (size_t length = 1; start + length <= inputs.size(); ++length)
        {
            std::vector<float> part(length);
            tanhBlock(inputs.data() + start, part.data(), static_cast<int>(length));
            for (size_t i = 0; i < length; ++i)
                EXPECT_TRUE(sameBits(part[i], whole[start + i])) << start << "+" << i;
        }
}

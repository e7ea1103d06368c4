#include "engine/MathBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace marrow
{
// Functions on vector types that GCC warns would pass them differently with
// AVX enabled; they are all inlined within this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Every helper is inlined into the block functions, so that each clone of a
// block function (below) gets its own copy compiled for its instruction set.
#define MARROW_LANES [[gnu::always_inline]] inline

// Built with TAVRO_MATH_CLONES (the engine's build sets it), the block
// functions are compiled three times on x86-64: for the baseline, for
// processors with AVX2 and for those with AVX-512, chosen when the program
// loads. All run the same IEEE operations in the same order (the build keeps
// the compiler from fusing a multiply and an add for this file), so they give
// the same results. Sanitizer builds take the baseline alone: the clones'
// resolver runs while the program is being loaded, before a sanitizer's
// runtime is ready, and instrumented it crashes there.
#if defined(TAVRO_MATH_CLONES) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)                      \
    && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define MARROW_CLONED __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define MARROW_CLONED
#endif

namespace
{
// Eight lanes: on the x86-64 baseline the compiler runs each operation as
// four SSE2 instructions, with AVX2 as two and with AVX-512 as one. Only IEEE operations in a fixed order, no fused
// multiply-adds: every lane rounds exactly as scalar code would.
using Doubles = double __attribute__((vector_size(64)));
using Words = long long __attribute__((vector_size(64)));
using Floats = float __attribute__((vector_size(32)));
constexpr int lanes = 8;

// Eight copies of a value, made from four: GCC builds an eight-lane
// broadcast in the AVX-512 clones from eight masked broadcasts, one per lane.
MARROW_LANES Doubles splat(double v) noexcept
{
    using Half = double __attribute__((vector_size(32)));
    const Half half{v, v, v, v};
    return __builtin_shufflevector(half, half, 0, 1, 2, 3, 4, 5, 6, 7);
}

// 0, 1, 2, ... in the lanes.
MARROW_LANES Doubles laneNumbers() noexcept
{
    Doubles v{};
    for (int k = 0; k < lanes; ++k)
        v[k] = static_cast<double>(k);
    return v;
}

MARROW_LANES Floats splatFloat(float v) noexcept
{
    using Half = float __attribute__((vector_size(16)));
    const Half half{v, v, v, v};
    return __builtin_shufflevector(half, half, 0, 1, 2, 3, 4, 5, 6, 7);
}

MARROW_LANES Words splatWord(long long v) noexcept
{
    using Half = long long __attribute__((vector_size(32)));
    const Half half{v, v, v, v};
    return __builtin_shufflevector(half, half, 0, 1, 2, 3, 4, 5, 6, 7);
}

MARROW_LANES Doubles select(Words mask, Doubles a, Doubles b) noexcept
{
    return reinterpret_cast<Doubles>((mask & reinterpret_cast<Words>(a)) | (~mask & reinterpret_cast<Words>(b)));
}

MARROW_LANES Doubles load(const float* x) noexcept
{
    Floats f;
    std::memcpy(&f, x, sizeof f);
    return __builtin_convertvector(f, Doubles);
}

MARROW_LANES Floats narrow(Doubles v) noexcept
{
    return __builtin_convertvector(v, Floats);
}

MARROW_LANES void store(float* y, Floats f) noexcept
{
    std::memcpy(y, &f, sizeof f);
}

// The Taylor coefficients of 2^f: (ln 2)^k / k! for k = 0..10.
constexpr double exp2Coefficients[11] = {
    1.0,
    0x1.62e42fefa39efp-1,
    0x1.ebfbdff82c58fp-3,
    0x1.c6b08d704a0c0p-5,
    0x1.3b2ab6fba4e77p-7,
    0x1.5d87fe78a6731p-10,
    0x1.430912f86c787p-13,
    0x1.ffcbfc588b0c7p-17,
    0x1.62c0223a5c824p-20,
    0x1.b5253d395e7c4p-24,
    0x1.e4cf5158b8ecap-28,
};

// 2^y for |y| <= 1022 (NaN for NaN) is 2^n 2^f, with n the nearest integer
// to y and |f| <= 1/2: 2^f from its Taylor polynomial of degree 10 (relative
// error below 2.3e-13), 2^n put straight into the exponent bits.
struct Exp2Parts
{
    Doubles f;
    Doubles scale; // 2^n
};

MARROW_LANES Exp2Parts exp2Parts(Doubles y) noexcept
{
    const Doubles shifter = splat(0x1.8p52);
    const Doubles shifted = y + shifter;
    const Doubles whole = shifted - shifter; // round to nearest
    const Words exponent = reinterpret_cast<Words>(shifted) - reinterpret_cast<Words>(shifter);
    return {y - whole, reinterpret_cast<Doubles>((exponent + splatWord(1023)) << 52)};
}

MARROW_LANES Doubles exp2Coefficient(int k) noexcept
{
    return splat(exp2Coefficients[k]);
}

// The polynomial in Horner's scheme, for many values at once.
MARROW_LANES Doubles exp2Lanes(Doubles y) noexcept
{
    const auto [f, scale] = exp2Parts(y);
    Doubles p = exp2Coefficient(10);
    for (int k = 9; k >= 0; --k)
        p = p * f + exp2Coefficient(k);
    return p * scale;
}

// The polynomial in Estrin's scheme: the same accuracy in far fewer
// dependent steps, for a few values wanted at once rather than many.
MARROW_LANES Doubles exp2LanesShort(Doubles y) noexcept
{
    const auto [f, scale] = exp2Parts(y);
    const Doubles f2 = f * f;
    const Doubles f4 = f2 * f2;
    const Doubles f8 = f4 * f4;
    const Doubles q0 = exp2Coefficient(0) + exp2Coefficient(1) * f;
    const Doubles q1 = exp2Coefficient(2) + exp2Coefficient(3) * f;
    const Doubles q2 = exp2Coefficient(4) + exp2Coefficient(5) * f;
    const Doubles q3 = exp2Coefficient(6) + exp2Coefficient(7) * f;
    const Doubles q4 = exp2Coefficient(8) + exp2Coefficient(9) * f;
    const Doubles r0 = q0 + q1 * f2;
    const Doubles r1 = q2 + q3 * f2;
    const Doubles r2 = q4 + exp2Coefficient(10) * f2;
    const Doubles p = (r0 + r1 * f4) + r2 * f8;
    return p * scale;
}

// exp2Lanes for any y: below -1022 and above 1022 the result is far outside
// float range either way.
MARROW_LANES Doubles clampedExp2Lanes(Doubles y) noexcept
{
    y = select(y < splat(-1022.0), splat(-1022.0), y);
    y = select(y > splat(1022.0), splat(1022.0), y);
    return exp2Lanes(y);
}

// tanh in double precision: an odd Taylor polynomial below 1/16 (relative
// error below 1e-14), 1 - 2 / (e^2|x| + 1) with the sign of x above.
// Magnitudes beyond 20 give 1 (tanh(20) rounds to 1 in float). The exponential
// takes the short evaluation (its values are within 1e-16 of the long one's,
// which changed none of 16 million tanh values once rounded to float), and
// the polynomial is evaluated only when a lane needs it: the voices' tanh
// inputs are mostly larger.
MARROW_LANES Doubles tanhLanes(Doubles x) noexcept
{
    const Words signBit = splatWord(static_cast<long long>(0x8000000000000000ull));
    Doubles magnitude = reinterpret_cast<Doubles>(reinterpret_cast<Words>(x) & ~signBit);
    magnitude = select(magnitude > splat(20.0), splat(20.0), magnitude);       // NaN stays NaN
    const Doubles e = exp2LanesShort(magnitude * splat(0x1.71547652b82fep+1)); // 2 / ln 2
    const Doubles large = splat(1.0) - splat(2.0) / (e + splat(1.0));
    const Doubles signedLarge =
        reinterpret_cast<Doubles>(reinterpret_cast<Words>(large) | (reinterpret_cast<Words>(x) & signBit));
    const Words isSmall = magnitude < splat(0.0625);
    long long anySmall = 0;
    for (int k = 0; k < lanes; ++k)
        anySmall |= isSmall[k];
    if (anySmall == 0)
        return signedLarge;

    const Doubles x2 = x * x;
    Doubles p = splat(62.0 / 2835.0);
    p = p * x2 + splat(-17.0 / 315.0);
    p = p * x2 + splat(2.0 / 15.0);
    p = p * x2 + splat(-1.0 / 3.0);
    p = p * x2 + splat(1.0);
    const Doubles small = x * p;
    return select(isSmall, small, signedLarge);
}

// ln of a positive normal double: x = 2^k m with m in [sqrt(1/2), sqrt(2)),
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.1716, from its series
// up to s^17 (relative error below 1e-15).
MARROW_LANES Doubles lnLanes(Doubles x) noexcept
{
    const Words bits = reinterpret_cast<Words>(x);
    // Biased so that mantissas from sqrt(1/2) upwards get the next exponent.
    const Words shifted = bits - splatWord(0x3fe6a09e667f3bcdll);
    const Words k = shifted >> 52;
    const Words mantissaBits = (shifted & splatWord(0x000fffffffffffffll)) + splatWord(0x3fe6a09e667f3bcdll);
    const Doubles m = reinterpret_cast<Doubles>(mantissaBits);
    const Doubles s = (m - splat(1.0)) / (m + splat(1.0));
    const Doubles s2 = s * s;
    Doubles p = splat(1.0 / 17.0);
    p = p * s2 + splat(1.0 / 15.0);
    p = p * s2 + splat(1.0 / 13.0);
    p = p * s2 + splat(1.0 / 11.0);
    p = p * s2 + splat(1.0 / 9.0);
    p = p * s2 + splat(1.0 / 7.0);
    p = p * s2 + splat(1.0 / 5.0);
    p = p * s2 + splat(1.0 / 3.0);
    p = p * s2 + splat(1.0);
    const Doubles kd = __builtin_convertvector(k, Doubles);
    return kd * splat(0x1.62e42fefa39efp-1) + splat(2.0) * s * p;
}

// The groups of lanes of a block and a padded copy of its rest, so that every
// value takes the same path.
struct Rest
{
    float in[lanes] = {};
    float out[lanes] = {};
};

MARROW_LANES void takeRest(Rest& rest, const float* x, int i, int n) noexcept
{
    for (int k = 0; i + k < n; ++k)
        rest.in[k] = x[i + k];
}

MARROW_LANES void giveRest(const Rest& rest, float* y, int i, int n) noexcept
{
    for (int k = 0; i + k < n; ++k)
        y[i + k] = rest.out[k];
}
} // namespace

MARROW_CLONED void tanhBlock(const float* x, float* y, int n) noexcept
{
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        store(y + i, narrow(tanhLanes(load(x + i))));
    if (i < n)
    {
        Rest rest;
        takeRest(rest, x, i, n);
        store(rest.out, narrow(tanhLanes(load(rest.in))));
        giveRest(rest, y, i, n);
    }
}

double powLog2(float base) noexcept
{
    if (!(std::isnormal(base) && base > 0.0f))
        return std::numeric_limits<double>::quiet_NaN();
    return std::log2(static_cast<double>(base));
}

namespace
{
// y[i] = 2^(x[i] scale), the body of powBlock and exp10Block.
MARROW_LANES void scaledExp2Block(Doubles scale, const float* x, float* y, int n) noexcept
{
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        store(y + i, narrow(clampedExp2Lanes(load(x + i) * scale)));
    if (i < n)
    {
        Rest rest;
        takeRest(rest, x, i, n);
        store(rest.out, narrow(clampedExp2Lanes(load(rest.in) * scale)));
        giveRest(rest, y, i, n);
    }
}
} // namespace

MARROW_CLONED void powBlock(float base, double log2Base, const float* e, float* y, int n) noexcept
{
    if (std::isnan(log2Base))
    {
        for (int i = 0; i < n; ++i)
            y[i] = std::pow(base, e[i]);
        return;
    }
    scaledExp2Block(splat(log2Base), e, y, n);
}

// Glides shorter than this compute every frame's power in full: for them
// a step could reach far outside double range.
constexpr double shortestSteppedGlide = 64.0;

void glideSteps(double log2Ratio, double T, double* steps) noexcept
{
    for (int j = 0; j < glideStepCount; j += lanes)
    {
        const Doubles frames = splat(static_cast<double>(j)) + laneNumbers();
        const Doubles values = clampedExp2Lanes(frames / splat(T) * splat(log2Ratio));
        std::memcpy(steps + j, &values, sizeof values);
    }
}

MARROW_CLONED void glideBlock(float start, float ratio, double log2Ratio, const double* steps, double t, double T,
                              float* y, int n) noexcept
{
    if (std::isnan(log2Ratio))
    {
        for (int k = 0; k < n; ++k)
            y[k] = start * std::pow(ratio, static_cast<float>((t + static_cast<double>(k)) / T));
        return;
    }
    const Doubles scale = splat(log2Ratio);
    const Doubles length = splat(T);
    if (!(T >= shortestSteppedGlide))
    {
        // The exponents are whole frame counts over T, rounded to float; the
        // products with log2(ratio) stay below 300 in magnitude.
        const Floats startLanes = splatFloat(start);
        Doubles frame = splat(t) + laneNumbers();
        for (int i = 0; i < n; i += lanes)
        {
            const Floats exponent = narrow(frame / length);
            const Floats values = startLanes * narrow(exp2Lanes(__builtin_convertvector(exponent, Doubles) * scale));
            if (i + lanes <= n)
                store(y + i, values);
            else
                for (int k = 0; i + k < n; ++k)
                    y[i + k] = values[k];
            frame += splat(static_cast<double>(lanes));
        }
        return;
    }
    // Frames below T (glideBlock is asked only for those), so every
    // exponent lies in [0, 1) and every product stays within double range.
    const auto first = static_cast<long long>(t);
    constexpr long long stride = glideStepCount;
    int k = 0;
    while (k < n)
    {
        // The powers at the next multiples of the stride, one per lane.
        const long long base = (first + k) / stride * stride;
        const Doubles points = splat(static_cast<double>(base)) + laneNumbers() * splat(static_cast<double>(stride));
        const Doubles powers = exp2LanesShort(points / length * scale);
        for (int p = 0; p < lanes && k < n; ++p)
        {
            const int j = static_cast<int>(first + k - (base + p * stride));
            const int count = std::min(glideStepCount - j, n - k);
            // The whole stride's values, then the frames of the block.
            static_assert(glideStepCount == 2 * lanes);
            const Doubles power = splat(powers[p]);
            Doubles low;
            Doubles high;
            std::memcpy(&low, steps, sizeof low);
            std::memcpy(&high, steps + lanes, sizeof high);
            const Floats startLanes = splatFloat(start);
            const Floats lowValues = startLanes * narrow(power * low);
            const Floats highValues = startLanes * narrow(power * high);
            if (count == glideStepCount)
            {
                store(y + k, lowValues);
                store(y + k + lanes, highValues);
            }
            else
            {
                float values[glideStepCount];
                store(values, lowValues);
                store(values + lanes, highValues);
                for (int m = 0; m < count; ++m)
                    y[k + m] = values[j + m];
            }
            k += count;
        }
    }
}

MARROW_CLONED void divideBlock(const float* x, double divisor, double* y, int n) noexcept
{
    const Doubles d = splat(divisor);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const Doubles q = load(x + i) / d;
        std::memcpy(y + i, &q, sizeof q);
    }
    for (; i < n; ++i)
        y[i] = static_cast<double>(x[i]) / divisor;
}

MARROW_CLONED void triangleBlock(const double* phase, float* tri, int n) noexcept
{
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        Doubles p;
        std::memcpy(&p, phase + i, sizeof p);
        const Doubles rising = splat(4.0) * p - splat(1.0);
        const Doubles falling = splat(3.0) - splat(4.0) * p;
        store(tri + i, narrow(select(p < splat(0.5), rising, falling)));
    }
    for (; i < n; ++i)
    {
        const double p = phase[i];
        tri[i] = static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    }
}

MARROW_CLONED void log10Block(const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; i += lanes)
    {
        Rest rest;
        std::fill(rest.in, rest.in + lanes, 1.0f);
        takeRest(rest, x, i, i + lanes < n ? i + lanes : n);
        store(rest.out, narrow(lnLanes(load(rest.in)) * splat(0x1.bcb7b1526e50ep-2))); // log10(e)
        for (int k = 0; k < lanes && i + k < n; ++k)
        {
            // Zero, negative, subnormal, infinite and NaN inputs take the C
            // library's answer; the engine never asks for them.
            const bool usual = std::isnormal(rest.in[k]) && rest.in[k] > 0.0f;
            y[i + k] = usual ? rest.out[k] : std::log10(rest.in[k]);
        }
    }
}

MARROW_CLONED void exp10Block(const float* x, float* y, int n) noexcept
{
    scaledExp2Block(splat(0x1.a934f0979a371p+1), x, y, n); // log2(10)
}
} // namespace marrow

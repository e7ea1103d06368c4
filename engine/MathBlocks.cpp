#include "engine/MathBlocks.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace marrow
{
#if defined(TAVRO_ENGINE_LIBRARY_MATH)

void tanhBlock(const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::tanh(x[i]);
}

void powBlock(float base, double, const float* e, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::pow(base, e[i]);
}

double powLog2(float) noexcept
{
    return 0.0;
}

void log10Block(const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::log10(x[i]);
}

void exp10Block(const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::pow(10.0f, x[i]);
}

#else

// Functions on vector types that GCC warns would pass them differently with
// AVX enabled; they are all inlined within this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
// Four lanes; on the x86-64 baseline the compiler runs each operation as two
// SSE2 instructions. Only IEEE operations in a fixed order, no fused
// multiply-adds: every lane rounds exactly as scalar code would.
using Doubles = double __attribute__((vector_size(32)));
using Words = long long __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));
constexpr int lanes = 4;

inline Doubles splat(double v) noexcept
{
    return Doubles{v, v, v, v};
}

inline Words splatWord(long long v) noexcept
{
    return Words{v, v, v, v};
}

inline Doubles select(Words mask, Doubles a, Doubles b) noexcept
{
    return reinterpret_cast<Doubles>((mask & reinterpret_cast<Words>(a)) | (~mask & reinterpret_cast<Words>(b)));
}

inline Doubles load(const float* x) noexcept
{
    Floats f;
    std::memcpy(&f, x, sizeof f);
    return __builtin_convertvector(f, Doubles);
}

inline void store(float* y, Doubles v) noexcept
{
    const Floats f = __builtin_convertvector(v, Floats);
    std::memcpy(y, &f, sizeof f);
}

// 2^y for |y| <= 1023, NaN for NaN: y = n + f with n the nearest integer and
// |f| <= 1/2; 2^f from its Taylor polynomial of degree 10 (relative error
// below 2.3e-13), 2^n put straight into the exponent bits.
inline Doubles exp2Lanes(Doubles y) noexcept
{
    y = select(y < splat(-1022.0), splat(-1022.0), y);
    y = select(y > splat(1023.0), splat(1023.0), y);
    const Doubles shifter = splat(0x1.8p52);
    const Doubles shifted = y + shifter;
    const Doubles whole = shifted - shifter; // round to nearest
    const Doubles f = y - whole;
    // (ln 2)^k / k!
    Doubles p = splat(0x1.e4cf5158b8ecap-28);
    p = p * f + splat(0x1.b5253d395e7c4p-24);
    p = p * f + splat(0x1.62c0223a5c824p-20);
    p = p * f + splat(0x1.ffcbfc588b0c7p-17);
    p = p * f + splat(0x1.430912f86c787p-13);
    p = p * f + splat(0x1.5d87fe78a6731p-10);
    p = p * f + splat(0x1.3b2ab6fba4e77p-7);
    p = p * f + splat(0x1.c6b08d704a0c0p-5);
    p = p * f + splat(0x1.ebfbdff82c58fp-3);
    p = p * f + splat(0x1.62e42fefa39efp-1);
    p = p * f + splat(1.0);
    const Words exponent = reinterpret_cast<Words>(shifted) - reinterpret_cast<Words>(shifter);
    const Words scale = (exponent + splatWord(1023)) << 52;
    return p * reinterpret_cast<Doubles>(scale);
}

// tanh in double precision: an odd Taylor polynomial below 1/16 (relative
// error below 1e-14), 1 - 2 / (e^2|x| + 1) with the sign of x above.
inline Doubles tanhLanes(Doubles x) noexcept
{
    const Words signBit = splatWord(static_cast<long long>(0x8000000000000000ull));
    const Doubles magnitude = reinterpret_cast<Doubles>(reinterpret_cast<Words>(x) & ~signBit);

    const Doubles x2 = x * x;
    Doubles p = splat(62.0 / 2835.0);
    p = p * x2 + splat(-17.0 / 315.0);
    p = p * x2 + splat(2.0 / 15.0);
    p = p * x2 + splat(-1.0 / 3.0);
    p = p * x2 + splat(1.0);
    const Doubles small = x * p;

    const Doubles e = exp2Lanes(magnitude * splat(0x1.71547652b82fep+1)); // 2 / ln 2
    const Doubles large = splat(1.0) - splat(2.0) / (e + splat(1.0));
    const Doubles signedLarge =
        reinterpret_cast<Doubles>(reinterpret_cast<Words>(large) | (reinterpret_cast<Words>(x) & signBit));
    return select(magnitude < splat(0.0625), small, signedLarge);
}

// ln of a positive normal double: x = 2^k m with m in [sqrt(1/2), sqrt(2)),
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.1716, from its series
// up to s^17 (relative error below 1e-15).
inline Doubles lnLanes(Doubles x) noexcept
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

// Runs `lanesOf` over whole groups of four and over a padded copy of the
// rest, so every value takes the same path.
template <class Lanes>
inline void forEachGroup(const float* x, float* y, int n, Lanes lanesOf) noexcept
{
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        store(y + i, lanesOf(load(x + i)));
    if (i < n)
    {
        float in[lanes] = {};
        float out[lanes];
        for (int k = 0; i + k < n; ++k)
            in[k] = x[i + k];
        store(out, lanesOf(load(in)));
        for (int k = 0; i + k < n; ++k)
            y[i + k] = out[k];
    }
}
} // namespace

void tanhBlock(const float* x, float* y, int n) noexcept
{
    forEachGroup(x, y, n, tanhLanes);
}

double powLog2(float base) noexcept
{
    if (!(std::isnormal(base) && base > 0.0f))
        return std::numeric_limits<double>::quiet_NaN();
    return std::log2(static_cast<double>(base));
}

void powBlock(float base, double log2Base, const float* e, float* y, int n) noexcept
{
    if (std::isnan(log2Base))
    {
        for (int i = 0; i < n; ++i)
            y[i] = std::pow(base, e[i]);
        return;
    }
    const Doubles scale = splat(log2Base);
    forEachGroup(e, y, n, [scale](Doubles v) { return exp2Lanes(v * scale); });
}

void log10Block(const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; i += lanes)
    {
        const int count = n - i < lanes ? n - i : lanes;
        float in[lanes] = {1.0f, 1.0f, 1.0f, 1.0f};
        float out[lanes];
        for (int k = 0; k < count; ++k)
            in[k] = x[i + k];
        store(out, lnLanes(load(in)) * splat(0x1.bcb7b1526e50ep-2)); // log10(e)
        for (int k = 0; k < count; ++k)
        {
            // Zero, negative, subnormal, infinite and NaN inputs take the C
            // library's answer; the engine never asks for them.
            const bool usual = std::isnormal(in[k]) && in[k] > 0.0f;
            y[i + k] = usual ? out[k] : std::log10(in[k]);
        }
    }
}

void exp10Block(const float* x, float* y, int n) noexcept
{
    forEachGroup(x, y, n, [](Doubles v) { return exp2Lanes(v * splat(0x1.a934f0979a371p+1)); }); // log2(10)
}

#endif
} // namespace marrow

#include "engine/MathBlocks.h"

#include <cmath>

// The block math of engine/MathBlocks.h on the C library's functions, for the
// reference build of the engine (cmake/Tests.cmake): with them the engine
// computes what the frame-by-frame engine computed, so its output can be
// held against the fingerprints recorded from that one bit for bit. A glide's
// exponent is rounded to float and its power is powf's, as the
// frame-by-frame engine computed them.

namespace marrow
{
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

void glideSteps(double, double, double* steps) noexcept
{
    for (int j = 0; j < glideStepCount; ++j)
        steps[j] = 1.0;
}

void glideBlock(float start, float ratio, double, const double*, double t, double T, float* y, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        y[k] = start * std::pow(ratio, static_cast<float>((t + static_cast<double>(k)) / T));
}

void log10Block(const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::log10(x[i]);
}

void divideBlock(const float* x, double divisor, double* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = static_cast<double>(x[i]) / divisor;
}

void triangleBlock(const double* phase, float* tri, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double p = phase[i];
        tri[i] = static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    }
}

void exp10Block(const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::pow(10.0f, x[i]);
}
} // namespace marrow
